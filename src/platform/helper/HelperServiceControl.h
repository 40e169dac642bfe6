#pragma once

#include "platform/ServiceControl.h"

class HelperConnection;

// Processes and services through the network helper, which ends only processes of its own dials
// and starts or stops only the services it knows.
class HelperServiceControl : public ServiceControl
{
public:
    explicit HelperServiceControl(HelperConnection &helper);
    QList<ProcessInfo> processes() override;
    QString commandLine(qint64 pid) override;
    QString startMark(qint64 pid) override;
    bool terminate(qint64 pid) override;
    bool startService(const QString &name) override;
    bool stopService(const QString &name) override;

private:
    HelperConnection &m_helper;
};
