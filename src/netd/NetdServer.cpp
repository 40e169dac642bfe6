#include "netd/NetdServer.h"

#include "core/SecretMemory.h"
#include "core/UnixSocket.h"
#include "netd/NetdLog.h"
#include "platform/helper/HelperProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

NetdServer::NetdServer(NetdService &service, const NetdAccess &access, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_access(access)
{
}

NetdServer::~NetdServer()
{
    while (!m_connections.empty())
        close(m_connections.begin()->first);
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        QFile::remove(m_path);
    }
}

bool NetdServer::listen(const QString &path, QString *why)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        *why = QStringLiteral("cannot make %1").arg(dir);
        return false;
    }
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    m_listenFd = UnixSocket::listenAt(path, 0666, why);
    if (m_listenFd < 0)
        return false;
    m_path = path;
    m_listenNotifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &NetdServer::accept);
    return true;
}

void NetdServer::accept()
{
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    if (m_connections.size() >= static_cast<size_t>(kMostClients)) {
        qCInfo(lcNetd) << "too many clients; one turned away";
        ::close(fd);
        return;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->client.id = m_nextId++;
    if (!PeerCredentials::read(fd, &connection->client.peer))
        connection->refusal = QStringLiteral("the helper cannot tell who is asking");
    else
        connection->refusal = m_access.refusal(connection->client.peer);
    if (!connection->refusal.isEmpty())
        qCInfo(lcNetd).noquote() << "refused:" << connection->refusal;
    // An answer the client does not take within a few seconds ends its connection.
    const timeval sendTimeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    const int id = connection->client.id;
    connection->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(connection->notifier, &QSocketNotifier::activated, this, [this, id] { readable(id); });
    m_connections.emplace(id, std::move(connection));
}

bool NetdServer::send(Connection &connection, const QByteArray &message)
{
    // The socket is non-blocking for reads; answers are written out whole.
    const int flags = ::fcntl(connection.fd, F_GETFL);
    ::fcntl(connection.fd, F_SETFL, flags & ~O_NONBLOCK);
    qsizetype done = 0;
    bool ok = true;
    while (ok && done < message.size()) {
        const ssize_t n = ::send(connection.fd, message.constData() + done, static_cast<size_t>(message.size() - done),
                                 MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += qMax<ssize_t>(n, 0);
    }
    ::fcntl(connection.fd, F_SETFL, flags);
    return ok;
}

void NetdServer::readable(int id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection &c = *it->second;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            c.buffer.append(chunk, n);
            if (c.buffer.size() >= 4 &&
                HelperProtocol::lengthOf(c.buffer.constData()) > static_cast<quint32>(HelperProtocol::kMaxMessage))
                break; // refused below without reading on
            if (n < static_cast<ssize_t>(sizeof chunk))
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        close(id); // the client's end: orderly or not, the service decides
        return;
    }
    while (c.buffer.size() >= 4) {
        const quint32 length = HelperProtocol::lengthOf(c.buffer.constData());
        if (length > static_cast<quint32>(HelperProtocol::kMaxMessage)) {
            send(c, HelperProtocol::failure(QStringLiteral("the request is larger than %1 bytes")
                                                .arg(HelperProtocol::kMaxMessage)));
            SecretMemory::wipe(c.buffer);
            close(id);
            return;
        }
        if (c.buffer.size() < 4 + static_cast<qsizetype>(length))
            return;
        QByteArray body = c.buffer.mid(4, length);
        // The consumed bytes may hold a password: wiped, not just dropped.
        QByteArray rest = c.buffer.mid(4 + length);
        SecretMemory::wipe(c.buffer);
        c.buffer = rest;
        if (!c.refusal.isEmpty()) {
            SecretMemory::wipe(body);
            send(c, HelperProtocol::failure(c.refusal));
            close(id);
            return;
        }
        const QByteArray answer = m_service.answer(c.client, body);
        if (!send(c, answer)) {
            close(id);
            return;
        }
    }
}

void NetdServer::close(int id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    std::unique_ptr<Connection> c = std::move(it->second);
    m_connections.erase(it);
    // Possibly inside the notifier's own signal: it goes once the loop is back.
    c->notifier->setEnabled(false);
    c->notifier->deleteLater();
    ::close(c->fd);
    SecretMemory::wipe(c->buffer);
    if (c->refusal.isEmpty())
        m_service.clientEnded(c->client);
}
