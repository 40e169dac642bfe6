#include "control/ControlSocketPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A directory in which nobody but this user (and root) can create anything: a real directory (no
// link) of this user, not writable by its group or others.
bool privateDirectory(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString runtimeDirectory()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (privateDirectory(xdg))
        return xdg + QStringLiteral("/kelvo");
    const QString perUser = QStringLiteral("/run/user/%1").arg(::geteuid());
    if (privateDirectory(perUser))
        return perUser + QStringLiteral("/kelvo");
    // Not the shared temporary directory: anyone can make <tmp>/kelvo-<uid> there first and so
    // keep the guard from being held. The home directory of this user (from the user database,
    // so the desktop and a terminal agree) is the user's alone.
    const passwd *user = ::getpwuid(::geteuid());
    const QString home = user && user->pw_dir ? QFile::decodeName(user->pw_dir) : QString();
    if (privateDirectory(home))
        return home + QStringLiteral("/.local/state/kelvo");
    return {};
}

} // namespace

QString controlSocketPath(const PlatformOptions &options)
{
    const QString directory = options.stateDir.isEmpty()
                                  ? runtimeDirectory()
                                  : QDir(options.stateDir).absoluteFilePath(QStringLiteral("control"));
    if (directory.isEmpty())
        return {};
    const QString name =
        options.kind == PlatformKind::Sim ? QStringLiteral("kelvo-sim.sock") : QStringLiteral("kelvo.sock");
    return directory + QLatin1Char('/') + name;
}

bool prepareControlDirectory(const QString &directory, QString *error)
{
    const QByteArray path = QFile::encodeName(directory);
    QDir().mkpath(QFileInfo(directory).path());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create %1: %2").arg(directory, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        // Someone else's directory (or a link) in a shared place: listening there would let them
        // take the socket's place.
        *error = QStringLiteral("%1 is not a directory of this user; not listening there").arg(directory);
        return false;
    }
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
        *error = QStringLiteral("cannot restrict %1: %2").arg(directory, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}
