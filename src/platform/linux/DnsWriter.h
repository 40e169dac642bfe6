#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// One way of setting the name servers of the system: systemd-resolved, resolvconf, or the
// resolv.conf file itself. The adapters backend asks the chosen one.
class DnsWriter
{
public:
    virtual ~DnsWriter() = default;
    virtual QString name() const = 0;
    // Servers this adapter has as a fixed list, and servers it has from the network.
    virtual QStringList fixedServers(const QString &interfaceName, int interfaceIndex) = 0;
    virtual QStringList networkServers(const QString &interfaceName, int interfaceIndex) = 0;
    // An empty list removes the fixed list again.
    virtual bool setServers(const QString &interfaceName, int interfaceIndex, const QStringList &servers) = 0;
    // The tunnel's servers (see NetworkAdapters::setTunnelNameServers).
    virtual bool setTunnelServers(const QString &interfaceName, int interfaceIndex, const QStringList &servers)
    {
        return setServers(interfaceName, interfaceIndex, servers);
    }
    // See NetworkAdapters::nameServerBackup and restoreNameServers.
    virtual QString backup(const QString &interfaceName, int interfaceIndex)
    {
        Q_UNUSED(interfaceName);
        Q_UNUSED(interfaceIndex);
        return {};
    }
    virtual bool restore(const QString &interfaceName, int interfaceIndex, const QStringList &servers,
                         const QString &backup)
    {
        Q_UNUSED(backup);
        return setServers(interfaceName, interfaceIndex, servers);
    }
};

// The writer for this machine: KELVO_DNS_WRITER (resolved, resolvconf or file) when set, else
// systemd-resolved when it runs and manages /etc/resolv.conf, else resolvconf when installed,
// else the resolv.conf file.
std::unique_ptr<DnsWriter> chooseDnsWriter();

// Name-server addresses (IPv4) of resolv.conf text.
QStringList nameServersOfResolvConf(const QString &text);
