#pragma once

#include "control/InstanceLock.h"

#include <QObject>

#include <memory>

class ControlPeer;
class ControlTarget;
class QSocketNotifier;

// The local socket through which kelvo-cli steers a running client. One command per connection:
//   request: the command name and a newline ("status", "change-ip", "disconnect", "show")
//   answer:  the exit status for the caller on the first line, then the text to print; the
//            server closes the connection after it.
// Only a peer of the same user, or root, is served (SO_PEERCRED); others get status 3.
class ControlServer : public QObject
{
    Q_OBJECT
public:
    enum class Listen { Listening, AlreadyRunning, Failed };
    enum Status { Done = 0, Refused = 1, BadRequest = 2, NotAllowed = 3 };

    explicit ControlServer(ControlTarget &target, QObject *parent = nullptr);
    ~ControlServer() override;

    // Listens at socketPath (see controlSocketPath). AlreadyRunning when another live client
    // holds it; a socket left behind by a run that crashed is replaced.
    Listen listen(const QString &socketPath, QString *error);
    void close();

private:
    void accept();
    void read(ControlPeer *peer);
    void answer(ControlPeer *peer, int status, const QString &text);
    void run(ControlPeer *peer, const QByteArray &command);

    ControlTarget &m_target;
    std::unique_ptr<InstanceLock> m_lock; // declared first: released after the socket is gone
    int m_listenFd = -1;
    QString m_path;
    QSocketNotifier *m_listenNotifier = nullptr;
};
