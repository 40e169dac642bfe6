/*
 * Exchanges JSON messages with the network helper over one Unix socket, one request and its answer
 * at a time. call() opens the socket when none is open, open() greets with Hello, and both go
 * through exchange(). m_changed notes that a request which may leave something held has succeeded
 * on this connection; it decides whether a lost connection is quietly replaced or reported to the
 * end listener. call() and release() hold m_lock throughout, while open(), exchange(), broken()
 * and closeSocket() take no lock themselves.
 */
#include "platform/helper/HelperConnection.h"

#include "core/SecretMemory.h"
#include "core/UnixSocket.h"
#include "platform/helper/HelperLog.h"
#include "platform/helper/HelperProtocol.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kUnreachable = QStringLiteral("the network helper (kelvo-netd) is not reachable");

// Requests after which the helper holds nothing for this client: asking them takes no hold.
bool leavesNothingHeld(const QString &op)
{
    using namespace HelperProtocol;
    // An operation not listed here counts as a change, so a new read-only one belongs in this
    // list; otherwise losing its connection would be reported as lost changes and not retried.
    static const QStringList reads{Op::Hello,      Op::Release,    Op::Routes,     Op::Neighbours,      Op::Adapters,
                                   Op::NameServerBackup, Op::DnsWriterName, Op::EntryExists, Op::DialStatus,
                                   Op::ActiveDial, Op::Projection, Op::Counters,   Op::L2tpCheck,       Op::Processes,
                                   Op::CommandLine, Op::StartMark};
    return reads.contains(op);
}

} // namespace

HelperConnection::HelperConnection(QString socketPath)
    : m_path(std::move(socketPath))
{
}

HelperConnection::~HelperConnection()
{
    release();
}

void HelperConnection::closeSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_link = 0;
    m_changed = false;
}

void HelperConnection::broken()
{
    // Read before closeSocket(), which clears it.
    const bool changed = m_changed;
    closeSocket();
    if (!changed)
        return;
    qCDebug(lcHelper) << "the connection to the helper ended; what this client changed through it went with it";
    m_wentAway = true;
    // Runs with m_lock held when reached from call(), and QMutex is not recursive, so the listener
    // must not call back into this object on the same thread.
    if (m_endListener)
        m_endListener();
}

quint64 HelperConnection::link()
{
    const QMutexLocker locker(&m_lock);
    return m_link;
}

bool HelperConnection::helperWentAway()
{
    const QMutexLocker locker(&m_lock);
    return m_wentAway;
}

void HelperConnection::setEndListener(std::function<void()> listener)
{
    const QMutexLocker locker(&m_lock);
    m_endListener = std::move(listener);
}

bool HelperConnection::open(QString *why)
{
    closeSocket();
    m_fd = UnixSocket::connectTo(m_path);
    if (m_fd < 0) {
        // Saved at once, because logging may overwrite errno.
        const int error = errno;
        qCDebug(lcHelper) << "cannot connect to" << m_path << strerror(error);
        if (why)
            *why = error == ENAMETOOLONG ? QStringLiteral("unusable helper socket path %1").arg(m_path) : kUnreachable;
        return false;
    }
    QByteArray hello = HelperProtocol::request(HelperProtocol::Op::Hello);
    const Answer answer = exchange(hello, 5000);
    if (!answer.ok) {
        closeSocket();
        if (why)
            *why = answer.error;
        return false;
    }
    // m_opened is not reset on close, so numbers do not repeat: 1 for the first connection, 0 once
    // it closes, 2 for the next.
    m_link = ++m_opened;
    m_wentAway = false;
    return true;
}

