/*
 * Reads and sets a link's DNS servers in systemd-resolved, through functions that are looked up by
 * name in the bus module at each call. A look-up that finds nothing gives null and is treated like
 * a failed call. Addresses pass to and from the module as 32-bit numbers, so text is parsed before
 * a write and formatted after a read. Links are told apart by interface index alone; the interface
 * name is not used.
 */
#include "platform/linux/ResolvedDnsWriter.h"

#include "core/Ipv4.h"
#include "core/LoadableModule.h"
#include "modules/bus/BusModule.h"

#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcResolved, "kelvo.platform.dns", QtInfoMsg)

namespace {

template <typename Function>
Function *bus(const char *name)
{
    return LoadableModule::function<Function>(BusModule::name, name);
}

} // namespace

bool ResolvedDnsWriter::isRunning()
{
    auto *running = bus<BusModule::ResolvedRunning>(BusModule::resolvedRunning);
    return running && running();
}

QStringList ResolvedDnsWriter::fixedServers(const QString &, int interfaceIndex)
{
    auto *linkDns = bus<BusModule::ResolvedLinkDns>(BusModule::resolvedLinkDns);
    QList<quint32> addresses;
    QString error;
    // When the function itself was not found, the logged error text is empty, because nothing has
    // filled it.
    if (!linkDns || !linkDns(interfaceIndex, &addresses, &error)) {
        qCDebug(lcResolved) << "reading the DNS of link" << interfaceIndex << "failed:" << error;
        return {};
    }
    QStringList servers;
    for (const quint32 a : addresses)
        servers << Ipv4::format(a);
    return servers;
}

QStringList ResolvedDnsWriter::networkServers(const QString &, int)
{
    // The upstream servers resolved knows of, as it lists them for programs that bypass it.
    QFile file(QStringLiteral("/run/systemd/resolve/resolv.conf"));
    // The file is not kept per link, so every adapter gets the same list here.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return nameServersOfResolvConf(QString::fromUtf8(file.readAll()));
}

bool ResolvedDnsWriter::setServers(const QString &, int interfaceIndex, const QStringList &servers)
{
    QList<quint32> addresses;
    // Parsing finishes before the bus call, so a bad address changes nothing on the link. An empty
    // list is passed on too, and setTunnelServers relies on that to revert the link.
    for (const QString &s : servers) {
        const auto value = Ipv4::parse(s);
        if (!value)
            return false;
        addresses << *value;
    }
    auto *setLinkDns = bus<BusModule::ResolvedSetLinkDns>(BusModule::resolvedSetLinkDns);
    QString error;
    if (!setLinkDns || !setLinkDns(interfaceIndex, addresses, &error)) {
        qCDebug(lcResolved) << "setting the DNS of link" << interfaceIndex << "failed:" << error;
        return false;
    }
    return true;
}

bool ResolvedDnsWriter::setTunnelServers(const QString &interfaceName, int interfaceIndex, const QStringList &servers)
{
    if (!setServers(interfaceName, interfaceIndex, servers))
        return false;
    if (servers.isEmpty())
        return true; // reverted, routing domain and all
    auto *routeAll = bus<BusModule::ResolvedRouteAllLookups>(BusModule::resolvedRouteAllLookups);
    QString error;
    // A failure at this point returns false with the servers already set on the link.
    if (!routeAll || !routeAll(interfaceIndex, &error)) {
        qCDebug(lcResolved) << "routing every look-up to link" << interfaceIndex << "failed:" << error;
        return false;
    }
    return true;
}
