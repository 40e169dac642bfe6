/*
 * Lists the network adapters with their addresses, gateways and name servers, and changes the name
 * servers through one DnsWriter. Links come from the netlink module and gateways from the route
 * table, joined by interface index. The writer is either given to the constructor or chosen by
 * writer() on first use, then kept for the object's life. The setters turn an adapter id into an
 * interface index at each call, since an interface can vanish or return with another index.
 */
#include "platform/linux/LinuxNetworkAdapters.h"

#include "core/Ipv4.h"
#include "core/LoadableModule.h"
#include "modules/netlink/NetlinkModule.h"
#include "platform/linux/LinuxRouteTable.h"
#include "platform/linux/ResolvConfFileDnsWriter.h"
#include "platform/linux/ResolvconfDnsWriter.h"
#include "platform/linux/ResolvedDnsWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <net/if.h>

Q_LOGGING_CATEGORY(lcAdapters, "kelvo.platform.adapters", QtInfoMsg)

namespace {

// resolved serves names for the system only when resolv.conf points at its stub or its list.
bool resolvConfManagedByResolved()
{
    // symLinkTarget() gives an absolute path, so a relative link such as
    // ../run/systemd/resolve/stub-resolv.conf matches too.
    const QFileInfo info(QStringLiteral("/etc/resolv.conf"));
    if (info.isSymLink() && info.symLinkTarget().contains(QLatin1String("/run/systemd/resolve/")))
        return true;
    // An ordinary file, or a link to elsewhere, still counts if it lists the stub address
    // 127.0.0.53. A file that cannot be read counts as not managed.
    QFile file(QStringLiteral("/etc/resolv.conf"));
    return file.open(QIODevice::ReadOnly) &&
           nameServersOfResolvConf(QString::fromUtf8(file.readAll())).contains(QStringLiteral("127.0.0.53"));
}

} // namespace

std::unique_ptr<DnsWriter> chooseDnsWriter()
{
    const QString forced = qEnvironmentVariable("KELVO_DNS_WRITER");
    const QString resolvconf = ResolvconfDnsWriter::findProgram();
    // A forced name skips detection. Otherwise resolved is tried first, then resolvconf, then the
    // plain file. A forced value that is neither name, for example "file", fails both tests and
    // ends at the file writer.
    if (forced == QLatin1String("resolved") ||
        (forced.isEmpty() && ResolvedDnsWriter::isRunning() && resolvConfManagedByResolved()))
        return std::make_unique<ResolvedDnsWriter>();
    // When resolvconf is forced but no program was found, the bare name is passed on in place of a
    // path.
    if (forced == QLatin1String("resolvconf") || (forced.isEmpty() && !resolvconf.isEmpty()))
        return std::make_unique<ResolvconfDnsWriter>(resolvconf.isEmpty() ? QStringLiteral("resolvconf") : resolvconf);
    return std::make_unique<ResolvConfFileDnsWriter>();
}

LinuxNetworkAdapters::LinuxNetworkAdapters(std::unique_ptr<DnsWriter> writer)
    : m_writer(std::move(writer))
{
}

DnsWriter &LinuxNetworkAdapters::writer() const
{
    // Chosen on first use, so a program that never touches DNS never asks the system bus.
    if (!m_writer)
        m_writer = chooseDnsWriter();
    return *m_writer;
}

QString LinuxNetworkAdapters::dnsWriterName() const
{
    return writer().name();
}

QList<AdapterInfo> LinuxNetworkAdapters::adapters()
{
    QList<NetlinkModule::Link> links;
    auto *readLinks = LoadableModule::function<NetlinkModule::ReadLinks>(NetlinkModule::name, NetlinkModule::readLinks);
    // A module that cannot be loaded and a failed read both give an empty list, which callers
    // cannot tell from a computer without adapters.
    if (!readLinks || !readLinks(&links)) {
        qCDebug(lcAdapters) << "cannot read the links";
        return {};
    }
    // Read once for all links, so every adapter is matched against the same set of routes.
    const QList<RouteRow> routes = LinuxRouteTable().routes();

    QList<AdapterInfo> result;
    for (const NetlinkModule::Link &link : links) {
        if (link.loopback)
            continue;
        AdapterInfo a;
        a.id = link.id;
        a.name = link.alias.isEmpty() ? a.id : link.alias;
        a.interfaceIndex = link.interfaceIndex;
        for (quint32 address : link.addresses)
            a.addresses << Ipv4::format(address);
        for (const RouteRow &r : routes) {
            if (r.destination == QLatin1String("0.0.0.0") && r.mask == QLatin1String("0.0.0.0") &&
                r.interfaceIndex == a.interfaceIndex && r.nextHop != QLatin1String("0.0.0.0"))
                a.gateways << r.nextHop;
        }
        a.nameServers = writer().fixedServers(a.id, a.interfaceIndex);
        a.dhcpNameServers = writer().networkServers(a.id, a.interfaceIndex);
        result << a;
    }
    return result;
}

bool LinuxNetworkAdapters::setNameServers(const QString &adapterId, const QStringList &servers)
{
    // if_nametoindex() gives 0 when no interface has this name.
    const int index = static_cast<int>(if_nametoindex(adapterId.toLocal8Bit().constData()));
    // An adapter that is gone can still have its fixed list removed (a resolvconf record, the file).
    if (index == 0 && !servers.isEmpty()) {
        qCDebug(lcAdapters) << "no adapter" << adapterId;
        return false;
    }
    return writer().setServers(adapterId, index, servers);
}

bool LinuxNetworkAdapters::setTunnelNameServers(const QString &adapterId, const QStringList &servers)
{
    const int index = static_cast<int>(if_nametoindex(adapterId.toLocal8Bit().constData()));
    // As in setNameServers(), an empty list passes even with index 0, so a tunnel's servers can be
    // withdrawn after its interface has gone.
    if (index == 0 && !servers.isEmpty()) {
        qCDebug(lcAdapters) << "no adapter" << adapterId;
        return false;
    }
    return writer().setTunnelServers(adapterId, index, servers);
}

QString LinuxNetworkAdapters::nameServerBackup(const QString &adapterId)
{
    // An adapter that is gone is not refused here; the writer is asked with index 0.
    return writer().backup(adapterId, static_cast<int>(if_nametoindex(adapterId.toLocal8Bit().constData())));
}

bool LinuxNetworkAdapters::restoreNameServers(const QString &adapterId, const QStringList &servers,
                                              const QString &backup)
{
    const int index = static_cast<int>(if_nametoindex(adapterId.toLocal8Bit().constData()));
    // Refused only when the adapter is gone, there are servers to set and there is no backup. A
    // backup alone is enough to go on to the writer with index 0.
    if (index == 0 && !servers.isEmpty() && backup.isEmpty()) {
        qCDebug(lcAdapters) << "no adapter" << adapterId;
        return false;
    }
    return writer().restore(adapterId, index, servers, backup);
}

void LinuxNetworkAdapters::removeLeftovers()
{
    // Uses a temporary file writer instead of writer(), so cleaning up does not force the choice
    // of a writer.
    ResolvConfFileDnsWriter().removeLeftovers();
}
