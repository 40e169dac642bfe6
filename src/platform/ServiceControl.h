#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct ProcessInfo {
    qint64 pid = 0;
    QString executable;  // file name of the executable, no directory
    QString commandLine; // arguments joined with blanks
};

// Processes and system services.
class ServiceControl
{
public:
    virtual ~ServiceControl() = default;
    virtual QList<ProcessInfo> processes() = 0;
    virtual bool terminate(qint64 pid) = 0;
    virtual bool startService(const QString &name) = 0;
    virtual bool stopService(const QString &name) = 0;
};
