// The session's handlers that change routes and name servers. Each change is written to the
// helper's journal before it is made and taken out after it is undone.
#include "core/Ipv4.h"
#include "netd/NetdArguments.h"
#include "netd/NetdChecks.h"
#include "netd/NetdSession.h"
#include "platform/helper/HelperProtocol.h"

#include <algorithm>
#include <net/if.h>

using namespace HelperProtocol;
using namespace NetdArguments;

namespace {

// The result holds a row only when the refusal text is empty, so callers need to test just the
// optional. The field checks run on a parsed row only, and their answer overwrites whatever the
// refusal held before.
std::optional<RouteRow> routeArgument(const QJsonObject &args, QString *refusal)
{
    const auto row = routeFromJson(args.value(QLatin1String("row")));
    if (!row) {
        *refusal = QStringLiteral("the route is malformed");
        return {};
    }
    *refusal = NetdChecks::routeFields(*row);
    if (!refusal->isEmpty())
        return {};
    return row;
}

} // namespace

bool NetdSession::throughOwnTunnel(const RouteRow &row) const
{
    for (const DialHandle handle : m_dials) {
        if (m_backends.dialer.status(handle).state != DialState::Connected)
            continue;
        const DialProjection tunnel = m_backends.dialer.projection(handle);
        // if_nametoindex gives 0 when the interface does not exist. Without the test for 0 below,
        // a row with interface index 0 would match a tunnel that has just vanished.
        const uint index = if_nametoindex(tunnel.interfaceName.toLocal8Bit().constData());
        if (index != 0 && row.interfaceIndex == int(index) &&
            (row.nextHop == QLatin1String("0.0.0.0") || row.nextHop == tunnel.remoteAddress))
            return true;
    }
    return false;
}

bool NetdSession::isOwnTunnel(const QString &adapter) const
{
    return std::any_of(m_dials.cbegin(), m_dials.cend(), [&](DialHandle handle) {
        return m_backends.dialer.status(handle).state == DialState::Connected &&
               m_backends.dialer.projection(handle).interfaceName == adapter;
    });
}

// An empty string means the route may be added. The tests go from the row's shape over the
// client's limit to the destination, and a host route passes through either of two gateways: the
// own tunnel or the system's default route.
QString NetdSession::routeRefusal(const RouteRow &row) const
{
    if (!row.source.isEmpty() || row.onLink)
        return QStringLiteral("a route of ours chooses no source address and takes its gateway as the kernel knows it");
    // A route the session already holds is exempt from the limit: with kMostRoutes held, adding
    // one of them again passes and a new one is refused.
    const bool known =
        std::any_of(m_routes.cbegin(), m_routes.cend(), [&](const RouteRow &r) { return r.sameRoute(row); });
    if (!known && m_routes.size() >= kMostRoutes)
        return QStringLiteral("a client has at most %1 routes of ours").arg(kMostRoutes);
    if (NetdChecks::isDefault(row)) {
        return throughOwnTunnel(row)
                   ? QString()
                   : QStringLiteral("a default route of ours goes only through the tunnel of this client's dial");
    }
    if (!NetdChecks::isHost(row))
        return QStringLiteral("a route of ours goes to a single host or is the default route");
    if (throughOwnTunnel(row))
        return {};
    // The gateway the system's default route leads to: in the table, or taken away for the block.
    QList<RouteRow> defaults = m_backends.journal.deletedRoutes();
    // Default routes marked as ours are skipped, otherwise one added earlier through this session
    // could vouch for a gateway the system itself never used.
    for (const RouteRow &present : m_backends.routes.routes()) {
        if (NetdChecks::isDefault(present) && !present.ours)
            defaults << present;
    }
    for (const RouteRow &d : std::as_const(defaults)) {
        if (d.type == kUnicastRoute && d.nextHop != QLatin1String("0.0.0.0") && d.nextHop == row.nextHop &&
            d.interfaceIndex == row.interfaceIndex)
            return {};
    }
    return QStringLiteral("a host route of ours goes through the default route's gateway or this client's tunnel");
}

