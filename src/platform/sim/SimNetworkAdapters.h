#pragma once

#include "platform/NetworkAdapters.h"

// In-memory adapters, each with its fixed and its network-given name servers. Starts with one
// wired adapter "eth0" behind 192.168.1.1 whose servers came from the network.
class SimNetworkAdapters : public NetworkAdapters
{
public:
    SimNetworkAdapters();
    QList<AdapterInfo> adapters() override;
    bool setNameServers(const QString &adapterId, const QStringList &servers) override;
    bool setTunnelNameServers(const QString &adapterId, const QStringList &servers) override;
    QString dnsWriterName() const override { return m_perLink ? QStringLiteral("resolved") : QStringLiteral("sim"); }

    // Control for tests and the demo.
    void setAdapters(const QList<AdapterInfo> &adapters);
    void setWritesRefused(bool refused);
    // As systemd-resolved: each link asks its own servers, and the tunnel's link takes every
    // look-up (its write is recorded with " ~.").
    void setPerLinkDns(bool perLink) { m_perLink = perLink; }
    // Every accepted write, as "adapter=server,server".
    QStringList writes() const { return m_writes; }

private:
    QList<AdapterInfo> m_adapters;
    QStringList m_writes;
    bool m_refuseWrites = false;
    bool m_perLink = false;
};
