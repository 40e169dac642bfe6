#pragma once

#include "platform/NetworkAccess.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QString>

// The client's one connection to the network helper. Each call sends one request and waits for
// its answer; a connection that broke (the helper restarted) is made again on the next call. The
// connection stays open while the program runs: its end without release() tells the helper that
// the client died, and the helper then puts the network back.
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

    // Whether a helper answers on the socket and lets this user in.
    static bool reachable(const QString &socketPath, QString *why = nullptr);
    // The same, telling a helper that is not there from one that refuses this user.
    static NetworkAccess access(const QString &socketPath);

private:
    Answer exchange(QByteArray &request, int timeoutMs);
    void closeSocket();

    QString m_path;
    QMutex m_lock; // one request at a time on the socket, whichever thread asks
    int m_fd = -1;
};
