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
    // Which mechanism writes the name servers ("resolved", "resolvconf", "file", "sim").
    virtual QString dnsWriterName() const = 0;
};
