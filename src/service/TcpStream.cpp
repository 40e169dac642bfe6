/*
 * Carries bytes over a non-blocking socket while the thread's event loop keeps running. connectTo
 * tries the resolved addresses in turn until one gives a usable descriptor; writeAll and readInto
 * then work on that descriptor. All three wait in waitFor, which applies both time limits, and
 * record failures through fail, so a false or a 0 can be explained by failed() and error(). The
 * object owns the descriptor and closes it when destroyed.
 */
#include "service/TcpStream.h"

#include "core/HostLookup.h"
#include "core/Wait.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

TcpStream::TcpStream(int idleTimeoutMs, QDeadlineTimer deadline)
    : m_idleTimeoutMs(idleTimeoutMs)
    , m_deadline(deadline)
{
}

TcpStream::~TcpStream()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TcpStream::fail(const QString &why)
{
    m_failed = true;
    m_error = why;
    return false;
}

bool TcpStream::waitFor(Direction direction)
{
    // The shorter limit wins: with 2000 ms of idle time and 500 ms left to the deadline, the wait
    // is 500 ms.
    const int wait = int(std::min<qint64>(m_idleTimeoutMs, m_deadline.remainingTime()));
    if (wait <= 0)
        return fail(QStringLiteral("time-out"));
    // The notifier lives only for this wait, so none is left watching the descriptor after it is
    // closed.
    QSocketNotifier notifier(m_fd, direction == Direction::Read ? QSocketNotifier::Read : QSocketNotifier::Write);
    if (!Wait::forSignal(&notifier, &QSocketNotifier::activated, wait))
        return fail(Wait::quitRequested() ? QStringLiteral("quitting") : QStringLiteral("time-out"));
    return true;
}

bool TcpStream::connectTo(const QString &host, quint16 port)
{
    const int wait = int(std::min<qint64>(m_idleTimeoutMs, m_deadline.remainingTime()));
    const std::vector<HostAddress> addresses = HostLookup::responsive(host, AF_UNSPEC, port, std::max(wait, 0));
    if (addresses.empty())
        return fail(QStringLiteral("host not found"));
    for (const HostAddress &a : addresses) {
        if (connectOnce(a)) {
            // An earlier address may have failed and set the flag; the stream as a whole has not.
            m_failed = false;
            return true;
        }
        if (m_fd >= 0) // no socket when the system refused one
            ::close(m_fd);
        // Reset so that neither the next attempt nor the destructor meets a closed descriptor.
        m_fd = -1;
        if (Wait::quitRequested() || m_deadline.hasExpired())
            break;
    }
    return fail(QStringLiteral("cannot connect: %1").arg(m_error));
}

bool TcpStream::connectOnce(const HostAddress &address)
{
    m_fd = ::socket(address.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // Requests go out in one or two writes; nothing is gained by holding them back.
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address.address), address.length) == 0)
        return true;
    if (errno != EINPROGRESS)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!waitFor(Direction::Write))
        return false;
    // Writable only means that the attempt is over; SO_ERROR tells whether it succeeded.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    return error == 0 || fail(QString::fromLocal8Bit(std::strerror(error)));
}

bool TcpStream::writeAll(QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which would end the process by default. A partial send is normal: if 600 of
        // 1000 bytes go, the next call sends the 400 from offset 600.
        const ssize_t n = ::send(m_fd, bytes.data() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(Direction::Write))
                return false;
        } else {
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    return true;
}

qsizetype TcpStream::readInto(QByteArray &into, qsizetype max)
{
    const qsizetype had = into.size();
    for (;;) {
        // Through the event loop even when bytes wait already: the window paints, and this
        // thread's other work runs, between the pieces of a long answer.
        if (!waitFor(Direction::Read))
            return 0;
        into.resize(had + max);
        const ssize_t n = ::recv(m_fd, into.data() + had, size_t(max), MSG_DONTWAIT);
        // Cut back to what really came: 100 bytes held and 50 received leave 150, and an error
        // leaves the original 100.
        into.resize(had + std::max<ssize_t>(n, 0));
        if (n > 0)
            return n;
        if (n == 0) {
            m_atEnd = true;
            return 0;
        }
        // These three mean that nothing was read yet, so the loop waits again.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            fail(QString::fromLocal8Bit(std::strerror(errno)));
            return 0;
        }
    }
}
