#pragma once

#include "netd/NetdAccess.h"
#include "netd/NetdService.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QSocketNotifier;

// The helper's unix socket: accepts clients, learns who they are from the kernel, reads their
// length-prefixed requests (none larger than the protocol's bound) and answers each in turn. A
// connection's end is reported to the service at once, which is how a client's death is noticed.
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

private:
    struct Connection {
        int fd = -1;
        NetdClient client;
        QString refusal; // set: the first request gets it and the connection ends
        QByteArray buffer;
        QSocketNotifier *notifier = nullptr;
    };

    void accept();
    void readable(int id);
    void close(int id);
    bool send(Connection &connection, const QByteArray &message);

    NetdService &m_service;
    const NetdAccess &m_access;
    int m_listenFd = -1;
    QString m_path;
    QSocketNotifier *m_listenNotifier = nullptr;
    std::map<int, std::unique_ptr<Connection>> m_connections;
    int m_nextId = 1;
};
