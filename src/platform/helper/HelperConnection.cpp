#include "platform/helper/HelperConnection.h"

#include "core/SecretMemory.h"
#include "platform/helper/HelperLog.h"
#include "platform/helper/HelperProtocol.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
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
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(qMax<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::recv(fd, into + done, static_cast<size_t>(size - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

const QString kUnreachable = QStringLiteral("the network helper (kelvo-netd) is not reachable");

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
}

bool HelperConnection::open(QString *why)
{
    closeSocket();
    const QByteArray path = QFile::encodeName(m_path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
        if (why)
            *why = QStringLiteral("unusable helper socket path %1").arg(m_path);
        return false;
    }
    memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        qCDebug(lcHelper) << "cannot connect to" << m_path << strerror(errno);
        closeSocket();
        if (why)
            *why = kUnreachable;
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
    return true;
}

HelperConnection::Answer HelperConnection::exchange(QByteArray &request, int timeoutMs)
{
    Answer answer;
    answer.error = kUnreachable;
    const bool sent = writeAll(m_fd, request);
    SecretMemory::wipe(request);
    if (!sent) {
        closeSocket();
        return answer;
    }
    const QDeadlineTimer deadline(timeoutMs);
    char prefix[4];
    if (!readExactly(m_fd, prefix, 4, deadline)) {
        closeSocket();
        return answer;
    }
    const quint32 length = HelperProtocol::lengthOf(prefix);
    if (length > static_cast<quint32>(HelperProtocol::kMaxMessage)) {
        closeSocket();
        answer.error = QStringLiteral("the network helper sent an oversized answer");
        return answer;
    }
    QByteArray body(static_cast<qsizetype>(length), '\0');
    if (!readExactly(m_fd, body.data(), body.size(), deadline)) {
        closeSocket();
        return answer;
    }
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
    const QMutexLocker locker(&m_lock);
    if (m_fd < 0) {
        QString why;
        if (!open(&why)) {
            SecretMemory::wipe(request);
            return {false, {}, why};
        }
    }
    const Answer answer = exchange(request, timeoutMs);
    if (!answer.ok)
        qCDebug(lcHelper) << op << "refused:" << answer.error;
    return answer;
}

void HelperConnection::release()
{
    const QMutexLocker locker(&m_lock);
    if (m_fd < 0)
        return;
    QByteArray request = HelperProtocol::request(HelperProtocol::Op::Release);
    exchange(request, 5000);
    closeSocket();
}

bool HelperConnection::reachable(const QString &socketPath, QString *why)
{
    HelperConnection probe(socketPath);
    if (!probe.open(why))
        return false;
    probe.closeSocket(); // a greeting only: nothing held, nothing to release
    return true;
}

NetworkAccess HelperConnection::access(const QString &socketPath)
{
    QString why;
    if (reachable(socketPath, &why))
        return {};
    if (why == kUnreachable)
        return {NetworkAccess::Kind::HelperMissing, {}};
    return {NetworkAccess::Kind::HelperRefused, why};
}