HelperConnection::Answer HelperConnection::exchange(QByteArray &request, int timeoutMs)
{
    Answer answer;
    answer.error = kUnreachable;
    const bool sent = UnixSocket::sendAll(m_fd, request);
    SecretMemory::wipe(request);
    // A helper that turns a connection away at its accept answers at once and closes: the send
    // fails, and the refusal is still there to read.
    const QDeadlineTimer deadline(sent ? timeoutMs : qMin(timeoutMs, 1000));
    char prefix[4];
    if (!UnixSocket::readExactly(m_fd, prefix, 4, deadline)) {
        broken();
        return answer;
    }
    const quint32 length = HelperProtocol::lengthOf(prefix);
    // Checked before the body is allocated, so a wrong length cannot claim a huge buffer.
    if (length > static_cast<quint32>(HelperProtocol::kMaxMessage)) {
        broken();
        answer.error = QStringLiteral("the network helper sent an oversized answer");
        return answer;
    }
    QByteArray body(static_cast<qsizetype>(length), '\0');
    if (!UnixSocket::readExactly(m_fd, body.data(), body.size(), deadline)) {
        broken();
        return answer;
    }
    if (!sent)
        broken();
    // A body that is not a JSON object yields an empty one: ok is then false, the error text is
    // empty, and the fallback message below applies.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    answer.ok = object.value(QLatin1String("ok")).toBool();
    answer.result = object.value(QLatin1String("result"));
    answer.error = answer.ok ? QString() : object.value(QLatin1String("error")).toString();
    if (!answer.ok && answer.error.isEmpty())
        answer.error = QStringLiteral("the network helper gave no answer");
    return answer;
}

HelperConnection::Answer HelperConnection::call(const QString &op, const QJsonObject &args, int timeoutMs)
{
    QByteArray request = HelperProtocol::request(op, args);
    QByteArray again = request; // shared until one of them is wiped
    const QMutexLocker locker(&m_lock);
    Answer answer;
    // A second pass happens only if the connection was already open, held nothing and was lost.
    // That pass opens a new one, so opened is true and the loop ends whatever the answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool opened = m_fd < 0;
        if (opened) {
            QString why;
            if (!open(&why)) {
                answer = {false, {}, why};
                break;
            }
        }
        // Taken before the exchange, since a broken connection resets m_changed.
        const bool changed = m_changed;
        answer = exchange(attempt == 0 ? request : again, timeoutMs);
        // A connection that held nothing may have been closed by the helper while it was idle:
        // the request never reached it, and goes once more on a new connection.
        if (answer.ok || opened || changed || m_fd >= 0 || answer.error != kUnreachable)
            break;
        qCDebug(lcHelper) << "the helper had closed the idle connection; asking again on a new one";
    }
    SecretMemory::wipe(request);
    SecretMemory::wipe(again);
    if (!answer.ok)
        qCDebug(lcHelper) << op << "refused:" << answer.error;
    else if (!leavesNothingHeld(op) && m_fd >= 0)
        m_changed = true;
    return answer;
}

void HelperConnection::release()
{
    const QMutexLocker locker(&m_lock);
    if (m_fd < 0)
        return;
    QByteArray request = HelperProtocol::request(HelperProtocol::Op::Release);
    m_changed = false; // an end from here on is this client's own
    // The answer is ignored, as the socket closes either way; the wait for it is at most 5000 ms.
    exchange(request, 5000);
    closeSocket();
}

bool HelperConnection::reachable(const QString &socketPath, QString *why)
{
    HelperConnection probe(socketPath);
    if (!probe.open(why))
        return false;
    // With the socket closed here, the destructor's release() finds none open and sends nothing.
    probe.closeSocket(); // a greeting only: nothing held, nothing to release
    return true;
}

NetworkAccess HelperConnection::access(const QString &socketPath)
{
    QString why;
    if (reachable(socketPath, &why))
        return {};
    // The error text tells the cases apart: any reason other than kUnreachable is passed on as a
    // refusal.
    if (why == kUnreachable)
        return {NetworkAccess::Kind::HelperMissing, {}};
    return {NetworkAccess::Kind::HelperRefused, why};
}
