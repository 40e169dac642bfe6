#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct ProcessInfo {
    qint64 pid = 0;
    QString executable;  // file name of the executable, no directory
    QString commandLine; // arguments joined with blanks
    qint64 parentPid = 0; // 0 where not known
};

// Processes and system services.
class ServiceControl
{
public:
    virtual ~ServiceControl() = default;
    virtual QList<ProcessInfo> processes() = 0;
    // Command line of one process; empty when it has ended or cannot be read.
    virtual QString commandLine(qint64 pid) = 0;
    // An opaque mark of when the process started, so a reused process id is told apart from the
    // process that wrote a record; empty when no such process runs.
    virtual QString startMark(qint64 pid) = 0;
    // Ends the process at once.
    virtual bool terminate(qint64 pid) = 0;
    // Starts a service; false when it is unknown, fails, or already runs.
    virtual bool startService(const QString &name) = 0;
    virtual bool stopService(const QString &name) = 0;
};
