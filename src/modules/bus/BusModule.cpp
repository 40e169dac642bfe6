// libkelvo-bus.so: the program's calls over D-Bus (see BusModule.h).
#include "modules/bus/BusModule.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariantMap>

#include <sys/socket.h>

// Exports C-named functions that ask systemd-resolved on the system bus about a link's DNS
// settings or change them, and that post a notice over the session bus. The resolved calls all go
// through callResolved, which blocks until a reply, an error or the timeout; answered then turns
// that message into true, or into false with an error text. The notice is sent without waiting for
// a reply. Nothing is remembered between calls except that the struct types have been registered
// with QtDBus.
#define KELVO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const QString kResolved = QStringLiteral("org.freedesktop.resolve1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/resolve1");
const QString kManager = QStringLiteral("org.freedesktop.resolve1.Manager");
const QString kLink = QStringLiteral("org.freedesktop.resolve1.Link");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
constexpr int kTimeoutMs = 5000;

// One (family, address bytes) pair of resolved's a(iay).
struct ResolvedAddress {
    int family = AF_INET;
    QByteArray address;
};

// One (domain, routing only) pair of resolved's a(sb).
struct ResolvedDomain {
    QString domain;
    bool routingOnly = false;
};

} // namespace

// The macro must stand at global scope, so the unnamed namespace closes before it and opens again
// after it. It also has to precede the first use of these types in a QVariant.
Q_DECLARE_METATYPE(ResolvedAddress)
Q_DECLARE_METATYPE(ResolvedDomain)

namespace {

// The order of the fields is the wire format: int gives i and QByteArray gives ay, together (iay).
// Both operators must keep the same order.
QDBusArgument &operator<<(QDBusArgument &arg, const ResolvedAddress &a)
{
    arg.beginStructure();
    arg << a.family << a.address;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, ResolvedAddress &a)
{
    arg.beginStructure();
    arg >> a.family >> a.address;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const ResolvedDomain &d)
{
    arg.beginStructure();
    arg << d.domain << d.routingOnly;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, ResolvedDomain &d)
{
    arg.beginStructure();
    arg >> d.domain >> d.routingOnly;
    arg.endStructure();
    return arg;
}

QDBusMessage callResolved(const QString &path, const QString &interface, const QString &method,
                          const QVariantList &args)
{
    // Runs once, on the first call, and before the message is sent: QtDBus can't marshal these
    // structs or their lists inside a QVariant until they are registered.
    static const bool registered = [] {
        qDBusRegisterMetaType<ResolvedAddress>();
        qDBusRegisterMetaType<QList<ResolvedAddress>>();
        qDBusRegisterMetaType<ResolvedDomain>();
        qDBusRegisterMetaType<QList<ResolvedDomain>>();
        return true;
    }();
    Q_UNUSED(registered);
    QDBusMessage message = QDBusMessage::createMethodCall(kResolved, path, interface, method);
    message.setArguments(args);
    // Holds the calling thread for up to five seconds. A timeout or a missing bus also comes back
    // as an error message, so callers need only answered.
    return QDBusConnection::systemBus().call(message, QDBus::Block, kTimeoutMs);
}

// Writes *error only on failure; on success the caller's text stays as it was.
bool answered(const QDBusMessage &reply, QString *error)
{
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    *error = reply.errorMessage();
    return false;
}

bool serviceThere(const QDBusConnection &bus)
{
    QDBusConnectionInterface *daemon = bus.interface();
    if (!daemon)
        return false;
    // A failed query yields false here and falls through to the second test, which finds a service
    // that the bus would start on demand.
    if (daemon->isServiceRegistered(kNotifications).value())
        return true;
    const QDBusReply<QStringList> startable = daemon->activatableServiceNames();
    return startable.isValid() && startable.value().contains(kNotifications);
}

} // namespace

KELVO_EXPORT bool kelvo_bus_resolved_running()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // The order matters: interface() is null without a connection, so it is tested before it is
    // used.
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kResolved).value();
}

