#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One network adapter as the DNS and route logic sees it.
struct AdapterInfo {
    QString id;   // stable identifier (interface name on Linux)
    QString name; // shown name
    int interfaceIndex = 0;
    QStringList addresses;       // dotted IPv4
    QStringList gateways;        // dotted IPv4, default gateways through this adapter
    QStringList nameServers;     // fixed list ("NameServer"); empty when none is set
    QStringList dhcpNameServers; // servers that came from the network ("DhcpNameServer")
    bool operator==(const AdapterInfo &) const = default;
};

class NetworkAdapters
{
public:
    virtual ~NetworkAdapters() = default;
    // Adapters in the system's order (loopback left out).
    virtual QList<AdapterInfo> adapters() = 0;
    // Sets the fixed name-server list of an adapter; an empty list removes the fixed list so the
    // servers from the network apply again.
    virtual bool setNameServers(const QString &adapterId, const QStringList &servers) = 0;
    // The same for the tunnel's adapter. Where the system asks each link its own servers
    // (systemd-resolved), the tunnel's link also takes every name (routing domain "~.") and is a
    // default route for look-ups, so the local network's servers are no longer asked.
    virtual bool setTunnelNameServers(const QString &adapterId, const QStringList &servers)
    {
        return setNameServers(adapterId, servers);
    }
    // Taken before the first change of an adapter's name servers: what restoreNameServers needs
    // beyond the fixed list to put back exactly what was there, even after a write cut off
    // half-way (a rewritten resolv.conf: the file). Empty where the fixed list says it all.
    virtual QString nameServerBackup(const QString &adapterId)
    {
        Q_UNUSED(adapterId);
        return {};
    }
    // Puts back the fixed list servers, or with a backup what it holds. True only when done.
    virtual bool restoreNameServers(const QString &adapterId, const QStringList &servers, const QString &backup)
    {
        Q_UNUSED(backup);
        return setNameServers(adapterId, servers);
    }
    // Removes temporary files that a killed write of name servers left.
    virtual void removeLeftovers() {}
    // Which mechanism writes the name servers ("resolved", "resolvconf", "file", "sim").
    virtual QString dnsWriterName() const = 0;
};
