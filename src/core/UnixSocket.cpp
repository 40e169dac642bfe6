/*
 * Opens Unix-domain stream sockets and moves bytes over them. connectTo and listenAt share one
 * step from path to address and hand the caller a descriptor to close. Both read functions wait in
 * poll against one deadline for the whole transfer and then receive without blocking, so they work
 * on blocking and non-blocking descriptors alike.
 */
#include "core/UnixSocket.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace UnixSocket {
namespace {

bool addressOf(const QString &path, sockaddr_un *address)
{
    const QByteArray name = QFile::encodeName(path);
    *address = {};
    address->sun_family = AF_UNIX;
    // The name must leave room for the terminating zero that the cleared address supplies: where
    // sun_path holds 108 bytes, 107 is the longest name that fits.
    if (name.isEmpty() || name.size() >= qsizetype(sizeof address->sun_path))
        return false;
    std::memcpy(address->sun_path, name.constData(), size_t(name.size()));
    return true;
}

// Waits for the descriptor to become readable; false at the deadline.
bool readable(int fd, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The time left is worked out anew each turn, so signals do not stretch the wait. Past the
        // deadline it is 0, and data already there still counts.
        const int ready = ::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

} // namespace

int connectTo(const QString &path)
{
    sockaddr_un address;
    if (!addressOf(path, &address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        // close may overwrite errno, so the error from connect is kept for the caller.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int listenAt(const QString &path, mode_t mode, QString *why)
{
    sockaddr_un address;
    if (!addressOf(path, &address)) {
        *why = QStringLiteral("the socket path %1 is too long").arg(path);
        return -1;
    }
    ::unlink(address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The mode is set before listen, so no client can connect while the file still has its default
    // permissions.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, mode) != 0 || ::listen(fd, 16) != 0) {
        *why = QStringLiteral("cannot listen on %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool readExactly(int fd, char *into, qsizetype size, const QDeadlineTimer &deadline)
{
    qsizetype done = 0;
    while (done < size) {
        if (!readable(fd, deadline))
            return false;
        const ssize_t n = ::recv(fd, into + done, size_t(size - done), MSG_DONTWAIT);
        // poll can report data that recv then does not find; that is a reason to wait again, not a
        // failure.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray readUntilClosed(int fd, qsizetype most, const QDeadlineTimer &deadline, bool *closed)
{
    *closed = false;
    QByteArray received;
    char buffer[4096];
    while (received.size() < most && readable(fd, deadline)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Only a recv of 0, the peer's orderly close, sets closed. After an error, the limit or
        // the deadline, the bytes received so far come back with closed still false.
        if (n <= 0) {
            *closed = n == 0;
            break;
        }
        received.append(buffer, n);
    }
    return received;
}

} // namespace UnixSocket
