#include "control/ControlServer.h"

#include "control/ControlSocketPath.h"
#include "control/ControlTarget.h"
#include "control/InstanceLock.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcControl, "kelvo.control", QtWarningMsg)

namespace {

constexpr int MaxRequest = 64;
// A peer that connects and says nothing is dropped after this long.
constexpr int RequestTimeoutMs = 10000;

// The user of the process at the other end; -1 when the kernel does not tell.
long long peerUid(const QLocalSocket *socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return credentials.uid;
}

} // namespace

ControlServer::ControlServer(ControlTarget &target, QObject *parent)
    : QObject(parent)
    , m_target(target)
{
    connect(&m_server, &QLocalServer::newConnection, this, &ControlServer::accept);
}

ControlServer::~ControlServer()
{
    close();
}

ControlServer::Listen ControlServer::listen(const QString &socketPath, QString *error)
{
    close();
    if (socketPath.isEmpty()) {
        *error = QStringLiteral("no directory of this user alone for the control socket; set XDG_RUNTIME_DIR or "
                                "give --state-dir");
        return Listen::Failed;
    }
    if (!prepareControlDirectory(QFileInfo(socketPath).path(), error))
        return Listen::Failed;
    // The lock tells a live client from a crashed one: the kernel lets go of a crashed run's lock.
    InstanceLock::Result locked = InstanceLock::Result::Failed;
    qint64 holder = 0;
    auto lock = InstanceLock::acquire(socketPath + QStringLiteral(".lock"), &locked, &holder, error);
    if (locked == InstanceLock::Result::HeldByOther) {
        *error = QStringLiteral("another Kelvo client is already running (process %1)").arg(holder);
        return Listen::AlreadyRunning;
    }
    if (!lock)
        return Listen::Failed;
    // Holding the lock, any socket file there is a crashed run's.
    QLocalServer::removeServer(socketPath);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(socketPath)) {
        *error = QStringLiteral("cannot listen at %1: %2").arg(socketPath, m_server.errorString());
        return Listen::Failed;
    }
    m_lock = std::move(lock);
    qCDebug(lcControl) << "listening at" << socketPath;
    return Listen::Listening;
}

void ControlServer::close()
{
    m_server.close();
    m_lock.reset();
}

void ControlServer::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const long long uid = peerUid(socket);
        if (uid != ::geteuid() && uid != 0) {
            qCDebug(lcControl) << "refused a peer of user" << uid;
            answer(socket, NotAllowed,
                   QStringLiteral("refused: this Kelvo client belongs to another user; only that user or root may "
                                  "control it"));
            continue;
        }
        auto *timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, &QLocalSocket::abort);
        timeout->start(RequestTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        read(socket);
    }
}

void ControlServer::read(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > MaxRequest)
            answer(socket, BadRequest, QStringLiteral("request too long"));
        return;
    }
    const QByteArray command = socket->readLine(MaxRequest + 1).trimmed();
    // One command per connection: whatever follows is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    if (QTimer *timeout = socket->findChild<QTimer *>())
        timeout->stop();
    run(socket, command);
}

void ControlServer::run(QLocalSocket *socket, const QByteArray &command)
{
    qCDebug(lcControl) << "command" << command;
    // The target may wait while handling events; the peer may go away meanwhile.
    const QPointer<QLocalSocket> peer(socket);
    ControlAnswer reply;
    if (command == "status") {
        reply.text = m_target.status().toText();
    } else if (command == "change-ip" || command == "change-ip --no-wait") {
        // Answered when the change has ended (or begun, with --no-wait); this server or the peer
        // may be gone by then.
        const QPointer<ControlServer> self(this);
        m_target.changeIp(command == "change-ip", [self, peer](const ControlAnswer &changed) {
            if (self && peer)
                self->answer(peer, changed.done ? Done : changed.failStatus, changed.text);
        });
        return;
    } else if (command == "disconnect") {
        reply = m_target.disconnect();
    } else if (command == "show") {
        reply = m_target.showWindow();
    } else {
        if (peer)
            answer(peer, BadRequest,
                   QStringLiteral("unknown command \"%1\"").arg(QString::fromUtf8(command).left(MaxRequest)));
        return;
    }
    if (peer)
        answer(peer, reply.done ? Done : reply.failStatus, reply.text);
}

void ControlServer::answer(QLocalSocket *socket, int status, const QString &text)
{
    QByteArray bytes = QByteArray::number(status) + '\n' + text.toUtf8();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    socket->write(bytes);
    // Written now: the command may end the client's loop (kelvo-cli connect after "disconnect").
    socket->flush();
    socket->disconnectFromServer();
}
