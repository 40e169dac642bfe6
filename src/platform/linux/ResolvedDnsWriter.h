#pragma once

#include "platform/linux/DnsWriter.h"

// systemd-resolved over the system bus (through the bus module): the link's DNS servers are its
// fixed list (whoever set them), SetLinkDNS writes them and RevertLink drops them (with every
// other setting of ours on the link: its domains and default-route flag).
class ResolvedDnsWriter : public DnsWriter
{
public:
    // True when resolved owns its name on the system bus.
    static bool isRunning();
    QString name() const override { return QStringLiteral("resolved"); }
    QStringList fixedServers(const QString &interfaceName, int interfaceIndex) override;
    QStringList networkServers(const QString &interfaceName, int interfaceIndex) override;
    bool setServers(const QString &interfaceName, int interfaceIndex, const QStringList &servers) override;
    // The servers, then the routing domain "~." and the default-route flag on the link: resolved
    // sends every look-up to this link's servers and no longer asks the other links'.
    bool setTunnelServers(const QString &interfaceName, int interfaceIndex, const QStringList &servers) override;
};
