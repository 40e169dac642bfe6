/*
 * Makes a directory that only the effective user can enter, and writes files by creating them anew
 * with an exact mode. Both functions return false on failure and put the reason into *why when the
 * caller passed one. Writing does not look at the directory a file goes into, so ensure() belongs
 * before the first writeFile() there.
 */
#include "platform/linux/PrivateDirectory.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateDirectory {

namespace {

bool fail(QString *why, const QString &what)
{
    if (why)
        *why = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

bool ensure(const QString &path, QString *why)
{
    const QByteArray native = QFile::encodeName(path);
    const QString parent = QFileInfo(path).path();
    if (!QDir().mkpath(parent))
        return fail(why, QStringLiteral("cannot create %1").arg(parent));
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(why, QStringLiteral("cannot create %1").arg(path));
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return fail(why, QStringLiteral("cannot read %1").arg(path));
    // lstat does not follow a symbolic link, so a link is refused here even when it points to a
    // directory of ours. EEXIST from mkdir said only that the name was taken, not by what.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        if (why)
            *why = QStringLiteral("%1 is not a directory of ours").arg(path);
        return false;
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return fail(why, QStringLiteral("cannot make %1 private").arg(path));
    return true;
}

bool writeFile(const QString &path, const QByteArray &content, int mode, QString *why)
{
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    // The old name is gone by now, so O_EXCL guarantees a new file: a process that still has the
    // previous one open keeps the old content.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return fail(why, QStringLiteral("cannot write %1").arg(path));
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return fail(why, QStringLiteral("cannot write %1").arg(path));
        }
        done += n;
    }
    ::fchmod(fd, mode); // the umask does not narrow what we asked for
    ::close(fd);
    return true;
}

} // namespace PrivateDirectory
