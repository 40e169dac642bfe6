#include "control/InstanceLock.h"

#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcControl)

namespace {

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
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *result = Result::Failed;
        *error = systemError(QStringLiteral("open"), path);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) { // never waits, so never interrupted
        if (errno == EWOULDBLOCK) {
            *result = Result::HeldByOther;
            *holderPid = readHolder(fd);
        } else {
            *result = Result::Failed;
            *error = systemError(QStringLiteral("lock"), path);
        }
        ::close(fd);
        return nullptr;
    }
    // The holder's id replaces whatever an earlier run wrote; nobody needs it on disk, so no sync.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size())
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
