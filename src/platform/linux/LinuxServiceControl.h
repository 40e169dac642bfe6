#pragma once

#include "platform/ServiceControl.h"

// Processes from /proc; services through systemctl when systemd runs.
class LinuxServiceControl : public ServiceControl
{
public:
    QList<ProcessInfo> processes() override;
    // One process (an empty executable when it does not run).
    ProcessInfo process(qint64 pid);
    // The processes whose parent is pid, with their start marks.
    static QList<QPair<qint64, QString>> children(qint64 pid);
    // Sends the signal to the process only while it is the one that started at startMark: a
    // number reused since by another process is never signalled (the check and the signal go
    // through one pidfd).
    static bool signalProcess(qint64 pid, const QString &startMark, int signal);
    QString commandLine(qint64 pid) override;
    QString startMark(qint64 pid) override;
    bool terminate(qint64 pid) override;
    bool startService(const QString &name) override;
    bool stopService(const QString &name) override;
};
