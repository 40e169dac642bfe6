/*
 * Runs the helper's Unix socket from the event loop, without waiting on any client. accept admits
 * a peer or turns it away, readable gathers bytes until a request is whole, serve passes requests
 * to the service, and queue and flush send the answers as fast as the client takes them. A
 * connection is looked up by its id in m_connections and leaves through close, which tells the
 * service. serve limits the requests of one turn, queue the unsent answers, and sweep drops
 * clients that stall or idle.
 */
#include "netd/NetdServer.h"

#include "core/Intervals.h"
#include "core/UnixSocket.h"
#include "netd/NetdLog.h"
#include "platform/helper/HelperProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

NetdServer::NetdServer(NetdService &service, const NetdAccess &access, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_access(access)
{
    // With an interval of 0 the backlog runs from the event loop rather than from inside serve,
    // which leaves room for the other sockets' events.
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &NetdServer::serveBacklog);
    // Looks at waiting answers and idle connections several times within the shorter bound.
    m_sweep.setInterval(qMax(1, Intervals::scaled(Intervals::netdAnswerTaken) / 4));
    connect(&m_sweep, &QTimer::timeout, this, &NetdServer::sweep);
}

NetdServer::~NetdServer()
{
    // close erases the entry, so the loop starts from the front each time. It also calls the
    // service, which must therefore outlive this object.
    while (!m_connections.empty())
        close(m_connections.begin()->first, nullptr);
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
    // Mode 0666 lets any user connect; who may stay is decided for each connection in accept.
    m_listenFd = UnixSocket::listenAt(path, 0666, why);
    if (m_listenFd < 0)
        return false;
    m_path = path;
    m_listenNotifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &NetdServer::accept);
    m_sweep.start();
    return true;
}

QString NetdServer::admission(const PeerCredentials &peer, bool known) const
{
    if (!known)
        return QStringLiteral("the helper cannot tell who is asking");
    const QString refusal = m_access.refusal(peer);
    if (!refusal.isEmpty())
        return refusal;
    int ofUser = 0;
    for (const auto &[id, c] : m_connections)
        ofUser += c->client.peer.uid == peer.uid ? 1 : 0;
    if (ofUser >= kMostPerUser)
        return QStringLiteral("%1 has %2 connections to the helper already").arg(peer.userName()).arg(ofUser);
    if (m_connections.size() >= size_t(kMostClients))
        return QStringLiteral("the helper serves %1 clients already").arg(kMostClients);
    return {};
}

void NetdServer::accept()
{
    // One notification can stand for several waiting clients, so they are taken until accept4 has
    // no more.
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                qCDebug(lcNetd) << "accept:" << strerror(errno);
            return;
        }
        PeerCredentials peer;
        const bool known = PeerCredentials::read(fd, &peer);
        const QString refusal = admission(peer, known);
        if (!refusal.isEmpty()) {
            // Turned away before it may send anything: the refusal is the answer to its greeting,
            // which the client still reads once its own send fails; whatever the socket does not
            // take at once is not waited for.
            qCInfo(lcNetd).noquote() << "refused at accept:" << refusal;
            const QByteArray answer = HelperProtocol::failure(refusal);
            [[maybe_unused]] const ssize_t sent =
                ::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->client.id = m_nextId++;
        connection->client.peer = peer;
        connection->lastRequest.start();
        // The handlers hold the id, not the connection: one that fires after close finds no entry,
        // and ids are not handed out twice.
        const int id = connection->client.id;
        connection->reader = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(connection->reader, &QSocketNotifier::activated, this, [this, id] { readable(id); });
        connection->writer = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        // An empty socket buffer is writable all the time, so this notifier would fire without
        // pause; flush turns it on only while bytes are waiting.
        connection->writer->setEnabled(false);
        connect(connection->writer, &QSocketNotifier::activated, this, [this, id] { writable(id); });
        m_connections.emplace(id, std::move(connection));
    }
}

