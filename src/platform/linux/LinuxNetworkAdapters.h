#pragma once

#include "platform/NetworkAdapters.h"
#include "platform/linux/DnsWriter.h"

#include <memory>

// Adapters from netlink (links, their IPv4 addresses, default routes through them); their name
// servers through the chosen DnsWriter.
class LinuxNetworkAdapters : public NetworkAdapters
{
public:
    // A null writer is chosen with chooseDnsWriter() on first use.
    explicit LinuxNetworkAdapters(std::unique_ptr<DnsWriter> writer = {});
    QList<AdapterInfo> adapters() override;
    bool setNameServers(const QString &adapterId, const QStringList &servers) override;
    bool setTunnelNameServers(const QString &adapterId, const QStringList &servers) override;
    QString dnsWriterName() const override;
    QString nameServerBackup(const QString &adapterId) override;
    bool restoreNameServers(const QString &adapterId, const QStringList &servers, const QString &backup) override;
    // Leftovers next to /etc/resolv.conf, whichever writer this run uses.
    void removeLeftovers() override;

private:
    DnsWriter &writer() const;
    mutable std::unique_ptr<DnsWriter> m_writer;
};
