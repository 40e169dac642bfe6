#include "platform/linux/LinuxServiceControl.h"

#include "platform/linux/LinuxProcessLiveness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>

#include <csignal>

Q_LOGGING_CATEGORY(lcServices, "kelvo.platform.services", QtInfoMsg)

namespace {

QByteArray readProcFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool systemdRuns()
{
    return QFileInfo::exists(QStringLiteral("/run/systemd/system"));
}

bool validServiceName(const QString &name)
{
    // A unit name, never an option.
    return !name.isEmpty() && !name.startsWith(QLatin1Char('-')) && !name.contains(QLatin1Char('/'));
}

int systemctl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("systemctl"), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

} // namespace

QList<ProcessInfo> LinuxServiceControl::processes()
{
    QList<ProcessInfo> result;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        ProcessInfo info;
        info.pid = pid;
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        // Kernel threads and processes we may not look into have no executable link: use comm.
        info.executable =
            exe.isEmpty() ? QString::fromLocal8Bit(readProcFile(pid, "comm")).trimmed() : QFileInfo(exe).fileName();
        info.commandLine = commandLine(pid);
        if (!info.executable.isEmpty())
            result << info;
    }
    return result;
}

QString LinuxServiceControl::commandLine(qint64 pid)
{
    QByteArray raw = readProcFile(pid, "cmdline");
    while (raw.endsWith('\0'))
        raw.chop(1);
    raw.replace('\0', ' ');
    return QString::fromLocal8Bit(raw);
}

QString LinuxServiceControl::startMark(qint64 pid)
{
    return LinuxProcessLiveness().startMark(pid);
}

bool LinuxServiceControl::terminate(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

bool LinuxServiceControl::startService(const QString &name)
{
    if (!systemdRuns() || !validServiceName(name))
        return false;
    // Starting a service that already runs changes nothing and counts as not started.
    if (systemctl({QStringLiteral("is-active"), QStringLiteral("--quiet"), name}) == 0)
        return false;
    const bool ok = systemctl({QStringLiteral("start"), name}) == 0;
    if (!ok)
        qCDebug(lcServices) << "starting" << name << "failed";
    return ok;
}

bool LinuxServiceControl::stopService(const QString &name)
{
    if (!systemdRuns() || !validServiceName(name))
        return false;
    return systemctl({QStringLiteral("stop"), name}) == 0;
}
