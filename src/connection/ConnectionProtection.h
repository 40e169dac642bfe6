#pragma once

#include "connection/ConnectionSettings.h"

#include <QString>
#include <QStringList>

#include <functional>

class AppContext;
class NetworkConfig;

// The leak protection around the connection the user wants: engaged as a connect starts with the
// settings' choices and the hosts that must stay reachable outside the tunnel (the service's
// hosts, the direct address, the name servers the block keeps, the catalogue's VPN servers),
// opened for each tunnel, and kept or lifted once no tunnel is up. What the user is told about it
// is the connection engine's.
class ConnectionProtection
{
public:
    ConnectionProtection(AppContext &app, NetworkConfig &network);

    // The VPN servers of the account's catalogue (numeric IPv4 addresses).
    void setCatalogueServers(std::function<QStringList()> servers) { m_catalogueServers = std::move(servers); }

    enum class Engaged {
        AsAsked,          // all that was asked for is in force (or nothing was asked for)
        Ipv6Unprotected,  // IPv6 protection alone could not be made: the connect goes on
        KillSwitchMissing // the kill switch could not be made: nothing of it stays
    };
    // *why tells what could not be made.
    Engaged engage(const ConnectionSettings &settings, QString *why);
    // The line's server, once it is known: let through while the kill switch holds.
    void allowServer(const QString &server);
    // The tunnel is up on interfaceName.
    void tunnelUp(const QString &interfaceName);
    // No tunnel is up: the protection stays closed when another tunnel is to come (comesBack),
    // otherwise it goes. True when the kill switch now blocks everything but the allowed hosts.
    bool noTunnel(bool comesBack);

private:
    QStringList hostsToKeep() const;

    AppContext &m_app;
    NetworkConfig &m_network;
    std::function<QStringList()> m_catalogueServers;
};
