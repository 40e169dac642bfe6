#pragma once

#include "platform/NetworkAccess.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QString>

#include <functional>

// The client's one connection to the network helper. Each call sends one request and waits for
// its answer; a connection that broke (the helper restarted, or closed a connection that held
// nothing) is made again on the next call. The connection stays open while the program runs: its
// end without release() tells the helper that the client died, and the helper then puts the
// network back. The other way round, a connection through which this client changed something
// that ends without release() means the helper went away and took those changes with it (its
// successor puts the network back): the end listener hears of it.
class HelperConnection
{
public:
    struct Answer {
        bool ok = false;
        QJsonValue result;
        QString error; // set when !ok
    };

    explicit HelperConnection(QString socketPath);
    ~HelperConnection(); // releases, then closes

    HelperConnection(const HelperConnection &) = delete;
    HelperConnection &operator=(const HelperConnection &) = delete;

    // Connects and greets. False with *why when the helper is not there or refuses this user.
    bool open(QString *why = nullptr);
    // Sends one request and waits for its answer (at most timeoutMs). The request's bytes are
    // wiped after sending, since some carry a password.
    Answer call(const QString &op, const QJsonObject &args = {}, int timeoutMs = 30000);
    // The orderly end, once the client has undone its changes: the helper undoes what is left.
    void release();

    // The number of the connection calls go over now, a new one each time one opens; 0 while none
    // is open. What the helper made for one connection (a dial) does not outlive it.
    quint64 link();
    // Told, on the thread whose call noticed it, when a connection through which this client
    // changed something ended without release().
    void setEndListener(std::function<void()> listener);
    // Whether the helper went away under this client (the end listener was told) and no connection
    // has opened since: a restarted helper is on its way back.
    bool helperWentAway();

    // Whether a helper answers on the socket and lets this user in.
    static bool reachable(const QString &socketPath, QString *why = nullptr);
    // The same, telling a helper that is not there from one that refuses this user.
    static NetworkAccess access(const QString &socketPath);

private:
    Answer exchange(QByteArray &request, int timeoutMs);
    // The connection ended under the client (not by release()).
    void broken();
    void closeSocket();

    QString m_path;
    QMutex m_lock; // one request at a time on the socket, whichever thread asks
    int m_fd = -1;
    quint64 m_link = 0;   // of the open connection
    quint64 m_opened = 0; // connections opened so far
    bool m_changed = false; // the open connection changed something
    bool m_wentAway = false; // a connection that changed something ended under the client
    std::function<void()> m_endListener;
};
