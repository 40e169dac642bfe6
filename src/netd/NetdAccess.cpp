/*
 * Judges whether the process behind a client socket may use the helper. PeerCredentials::read
 * fills in who the peer is, and NetdAccess::refusal tries root, then the configured group, then
 * logind, stopping at the first that admits, so the blocking D-Bus calls are made only for a peer
 * the cheap tests did not settle. The group is resolved once, in the constructor; a group created
 * later is not noticed by an existing NetdAccess.
 */
#include "netd/NetdAccess.h"

#include "netd/NetdLog.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>

QString PeerCredentials::userName() const
{
    if (const passwd *pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("uid %1").arg(uid);
}

bool PeerCredentials::read(int socket, PeerCredentials *peer)
{
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return false;
    // Filled in only after the kernel has answered: on a false return *peer is as the caller left
    // it.
    peer->pid = cred.pid;
    peer->uid = cred.uid;
    peer->gid = cred.gid;
    peer->groups.clear();
    // The kernel refuses to fill a buffer that is too small, so a peer in more than 256 groups
    // ends in the else branch below with no supplementary groups.
    gid_t groups[256];
    socklen_t groupsSize = sizeof groups;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERGROUPS, groups, &groupsSize) == 0) {
        // groupsSize comes back in bytes: 12 with a four-byte gid_t means three groups.
        for (socklen_t i = 0; i < groupsSize / sizeof(gid_t); ++i)
            peer->groups << groups[i];
    } else {
        qCDebug(lcNetd) << "the peer's groups are not known; only its own group counts";
    }
    return true;
}

NetdAccess::NetdAccess(const QString &group, bool askLogind)
    : m_groupName(group)
    , m_askLogind(askLogind)
{
    // Digits are taken as a group id without asking the group database, so "998" is gid 998 even
    // if no such group exists.
    bool numeric = false;
    const uint number = group.toUInt(&numeric);
    if (numeric) {
        m_haveGroup = true;
        m_group = number;
    } else if (const struct group *gr = ::getgrnam(group.toLocal8Bit().constData())) {
        m_haveGroup = true;
        m_group = gr->gr_gid;
    } else {
        qCDebug(lcNetd) << "no group" << group << "on this system";
    }
}

QString NetdAccess::refusal(const PeerCredentials &peer) const
{
    if (peer.uid == 0)
        return {};
    // m_group is 0 when the name was not found; without m_haveGroup such a setup would admit peers
    // of group 0.
    if (m_haveGroup && (peer.gid == m_group || peer.groups.contains(m_group)))
        return {};
    if (m_askLogind && inActiveLocalSession(peer))
        return {};
    return QStringLiteral("%1 may not change the network: only root, the user of the active local session "
                          "and members of the group \"%2\" may")
        .arg(peer.userName(), m_groupName);
}

namespace {

QVariant sessionProperty(QDBusConnection &bus, const QString &session, const QString &name)
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), session,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.login1.Session") << name;
    // Blocks the calling thread for up to 2 seconds; a session check makes five such calls at
    // most.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

} // namespace

bool NetdAccess::inActiveLocalSession(const PeerCredentials &peer)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || peer.pid <= 0)
        return false;
    QDBusMessage byPid = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSessionByPID"));
    byPid << static_cast<quint32>(peer.pid);
    const QDBusMessage reply = bus.call(byPid, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcNetd) << "no login session for process" << peer.pid << reply.errorMessage();
        return false;
    }
    const QString session = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    LoginSession facts;
    facts.user = sessionProperty(bus, session, QStringLiteral("Name")).toString();
    facts.active = sessionProperty(bus, session, QStringLiteral("Active")).toBool();
    facts.remote = sessionProperty(bus, session, QStringLiteral("Remote")).toBool();
    // Seat: (so) — the seat's name and object; an empty name for a session without a seat.
    const QVariant seat = sessionProperty(bus, session, QStringLiteral("Seat"));
    // The pair comes still packed, and both fields must be read in their order. If the lookup
    // failed there is nothing to convert, the seat stays empty and activeLocal says no.
    if (seat.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = seat.value<QDBusArgument>();
        QDBusObjectPath seatPath;
        argument.beginStructure();
        argument >> facts.seat >> seatPath;
        argument.endStructure();
    }
    return facts.activeLocal(peer.userName());
}

bool NetdAccess::LoginSession::activeLocal(const QString &userName) const
{
    // The user's own session, in front, on a seat of this computer, and not over the network: a
    // session without a seat (ssh, cron, a service) is never "active local", whatever it says.
    return user == userName && active && !remote && !seat.isEmpty();
}
