/*
 * Keeps the adapter list in memory and logs each accepted name server write as text. Tunnel writes
 * go through the ordinary write first and then only mark its log line.
 */
#include "platform/sim/SimNetworkAdapters.h"

SimNetworkAdapters::SimNetworkAdapters()
{
    AdapterInfo eth;
    eth.id = QStringLiteral("eth0");
    eth.name = QStringLiteral("Wired connection");
    eth.interfaceIndex = 2;
    eth.addresses = {QStringLiteral("192.168.1.23")};
    eth.gateways = {QStringLiteral("192.168.1.1")};
    eth.dhcpNameServers = {QStringLiteral("192.168.1.1"), QStringLiteral("223.5.5.5")};
    m_adapters = {eth};
}

QList<AdapterInfo> SimNetworkAdapters::adapters()
{
    return m_adapters;
}

bool SimNetworkAdapters::setNameServers(const QString &adapterId, const QStringList &servers)
{
    // Refused writes and unknown adapters leave both the adapters and the log unchanged.
    if (m_refuseWrites)
        return false;
    for (AdapterInfo &a : m_adapters) {
        if (a.id == adapterId) {
            a.nameServers = servers;
            m_writes << adapterId + QLatin1Char('=') + servers.join(QLatin1Char(','));
            return true;
        }
    }
    return false;
}

bool SimNetworkAdapters::setTunnelNameServers(const QString &adapterId, const QStringList &servers)
{
    if (!setNameServers(adapterId, servers))
        return false;
    if (m_perLink && !servers.isEmpty())
        m_writes.last() += QStringLiteral(" ~.");
    return true;
}

void SimNetworkAdapters::setAdapters(const QList<AdapterInfo> &adapters)
{
    m_adapters = adapters;
}

void SimNetworkAdapters::setWritesRefused(bool refused)
{
    m_refuseWrites = refused;
}