// A refusal leaves a null value and a text, while an attempt that the system turned down gives
// false with an empty refusal. Routes of ours are recorded, added and then listed in m_routes; any
// other row can only match one in the journal's deleted routes.
QJsonValue NetdSession::addRoute(const QJsonObject &args, QString *refusal)
{
    const auto row = routeArgument(args, refusal);
    if (!row)
        return {};
    NetworkJournal &journal = m_backends.journal;
    if (row->ours) {
        *refusal = routeRefusal(*row);
        if (!refusal->isEmpty())
            return {};
        // Remembers whether the record is older than this call, which decides below whether a
        // failed add may take it out again.
        const bool known = journal.addedRoutes().contains(*row);
        if (!known && !journal.recordAddedRoute(*row)) {
            *refusal = QStringLiteral("the journal cannot be written");
            return {};
        }
        const bool added = m_backends.routes.addRoute(*row);
        // Only a record made by this call is withdrawn. An older one may stand for a route that an
        // earlier call did add, and must stay so that the route can still be undone.
        if (!added && !known)
            journal.forgetAddedRoute(*row);
        if (added && !m_routes.contains(*row))
            m_routes << *row;
        return added;
    }
    // Only the put-back of a row this helper took away, exactly as it was.
    for (const RouteRow &deleted : journal.deletedRoutes()) {
        if (!deleted.sameRoute(*row))
            continue;
        // The journal's row goes back, not the client's: sameRoute only picks the record. If the
        // put-back fails the record stays, so a later request can try again.
        const bool back = putRouteBack(m_backends.routes, deleted);
        if (back)
            journal.forgetDeletedRoute(deleted);
        return back;
    }
    *refusal = QStringLiteral("only routes of ours may be added, and routes this helper took away put back");
    return {};
}

QJsonValue NetdSession::deleteRoute(const QJsonObject &args, QString *refusal)
{
    const auto row = routeArgument(args, refusal);
    if (!row)
        return {};
    // The iterator is used again after the table has been searched, so m_routes must not change in
    // between.
    const auto own =
        std::find_if(m_routes.begin(), m_routes.end(), [&](const RouteRow &r) { return r.sameRoute(*row); });
    // A route of ours that another session added is not in m_routes and is refused here.
    if (row->ours && own == m_routes.end()) {
        *refusal = QStringLiteral("no such route of this client");
        return {};
    }
    if (!row->ours && !NetdChecks::isDefault(*row)) {
        *refusal = QStringLiteral("only routes of ours and default routes may be deleted");
        return {};
    }
    NetworkJournal &journal = m_backends.journal;
    for (const RouteRow &present : m_backends.routes.routes()) {
        // The ours mark must agree as well, so that a request for a system default route cannot
        // hit a route of ours to the same destination, or the other way round.
        if (present.ours != row->ours || !present.sameRoute(*row))
            continue;
        if (present.ours) {
            const bool deleted = m_backends.routes.deleteRoute(present);
            if (deleted) {
                // Here own points at an element, because a request for a route of ours without a
                // match in m_routes was refused above.
                m_routes.erase(own);
                // Records are compared with sameRoute and each is forgotten by its own row, since
                // the row read from the table need not equal the recorded one in every field.
                for (const RouteRow &recorded : journal.addedRoutes()) {
                    if (recorded.sameRoute(present))
                        journal.forgetAddedRoute(recorded);
                }
            }
            return deleted;
        }
        // The block takes away only unicast default routes (an unreachable or blackhole one sends
        // nothing to the local network), recorded first exactly as the kernel has them.
        if (present.type != kUnicastRoute) {
            *refusal = QStringLiteral("only unicast default routes are taken away");
            return {};
        }
        if (!journal.recordDeletedRoute(present)) {
            *refusal = QStringLiteral("the journal cannot be written");
            return {};
        }
        const bool deleted = m_backends.routes.deleteRoute(present);
        // The route is still in the table, so its record must go: addRoute would otherwise accept
        // a put-back of a route that was never taken away.
        if (!deleted)
            journal.forgetDeletedRoute(present);
        return deleted;
    }
    // No such route in the table (any more): nothing to do.
    if (own != m_routes.end())
        m_routes.erase(own);
    return false;
}

QJsonValue NetdSession::setNameServers(const QJsonObject &args, QString *refusal)
{
    return writeNameServers(args, false, refusal);
}

QJsonValue NetdSession::setTunnelNameServers(const QJsonObject &args, QString *refusal)
{
    const QString adapter = adapterName(args, refusal);
    // The tunnel test runs only on a name that parsed, which keeps the first refusal text from
    // being overwritten.
    if (refusal->isEmpty() && !isOwnTunnel(adapter))
        *refusal = QStringLiteral("%1 is not the tunnel of a dial of ours").arg(adapter);
    if (!refusal->isEmpty())
        return {};
    return writeNameServers(args, true, refusal);
}