// Needs two round trips: GetLink turns the index into the link's object path, then the DNS
// property is read from that object. Servers are appended, so what the list already holds stays.
KELVO_EXPORT bool kelvo_bus_resolved_link_dns(int interfaceIndex, QList<quint32> *servers, QString *error)
{
    const QDBusMessage link = callResolved(kManagerPath, kManager, QStringLiteral("GetLink"), {interfaceIndex});
    if (!answered(link, error) || link.arguments().isEmpty())
        return false;
    const QString path = qvariant_cast<QDBusObjectPath>(link.arguments().first()).path();
    const QDBusMessage reply = callResolved(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                            QStringLiteral("Get"), {kLink, QStringLiteral("DNS")});
    if (!answered(reply, error) || reply.arguments().isEmpty())
        return false;
    // Properties.Get wraps its result in a variant, and a structured value inside it stays an
    // undecoded QDBusArgument until the operators above read it.
    const QDBusArgument arg = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().value<QDBusArgument>();
    QList<ResolvedAddress> addresses;
    arg >> addresses;
    for (const ResolvedAddress &a : addresses) {
        // IPv6 servers are skipped, so a link that has only those gives true and adds nothing.
        if (a.family == AF_INET && a.address.size() == 4) {
            // The bytes come in network order: 192, 0, 2, 1 becomes 0xC0000201. They are read as
            // unsigned because a signed byte above 127 would spread ones over the higher bits.
            const auto *b = reinterpret_cast<const uchar *>(a.address.constData());
            servers->append(quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]);
        }
    }
    return true;
}

KELVO_EXPORT bool kelvo_bus_resolved_set_link_dns(int interfaceIndex, const QList<quint32> &servers, QString *error)
{
    // RevertLink resets all of the link's settings in resolved, so the domain and default route
    // set by kelvo_bus_resolved_route_all_lookups go too.
    if (servers.isEmpty())
        return answered(callResolved(kManagerPath, kManager, QStringLiteral("RevertLink"), {interfaceIndex}), error);
    QList<ResolvedAddress> addresses;
    for (const quint32 value : servers) {
        ResolvedAddress a;
        a.address = QByteArray(4, 0);
        // Highest byte first: 0xC0000201 is shifted by 24, 16, 8 and 0 to give 192, 0, 2, 1. The
        // family keeps its AF_INET default.
        for (int i = 0; i < 4; ++i)
            a.address[i] = char((value >> (24 - 8 * i)) & 0xff);
        addresses << a;
    }
    return answered(callResolved(kManagerPath, kManager, QStringLiteral("SetLinkDNS"),
                                 {interfaceIndex, QVariant::fromValue(addresses)}),
                    error);
}

KELVO_EXPORT bool kelvo_bus_resolved_route_all_lookups(int interfaceIndex, QString *error)
{
    const QList<ResolvedDomain> everything{{QStringLiteral("."), true}};
    // The default route is requested only if the domain was accepted. If the second call fails,
    // the domain stays set and *error tells of the second call.
    return answered(callResolved(kManagerPath, kManager, QStringLiteral("SetLinkDomains"),
                                 {interfaceIndex, QVariant::fromValue(everything)}),
                    error) &&
           answered(callResolved(kManagerPath, kManager, QStringLiteral("SetLinkDefaultRoute"), {interfaceIndex, true}),
                    error);
}

KELVO_EXPORT bool kelvo_bus_notify(const QString &appName, const QString &title, const QString &text, int ms,
                                   QString *why)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !serviceThere(bus)) {
        *why = QStringLiteral("no notification service on the session bus");
        return false;
    }
    // The arguments must match Notify's signature in type as well as order, hence uint(0) for the
    // unsigned id of a notice to replace; 0 replaces none.
    QDBusMessage call = QDBusMessage::createMethodCall(kNotifications, QStringLiteral("/org/freedesktop/Notifications"),
                                                       kNotifications, QStringLiteral("Notify"));
    // Servers may read the body as simple markup: service texts are escaped so they show as typed.
    call << appName << uint(0) << QString() << title << text.toHtmlEscaped() << QStringList() << QVariantMap()
         << ms;
    // True means only that the message was handed to the bus; a later refusal by the service isn't
    // seen here.
    if (!bus.send(call)) {
        *why = QStringLiteral("the notice could not be sent: %1").arg(bus.lastError().message());
        return false;
    }
    return true;
}
