/*
 * Puts the leak firewall around a connection and takes it away again, working on the
 * LeakProtection that NetworkConfig owns. A connect begins with engage, which also gathers the
 * hosts to keep reachable; allowServer and tunnelUp then add to that same protection, and noTunnel
 * closes or lifts it. No copy of the firewall's state is held here: each step asks the protection
 * itself. A failure in engage goes back to the caller, while failures in the later steps are
 * logged.
 */
#include "connection/ConnectionProtection.h"

#include "core/AppContext.h"
#include "core/Helpers.h"
#include "netconfig/NetworkConfig.h"
#include "service/ServiceProfile.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcConnection) // ConnectionEngine.cpp

ConnectionProtection::ConnectionProtection(AppContext &app, NetworkConfig &network)
    : m_app(app)
    , m_network(network)
{
}

ConnectionProtection::Engaged ConnectionProtection::engage(const ConnectionSettings &settings, QString *why)
{
    LeakProtection &protection = m_network.protection();
    const LeakProtection::Choices choices{settings.ipv6block, settings.killswitch, settings.stoplocalcheck};
    // Blocking the local network does not engage anything by itself. With both other choices off,
    // a protection still engaged from before goes on to be engaged anew with the present choices.
    if (!choices.ipv6block && !choices.killswitch && !protection.engaged())
        return Engaged::AsAsked;
    // Looked up before the table can refuse the look-ups.
    const QStringList hosts = choices.killswitch ? hostsToKeep() : QStringList();
    // The hosts are added only once the table has been made. The reason is copied out before
    // release() below, which works on the same object.
    if (protection.engage(choices) && protection.allowHosts(hosts))
        return Engaged::AsAsked;
    *why = protection.problem();
    if (!choices.killswitch)
        return Engaged::Ipv6Unprotected;
    // Nothing of the attempt stays (nor in the journal).
    protection.release();
    return Engaged::KillSwitchMissing;
}

QStringList ConnectionProtection::hostsToKeep() const
{
    const Session &s = m_app.session;
    const ServiceProfile &profile = m_app.profile();
    QStringList hosts;
    if (!s.directip.isEmpty())
        hosts << s.directip;
    for (QString name : {profile.discoveryHost, profile.fallbackHost, s.accounthost, s.backuphost, s.ipshowhost}) {
        // "host:port" and "http://host:port/path" alike name a host.
        name = name.section(QStringLiteral("://"), -1).section(QLatin1Char('/'), 0, 0).section(QLatin1Char(':'), 0, 0);
        QString address;
        if (!name.isEmpty() && resolvehost(name, address))
            hosts << address;
    }
    const RouteManager &routes = m_network.routes();
    hosts << routes.localdns1() << routes.localdns2();
    // Empty until setCatalogueServers has been called, and calling an empty std::function throws.
    if (m_catalogueServers) {
        // Room is kept for the service's hosts and the servers dialled (a host name's address is
        // let through as it is dialled).
        const QStringList servers = m_catalogueServers();
        const qsizetype room = LeakProtection::kMostHosts - 64;
        if (servers.size() > room)
            qCDebug(lcConnection) << "the kill switch lets through" << room << "of the catalogue's" << servers.size()
                                  << "servers";
        // The front of the list is kept, so the catalogue's order decides which servers stay when
        // there are too many.
        hosts << servers.mid(0, room);
    }
    return hosts;
}

void ConnectionProtection::allowServer(const QString &server)
{
    LeakProtection &protection = m_network.protection();
    // Tested first, so that no name is looked up while the kill switch is off.
    if (!protection.killSwitchOn())
        return;
    QString address;
    if (resolvehost(server, address) && !protection.allowHosts({address}))
        qCDebug(lcConnection) << "the firewall does not let the server through:" << protection.problem();
}

void ConnectionProtection::tunnelUp(const QString &interfaceName)
{
    LeakProtection &protection = m_network.protection();
    if (protection.engaged() && !protection.setTunnel(interfaceName))
        qCDebug(lcConnection) << "the firewall does not know the tunnel:" << protection.problem();
}

bool ConnectionProtection::noTunnel(bool comesBack)
{
    LeakProtection &protection = m_network.protection();
    if (!protection.engaged())
        return false;
    // An empty interface name takes the tunnel out but leaves the protection engaged for the next
    // one; release() ends it.
    const bool kept = comesBack ? protection.setTunnel(QString()) : protection.release();
    if (!kept)
        qCDebug(lcConnection) << "the firewall table is not as wanted:" << protection.problem();
    // Asked of the protection instead of worked out from comesBack, so the answer also holds when
    // the step above failed.
    return protection.blocking();
}
