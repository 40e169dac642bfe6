#include "platform/linux/ResolvedDnsWriter.h"

#include "core/Ipv4.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QLoggingCategory>

#include <sys/socket.h>

Q_LOGGING_CATEGORY(lcResolved, "kelvo.platform.dns", QtInfoMsg)

namespace {

const QString kService = QStringLiteral("org.freedesktop.resolve1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/resolve1");
const QString kManager = QStringLiteral("org.freedesktop.resolve1.Manager");
const QString kLink = QStringLiteral("org.freedesktop.resolve1.Link");
constexpr int kTimeoutMs = 5000;

// One (family, address bytes) pair of resolved's a(iay).
struct ResolvedAddress {
    int family = AF_INET;
    QByteArray address;
};

} // namespace

Q_DECLARE_METATYPE(ResolvedAddress)

namespace {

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

QDBusMessage call(const QString &path, const QString &interface, const QString &method, const QVariantList &args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(args);
    return QDBusConnection::systemBus().call(message, QDBus::Block, kTimeoutMs);
}

} // namespace

ResolvedDnsWriter::ResolvedDnsWriter()
{
    qDBusRegisterMetaType<ResolvedAddress>();
    qDBusRegisterMetaType<QList<ResolvedAddress>>();
}

bool ResolvedDnsWriter::isRunning()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value();
}

QStringList ResolvedDnsWriter::fixedServers(const QString &, int interfaceIndex)
{
    const QDBusMessage link = call(kManagerPath, kManager, QStringLiteral("GetLink"), {interfaceIndex});
    if (link.type() != QDBusMessage::ReplyMessage || link.arguments().isEmpty())
        return {};
    const QString path = qvariant_cast<QDBusObjectPath>(link.arguments().first()).path();
    const QDBusMessage reply = call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {kLink, QStringLiteral("DNS")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcResolved) << "reading the DNS of link" << interfaceIndex << "failed:" << reply.errorMessage();
        return {};
    }
    const QDBusArgument arg = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().value<QDBusArgument>();
    QList<ResolvedAddress> addresses;
    arg >> addresses;
    QStringList servers;
    for (const ResolvedAddress &a : addresses) {
        if (a.family == AF_INET && a.address.size() == 4) {
            const auto *b = reinterpret_cast<const uchar *>(a.address.constData());
            servers << Ipv4::format(quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3]);
        }
    }
    return servers;
}

QStringList ResolvedDnsWriter::networkServers(const QString &, int)
{
    // The upstream servers resolved knows of, as it lists them for programs that bypass it.
    QFile file(QStringLiteral("/run/systemd/resolve/resolv.conf"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return nameServersOfResolvConf(QString::fromUtf8(file.readAll()));
}

bool ResolvedDnsWriter::setServers(const QString &, int interfaceIndex, const QStringList &servers)
{
    QDBusMessage reply;
    if (servers.isEmpty()) {
        reply = call(kManagerPath, kManager, QStringLiteral("RevertLink"), {interfaceIndex});
    } else {
        QList<ResolvedAddress> addresses;
        for (const QString &s : servers) {
            const auto value = Ipv4::parse(s);
            if (!value)
                return false;
            ResolvedAddress a;
            a.address = QByteArray(4, 0);
            for (int i = 0; i < 4; ++i)
                a.address[i] = char((*value >> (24 - 8 * i)) & 0xff);
            addresses << a;
        }
        reply = call(kManagerPath, kManager, QStringLiteral("SetLinkDNS"),
                     {interfaceIndex, QVariant::fromValue(addresses)});
    }
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCDebug(lcResolved) << "setting the DNS of link" << interfaceIndex << "failed:" << reply.errorMessage();
        return false;
    }
    return true;
}
