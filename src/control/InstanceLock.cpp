#include "control/InstanceLock.h"

#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcControl)

namespace {

// A process id and its line end fill the lock file's first line (an id has at most 19 digits).
constexpr int kHolderWidth = 20;

qint64 readHolder(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? QByteArray(text, int(n)).split('\n').first().trimmed().toLongLong() : 0;
}

QString systemError(const QString &what, const QString &path)
{
    return QStringLiteral("cannot %1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

std::unique_ptr<InstanceLock> InstanceLock::acquire(const QString &path, Result *result, qint64 *holderPid,
                                                    QString *error)
{
    *holderPid = 0;
    *result = Result::Failed;
    // Never through a link, and never blocked by a pipe planted in the file's place.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        *error = errno == ELOOP ? QStringLiteral("%1 is a symbolic link, not a lock file").arg(path)
                                : systemError(QStringLiteral("open"), path);
        return nullptr;
    }
    // Anything else in the lock file's place (a pipe, a device, someone else's file) locks
    // nothing that another run of this program would see.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        *error = QStringLiteral("%1 is not a lock file of this user").arg(path);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) { // never waits, so never interrupted
        if (errno == EWOULDBLOCK) {
            *result = Result::HeldByOther;
            *holderPid = readHolder(fd);
        } else {
            *error = systemError(QStringLiteral("lock"), path);
        }
        ::close(fd);
        return nullptr;
    }
    // The holder's id replaces whatever an earlier run wrote; nobody needs it on disk, so no sync.
    // It is written over the old one in a field of fixed width: emptying the file first would free
    // its block and take a new one, which costs a journal commit on a disk file system at every
    // start.
    const QByteArray pid = QByteArray::number(qint64(::getpid())).rightJustified(kHolderWidth, ' ') + '\n';
    if (::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size())
        // The lock holds all the same; only a second client's message lacks the process id.
        qCDebug(lcControl) << "cannot note the process id in" << path << std::strerror(errno);
    *result = Result::Locked;
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::InstanceLock(int fd)
    : m_fd(fd)
{
}

InstanceLock::~InstanceLock()
{
    ::close(m_fd); // lets go of the lock
}