void NetdServer::readable(int id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection &c = *it->second;
    // A request can carry a password, so this copy is wiped once the loop ends.
    char chunk[16384];
    bool ended = false;
    while (c.in.room() > 0 && !c.in.ready()) {
        const qsizetype want = qMin<qsizetype>(sizeof chunk, c.in.room());
        const ssize_t n = ::recv(c.fd, chunk, size_t(want), 0);
        if (n > 0) {
            c.in.append(chunk, n);
            if (n < want)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // 0 is the client's end of stream; it and real errors end the connection, while an empty
        // socket does not.
        ended = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        break;
    }
    ::explicit_bzero(chunk, sizeof chunk);
    if (ended) {
        close(id, nullptr); // the client's end: orderly or not, the service decides
        return;
    }
    serve(id);
}

void NetdServer::serve(int id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection &c = *it->second;
    for (int turn = 0; turn < kRequestsPerTurn; ++turn) {
        QByteArray body;
        const HelperFrameReader::Next next = c.in.next(&body);
        if (next == HelperFrameReader::Next::More) {
            // Nothing whole is waiting: read again when the client sends.
            m_backlog.remove(id);
            c.reader->setEnabled(true);
            return;
        }
        if (next == HelperFrameReader::Next::Oversized) {
            queue(c, HelperProtocol::failure(
                         QStringLiteral("the request is larger than %1 bytes").arg(HelperProtocol::kMaxMessage)));
            close(id, "its request is oversized");
            return;
        }
        // Counted from whole requests only, so a client that trickles half a request still grows
        // idle.
        c.lastRequest.start();
        // c is used again after this call, so the service must not bring about the close of this
        // connection while it answers.
        const QByteArray answer = m_service.answer(c.client, body);
        if (!queue(c, answer)) {
            close(id, "it does not take its answers");
            return;
        }
    }
    // Its turn is over with requests still waiting: the other clients come first, and nothing more
    // is read from it meanwhile.
    c.reader->setEnabled(false);
    m_backlog.insert(id);
    m_turn.start();
}

void NetdServer::serveBacklog()
{
    // A copy, because serve adds and removes ids as it goes; one closed in the meantime is not
    // found and skipped.
    const QList<int> waiting = m_backlog.values();
    for (const int id : waiting)
        serve(id);
}

bool NetdServer::queue(Connection &c, const QByteArray &answer)
{
    if (c.outOffset == c.out.size()) {
        c.out.clear();
        c.outOffset = 0;
        // Nothing was waiting for the client until now, so the time since its last answer must not
        // count against it in sweep.
        c.lastTaken.start();
    } else if (c.outOffset > c.out.size() / 2) {
        c.out.remove(0, c.outOffset); // each byte moved at most once
        c.outOffset = 0;
    }
    c.out.append(answer);
    if (!flush(c))
        return false;
    // Measured after the flush, so only what the socket would not take counts toward the limit.
    return c.out.size() - c.outOffset <= kMostQueued;
}

bool NetdServer::flush(Connection &c)
{
    while (c.outOffset < c.out.size()) {
        // MSG_NOSIGNAL turns a vanished client into an EPIPE error instead of a SIGPIPE that would
        // end the helper.
        const ssize_t n = ::send(c.fd, c.out.constData() + c.outOffset, size_t(c.out.size() - c.outOffset),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.outOffset += n;
            // Any byte taken restarts the clock, so a slow but steady reader is kept.
            c.lastTaken.start();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return false;
    }
    c.writer->setEnabled(c.outOffset < c.out.size());
    return true;
}

void NetdServer::writable(int id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    if (!flush(*it->second))
        close(id, nullptr);
}

void NetdServer::sweep()
{
    const qint64 answerTaken = Intervals::scaled(Intervals::netdAnswerTaken);
    const qint64 idle = Intervals::scaled(Intervals::netdIdle);
    // Collected first, since close erases from the map this loop walks.
    QList<std::pair<int, const char *>> ending;
    for (auto &[id, c] : m_connections) {
        if (c->outOffset < c->out.size()) {
            // A look first: the helper itself may have been busy while the client read.
            if (!flush(*c))
                ending.append({id, nullptr});
            else if (c->outOffset < c->out.size() && c->lastTaken.elapsed() > answerTaken)
                ending.append({id, "it does not take its answers"});
            continue;
        }
        // The holder may stay silent as long as it likes, and a client in the backlog is waiting
        // for its turn, not idle.
        if (m_service.holder() != id && !m_backlog.contains(id) && c->lastRequest.elapsed() > idle)
            ending.append({id, "it holds nothing and has asked nothing for a while"});
    }
    for (const auto &[id, why] : ending)
        close(id, why);
}

void NetdServer::close(int id, const char *why)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    // Out of the map before the service hears of it, so a call back into this class with the same
    // id does nothing.
    std::unique_ptr<Connection> c = std::move(it->second);
    m_connections.erase(it);
    m_backlog.remove(id);
    if (why)
        qCInfo(lcNetd).noquote() << QStringLiteral("connection of %1 (process %2) closed: %3")
                                        .arg(c->client.peer.userName())
                                        .arg(c->client.peer.pid)
                                        .arg(QLatin1String(why));
    // Possibly inside a notifier's own signal: they go once the loop is back.
    for (QSocketNotifier *notifier : {c->reader, c->writer}) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    ::close(c->fd);
    c->in.clear();
    m_service.clientEnded(c->client);
}