// Checks the arguments, then takes one of two ways: a list equal to the recorded one is restored,
// any other is written after the adapter's present state is in the journal.
QJsonValue NetdSession::writeNameServers(const QJsonObject &args, bool tunnel, QString *refusal)
{
    const QString adapter = adapterName(args, refusal);
    if (!refusal->isEmpty())
        return {};
    const auto servers = strings(args.value(QLatin1String("servers")));
    if (!servers) {
        *refusal = QStringLiteral("\"servers\" must be a list of addresses");
        return {};
    }
    *refusal = NetdChecks::nameServers(*servers);
    if (!refusal->isEmpty())
        return {};
    NetworkJournal &journal = m_backends.journal;
    // Setting the list the journal recorded is the put-back: done exactly, from the record.
    for (const JournalDnsEntry &entry : journal.dnsEntries()) {
        if (entry.adapter == adapter && entry.previous == *servers)
            return restoreNameServers(args, refusal);
    }
    if (!journal.hasDns(adapter)) {
        bool found = false;
        QStringList previous;
        for (const AdapterInfo &a : m_backends.adapters.adapters()) {
            if (a.id == adapter) {
                found = true;
                previous = a.nameServers;
            }
        }
        if (!found) {
            *refusal = QStringLiteral("there is no adapter %1").arg(adapter);
            return {};
        }
        if (!journal.recordDns(adapter, previous, m_backends.adapters.nameServerBackup(adapter))) {
            *refusal = QStringLiteral("the journal cannot be written");
            return {};
        }
    }
    return tunnel ? m_backends.adapters.setTunnelNameServers(adapter, *servers)
                  : m_backends.adapters.setNameServers(adapter, *servers);
}

QJsonValue NetdSession::restoreNameServers(const QJsonObject &args, QString *refusal)
{
    const QString adapter = adapterName(args, refusal);
    if (!refusal->isEmpty())
        return {};
    // Only what the journal recorded goes back; without a record nothing of ours is left there.
    for (const JournalDnsEntry &entry : m_backends.journal.dnsEntries()) {
        if (entry.adapter != adapter)
            continue;
        const bool restored = m_backends.adapters.restoreNameServers(adapter, entry.previous, entry.backup);
        // The record is dropped only after a successful restore, so a failed one can be repeated
        // with the same previous list and backup.
        if (restored)
            m_backends.journal.forgetDns(adapter);
        return restored;
    }
    return true;
}

// --- The firewall table -------------------------------------------------------------------------

QString NetdSession::ownTunnel() const
{
    // The first connected dial in m_dials wins; with none the name is empty, which stands for no
    // tunnel.
    for (const DialHandle handle : m_dials) {
        if (m_backends.dialer.status(handle).state == DialState::Connected)
            return m_backends.dialer.projection(handle).interfaceName;
    }
    return {};
}

// Servers given as host names are left out, as FirewallRules::render refuses a whole policy over
// one host that is not an IPv4 address.
QStringList NetdSession::ownServers() const
{
    QStringList servers;
    for (const QString &entry : m_entries) {
        const QString server = m_backends.dialer.entryServer(entry);
        if (Ipv4::parse(server))
            servers << server;
    }
    return servers;
}

QJsonValue NetdSession::applyFirewall(const QJsonObject &args, QString *refusal)
{
    LeakProtection::Choices choices;
    choices.ipv6block = flag(args, "ipv6block", refusal);
    choices.killswitch = flag(args, "killswitch", refusal);
    // The sense is turned round: "lan" true gives stoplocalcheck false.
    choices.stoplocalcheck = !flag(args, "lan", refusal);
    // The client says whether its tunnel is up; which interface that is, the helper knows. A
    // client that thinks a tunnel up that is not gets the table of no tunnel: nothing opens.
    const bool tunnelUp = flag(args, "tunnel", refusal);
    const auto hosts = strings(args.value(QLatin1String("hosts")));
    if (refusal->isEmpty() && !hosts)
        *refusal = QStringLiteral("\"hosts\" must be a list of addresses");
    // An empty refusal at this point also proves that hosts holds a list, so dereferencing it is
    // valid.
    if (refusal->isEmpty())
        *refusal = NetdChecks::allowedHosts(*hosts, kMostAllowedHosts);
    if (!refusal->isEmpty())
        return {};
    const QString tunnel = tunnelUp ? ownTunnel() : QString();
    // The journal names the table before it is made (the replay removes it after a crash).
    if (!m_protection.engageWith(choices, *hosts + ownServers(), tunnel)) {
        *refusal = m_protection.problem();
        return {};
    }
    // The client learns which interface was used; the name is empty when it reported a tunnel but
    // no dial is connected.
    return QJsonObject{{QStringLiteral("tunnel"), tunnel}};
}

QJsonValue NetdSession::removeFirewall(const QJsonObject &, QString *refusal)
{
    // Read before the release, so that the choice below rests on what the session held when the
    // request came.
    const bool made = m_protection.engaged();
    if (!m_protection.release()) {
        *refusal = m_protection.problem();
        return {};
    }
    if (made)
        return true;
    // A table this session did not make (one a crashed client's predecessor left and the replay
    // could not remove) goes too: the client asks to be put back.
    if (!m_backends.firewall.remove()) {
        *refusal = m_backends.firewall.lastError();
        return {};
    }
    // Reached only once the table is gone; after a failed removal the journal still names it.
    m_backends.journal.forget(LeakProtection::kJournalKind, LeakProtection::journalEntry());
    return true;
}
