#pragma once

#include "netd/NetdAccess.h"
#include "netd/NetdService.h"
#include "platform/helper/HelperFrameReader.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>

class QSocketNotifier;

// The helper's unix socket. No client can stall it: a client that may not use the helper is told
// so and closed at accept; reads are bounded per connection (one largest request) and requests
// are taken out by offset; answers go out without blocking, queued up to a bound, and a client
// that takes none of them for a few seconds or lets its queue pass the bound is dropped; a client
// that sends many requests at once is served a turn at a time between the others. A connection's
// end is reported to the service at once, which is how a client's death is noticed; a connection
// that holds nothing and asks nothing for a while is closed.
class NetdServer : public QObject
{
    Q_OBJECT
public:
    NetdServer(NetdService &service, const NetdAccess &access, QObject *parent = nullptr);
    ~NetdServer() override;

    // Creates the socket (its directory root's and world-searchable, the socket open to all: who
    // may act is decided per connection). False with *why on failure.
    bool listen(const QString &path, QString *why);

    static constexpr int kMostClients = 32;
    static constexpr int kMostPerUser = 4;
    // Answers waiting for one client; more ends its connection.
    static constexpr qsizetype kMostQueued = 256 * 1024;
    // Requests of one connection served before the others get their turn.
    static constexpr int kRequestsPerTurn = 32;

private:
    struct Connection {
        int fd = -1;
        NetdClient client;
        HelperFrameReader in;
        QByteArray out; // answers not yet taken, from outOffset on
        qsizetype outOffset = 0;
        QElapsedTimer lastTaken;   // since the client last took answer bytes (while some wait)
        QElapsedTimer lastRequest; // since its last request (or its accept)
        QSocketNotifier *reader = nullptr;
        QSocketNotifier *writer = nullptr;
    };

    void accept();
    // Why this peer is turned away at accept, or nothing.
    QString admission(const PeerCredentials &peer, bool known) const;
    void readable(int id);
    void serve(int id);
    void serveBacklog();
    void writable(int id);
    // Queues the answer and sends what the socket takes; false when the queue passed its bound.
    bool queue(Connection &c, const QByteArray &answer);
    // Sends what the socket takes; false when the client has gone.
    bool flush(Connection &c);
    void sweep();
    void close(int id, const char *why);

    NetdService &m_service;
    const NetdAccess &m_access;
    int m_listenFd = -1;
    QString m_path;
    QSocketNotifier *m_listenNotifier = nullptr;
    std::map<int, std::unique_ptr<Connection>> m_connections;
    int m_nextId = 1;
    QSet<int> m_backlog; // connections with whole requests waiting for their next turn
    QTimer m_turn;
    QTimer m_sweep;
};
