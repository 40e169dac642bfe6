/*
 * Moves the test into private network and mount namespaces and runs the commands that set them up.
 * Programs started afterwards inherit the namespaces, which is how the ip command acts on the
 * private network. Mounts must be made private before anything is bind-mounted.
 */
#include "support/NetNamespace.h"

#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace NetNamespace {

namespace {

// Adds the text of errno, so call it directly after the system call that failed. Returns false so
// that callers can return its result.
bool fail(QString *why, const QString &what)
{
    if (why)
        *why = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

bool run(const QString &program, const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // False also when the program could not be started; output is then left as it was.
    if (!p.waitForFinished(30000))
        return false;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    // The exit code has a meaning only after a normal exit, so a crash is ruled out first.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool enterPrivateNetwork(QString *why)
{
    if (geteuid() != 0) {
        if (why)
            *why = QStringLiteral("needs root to make a private network namespace");
        return false;
    }
    if (unshare(CLONE_NEWNET) != 0)
        return fail(why, QStringLiteral("unshare(CLONE_NEWNET)"));
    // The loopback device of a new network namespace starts out down.
    if (!run(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")})) {
        if (why)
            *why = QStringLiteral("cannot bring up lo in the private namespace (is iproute2 installed?)");
        return false;
    }
    return true;
}

bool enterPrivateMounts(QString *why)
{
    if (geteuid() != 0) {
        if (why)
            *why = QStringLiteral("needs root to make a private mount namespace");
        return false;
    }
    if (unshare(CLONE_NEWNS) != 0)
        return fail(why, QStringLiteral("unshare(CLONE_NEWNS)"));
    // A new mount namespace keeps the propagation of the mounts it copied, so without this step a
    // later bind mount could show up in the rest of the system.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail(why, QStringLiteral("making / private"));
    return true;
}

bool bindMount(const QString &source, const QString &target, QString *why)
{
    // The target must already exist; the mount covers it and leaves its content untouched.
    if (mount(source.toLocal8Bit().constData(), target.toLocal8Bit().constData(), nullptr, MS_BIND, nullptr) != 0)
        return fail(why, QStringLiteral("bind mount of %1").arg(target));
    return true;
}

} // namespace NetNamespace
