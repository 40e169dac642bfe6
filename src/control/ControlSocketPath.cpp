#include "control/ControlSocketPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ownDirectory(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid();
}

QString runtimeDirectory()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (ownDirectory(xdg))
        return xdg + QStringLiteral("/kelvo");
    const QString perUser = QStringLiteral("/run/user/%1").arg(::geteuid());
    if (ownDirectory(perUser))
        return perUser + QStringLiteral("/kelvo");
    return QDir::tempPath() + QStringLiteral("/kelvo-%1").arg(::geteuid());
}

} // namespace

QString controlSocketPath(const PlatformOptions &options)
{
    const QString directory = options.stateDir.isEmpty()
                                  ? runtimeDirectory()
                                  : QDir(options.stateDir).absoluteFilePath(QStringLiteral("control"));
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
