#pragma once

#include "platform/ServiceControl.h"

// A fixed process list and recorded service calls; nothing on the machine is touched.
class SimServiceControl : public ServiceControl
{
public:
    SimServiceControl();
    QList<ProcessInfo> processes() override { return m_processes; }
    QString commandLine(qint64 pid) override;
    QString startMark(qint64 pid) override;
    bool terminate(qint64 pid) override;
    bool startService(const QString &name) override;
    bool stopService(const QString &name) override;

    // Control for tests and the demo.
    void setProcesses(const QList<ProcessInfo> &processes) { m_processes = processes; }
    // Every call as "start NAME", "stop NAME" or "terminate PID", in order.
    QStringList calls() const { return m_calls; }

private:
    QList<ProcessInfo> m_processes;
    QStringList m_running;
    QStringList m_calls;
};
