/*
 * Answers process and service requests from lists in memory and logs each terminate, start and
 * stop attempt in order. Terminating drops the first row with that pid.
 */
#include "platform/sim/SimServiceControl.h"

#include <QCoreApplication>

SimServiceControl::SimServiceControl()
{
    m_processes = {{1, QStringLiteral("init"), QStringLiteral("/sbin/init")},
                   {QCoreApplication::applicationPid(), QCoreApplication::applicationName(), QString()}};
}

QString SimServiceControl::commandLine(qint64 pid)
{
    for (const ProcessInfo &p : std::as_const(m_processes)) {
        if (p.pid == pid)
            return p.commandLine;
    }
    return {};
}

QString SimServiceControl::startMark(qint64 pid)
{
    for (const ProcessInfo &p : std::as_const(m_processes)) {
        // The mark is the same for each listed pid; an empty one means the pid is not listed.
        if (p.pid == pid)
            return QStringLiteral("sim");
    }
    return {};
}

bool SimServiceControl::terminate(qint64 pid)
{
    // Logged before the outcome is known, so failed attempts appear in the log too.
    m_calls << QStringLiteral("terminate %1").arg(pid);
    for (qsizetype i = 0; i < m_processes.size(); ++i) {
        if (m_processes[i].pid == pid) {
            m_processes.removeAt(i);
            return true;
        }
    }
    return false;
}

bool SimServiceControl::startService(const QString &name)
{
    m_calls << QStringLiteral("start ") + name;
    // Starting a name twice without a stop between fails the second time.
    if (m_running.contains(name))
        return false;
    m_running << name;
    return true;
}

bool SimServiceControl::stopService(const QString &name)
{
    m_calls << QStringLiteral("stop ") + name;
    return m_running.removeAll(name) > 0;
}
