#pragma once

#include "platform/ServiceControl.h"

// Processes from /proc; services through systemctl when systemd runs.
class LinuxServiceControl : public ServiceControl
{
public:
    QList<ProcessInfo> processes() override;
    QString commandLine(qint64 pid) override;
    QString startMark(qint64 pid) override;
    bool terminate(qint64 pid) override;
    bool startService(const QString &name) override;
    bool stopService(const QString &name) override;
};
