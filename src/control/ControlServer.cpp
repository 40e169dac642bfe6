#include "control/ControlServer.h"

#include "control/ControlSocketPath.h"
#include "control/ControlTarget.h"
#include "control/InstanceLock.h"

#include "core/UnixSocket.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcControl, "kelvo.control", QtWarningMsg)

namespace {

constexpr int MaxRequest = 64;
// A peer that connects and says nothing is dropped after this long.
constexpr int RequestTimeoutMs = 10000;

// The user of the process at the other end; -1 when the kernel does not tell.
long long peerUid(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return credentials.uid;
}

} // namespace

// One connection: its socket, what it has sent so far, and the time it has left to send its
// command. Deleted once answered (or when it gives up), which closes the socket.
class ControlPeer : public QObject
{
public:
    ControlPeer(int fd, QObject *parent)
        : QObject(parent)
        , fd(fd)
        , notifier(fd, QSocketNotifier::Read)
    {
        timeout.setSingleShot(true);
    }
    ~ControlPeer() override { ::close(fd); }

    const int fd;
    QByteArray received;
    QSocketNotifier notifier;
    QTimer timeout;
};

ControlServer::ControlServer(ControlTarget &target, QObject *parent)
    : QObject(parent)
    , m_target(target)
{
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
    // Holding the lock, any socket file there is a crashed run's: it is replaced. Only this user
    // may connect.
    m_listenFd = UnixSocket::listenAt(socketPath, 0600, error);
    if (m_listenFd < 0)
        return Listen::Failed;
    m_path = socketPath;
    m_listenNotifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &ControlServer::accept);
    m_lock = std::move(lock);
    qCDebug(lcControl) << "listening at" << socketPath;
    return Listen::Listening;
}

void ControlServer::close()
{
    if (m_listenFd >= 0) {
        delete m_listenNotifier;
        m_listenNotifier = nullptr;
        ::close(m_listenFd);
        m_listenFd = -1;
        QFile::remove(m_path);
    }
    m_lock.reset();
}

void ControlServer::accept()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        auto *peer = new ControlPeer(fd, this);
        const long long uid = peerUid(fd);
        if (uid != ::geteuid() && uid != 0) {
            qCDebug(lcControl) << "refused a peer of user" << uid;
            answer(peer, NotAllowed,
                   QStringLiteral("refused: this Kelvo client belongs to another user; only that user or root may "
                                  "control it"));
            continue;
        }
        connect(&peer->timeout, &QTimer::timeout, peer, &QObject::deleteLater);
        peer->timeout.start(RequestTimeoutMs);
        connect(&peer->notifier, &QSocketNotifier::activated, this, [this, peer] { read(peer); });
    }
}

void ControlServer::read(ControlPeer *peer)
{
    char buffer[MaxRequest + 1];
    const ssize_t n = ::recv(peer->fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) { // gone before saying anything
        peer->notifier.setEnabled(false);
        peer->deleteLater();
        return;
    }
    peer->received.append(buffer, n);
    const qsizetype newline = peer->received.indexOf('\n');
    if (newline < 0) {
        if (peer->received.size() > MaxRequest)
            answer(peer, BadRequest, QStringLiteral("request too long"));
        return;
    }
    // One command per connection: whatever follows is not read.
    peer->notifier.setEnabled(false);
    peer->timeout.stop();
    run(peer, peer->received.left(std::min<qsizetype>(newline, MaxRequest + 1)).trimmed());
}

void ControlServer::run(ControlPeer *socket, const QByteArray &command)
{
    qCDebug(lcControl) << "command" << command;
    // The target may wait while handling events; the peer may be dropped meanwhile.
    const QPointer<ControlPeer> peer(socket);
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

void ControlServer::answer(ControlPeer *peer, int status, const QString &text)
{
    QByteArray bytes = QByteArray::number(status) + '\n' + text.toUtf8();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    // Written at once (the command may end the client's loop: kelvo-cli connect after
    // "disconnect"); a peer that has gone is simply dropped.
    if (!UnixSocket::sendAll(peer->fd, bytes))
        qCDebug(lcControl) << "the peer left before its answer";
    peer->notifier.setEnabled(false);
    peer->timeout.stop();
    peer->deleteLater();
}
