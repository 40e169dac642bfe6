/*
 * Reads processes from /proc and drives services by running systemctl, keeping no state, so each
 * call looks at the system afresh. A process is known by its pid together with its start mark: a
 * caller takes the mark first, from children() or startMark(), and hands it back to
 * signalProcess() later. Starting and stopping a service both pass the same two gates, a running
 * systemd and a checked unit name, before anything is executed.
 */
#include "platform/linux/LinuxServiceControl.h"

#include "platform/linux/LinuxProcessLiveness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcServices, "kelvo.platform.services", QtInfoMsg)

namespace {

QByteArray readProcFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent from /proc/PID/stat ("pid (comm) state ppid …"; comm may hold blanks and brackets).
qint64 parentOf(qint64 pid)
{
    const QByteArray stat = readProcFile(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    // For "812 (a) b) S 1 812" the text two past the last ')' is "S 1 812", so index 0 is the
    // state and index 1 the parent, here 1.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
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
    // A timeout after one minute, a failed start and a crash all give -1, which no exit code
    // equals, so callers need only compare with 0.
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
        const ProcessInfo info = process(pid);
        // A process that ended since the listing has neither link nor comm and is left out.
        if (!info.executable.isEmpty())
            result << info;
    }
    return result;
}

ProcessInfo LinuxServiceControl::process(qint64 pid)
{
    ProcessInfo info;
    info.pid = pid;
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // Kernel threads and processes we may not look into have no executable link: use comm.
    info.executable =
        exe.isEmpty() ? QString::fromLocal8Bit(readProcFile(pid, "comm")).trimmed() : QFileInfo(exe).fileName();
    info.commandLine = commandLine(pid);
    info.parentPid = parentOf(pid);
    return info;
}

QList<QPair<qint64, QString>> LinuxServiceControl::children(qint64 pid)
{
    QList<QPair<qint64, QString>> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 child = entry.toLongLong(&ok);
        if (!ok || parentOf(child) != pid)
            continue;
        const QString mark = LinuxProcessLiveness().startMark(child);
        // A child that is a zombie or has just ended has no start mark, and there is nothing left
        // in it to signal.
        if (!mark.isEmpty())
            found << qMakePair(child, mark);
    }
    return found;
}

bool LinuxServiceControl::signalProcess(qint64 pid, const QString &startMark, int signal)
{
    if (pid <= 0 || startMark.isEmpty())
        return false;
    // A kernel without pidfd calls gives -1 here, and the answer is then false: there is no
    // falling back on the bare pid.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0)
        return false;
    // Once the pidfd is open it names that one process: if it still has the start mark now, it is
    // the process we mean.
    bool sent = false;
    if (LinuxProcessLiveness().startMark(pid) == startMark)
        sent = ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0) == 0;
    ::close(fd);
    return sent;
}

QString LinuxServiceControl::commandLine(qint64 pid)
{
    QByteArray raw = readProcFile(pid, "cmdline");
    // The kernel ends each argument with a NUL: "pppd\0file\0" becomes "pppd file". The trailing
    // ones go first, or a blank would be left at the end.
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
    // To kill() 0 and negative numbers mean whole process groups, so they must not get through.
    // Unlike signalProcess(), this goes by the number alone.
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
