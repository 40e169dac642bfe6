/*
 * Sends chosen hosts through the local gateway while a tunnel is dialled and, on request, takes
 * the system's default routes away, then undoes both. prepareBeforeDial makes the changes,
 * connectionEnded drops the server and DNS routes, and shutdown undoes what remains, with one flag
 * per step so that repeated calls do not repeat the work. The gateway and interface found by
 * adddirectroute or blocklocal stay in members that the later host routes use, so one of these has
 * to run first. m_added and m_blocked hold what is in effect, and the journal, if given, is
 * written ahead of each route change so that NetworkRecovery can undo it after a crash.
 */
#include "netconfig/RouteManager.h"

#include "core/Helpers.h"
#include "netconfig/NetconfigLog.h"
#include "netconfig/NetworkJournal.h"
#include "core/Ipv4.h"
#include "platform/RouteTable.h"

namespace {

const QString kAny = QStringLiteral("0.0.0.0");
const QString kHost = QStringLiteral("255.255.255.255");

bool isDefault(const RouteRow &row)
{
    return removespaces(row.destination) == kAny;
}

} // namespace

// The journal may be null: each use checks for it, and routes are then changed without a record
// for recovery.
RouteManager::RouteManager(RouteTable &table, NetworkJournal *journal)
    : m_table(table)
    , m_journal(journal)
{
}

void RouteManager::prepareBeforeDial(const QString &directip, bool stoplocalcheck, const QString &localdns,
                                     const std::function<QString()> &resolveServer)
{
    // The flag is set only on success, so a missing gateway, an empty route table or a failed
    // journal write is tried again at the next dial.
    if (!m_directrouteset && adddirectroute(directip))
        m_directrouteset = true;
    if (stoplocalcheck) {
        if (!m_localblocked) {
            // The block comes before the DNS and server routes because it refreshes the gateway
            // and interface they are built from.
            blocklocal();
            m_localblocked = true;
        }
        if (!m_dnsroutesset) {
            adddnsroutes(localdns);
            m_dnsroutesset = true;
        }
        if (!m_serverrouteset) {
            // The server is resolved after the DNS routes are in, since a lookup made with the
            // default routes gone may need them to reach the name servers.
            addserverroute(resolveServer ? resolveServer() : QString());
            m_serverrouteset = true;
        }
    } else {
        // The default routes return before the host routes go, so the hosts behind those keep a
        // way out during the change.
        if (m_localblocked) {
            unblocklocal();
            m_localblocked = false;
        }
        if (m_dnsroutesset) {
            deletednsroutes();
            m_dnsroutesset = false;
        }
        if (m_serverrouteset) {
            deleteserverroute();
            m_serverrouteset = false;
        }
    }
}

// Leaves the block and the direct route in place. The next prepareBeforeDial that still wants the
// block finds m_localblocked set, keeps the stored gateway, and only resolves the server and adds
// the DNS and server routes anew.
void RouteManager::connectionEnded()
{
    if (m_serverrouteset) {
        deleteserverroute();
        m_serverrouteset = false;
    }
    if (m_dnsroutesset) {
        deletednsroutes();
        m_dnsroutesset = false;
    }
}

void RouteManager::shutdown()
{
    if (m_directrouteset) {
        deletedirectroute();
        m_directrouteset = false;
    }
    // Our host routes go before the default routes come back, the same order the journal replay
    // uses.
    connectionEnded();
    if (m_localblocked) {
        unblocklocal();
        m_localblocked = false;
    }
}

QString RouteManager::findlocalgateway()
{
    // The gateway is the next hop of the first row, so the answer rests on the order in which
    // routes() lists the table. An empty table gives an empty string, which adddirectroute reports
    // as failure.
    const QList<RouteRow> rows = m_table.routes();
    return rows.isEmpty() ? QString() : removespaces(rows.first().nextHop);
}

quint32 RouteManager::gatewayinterface(const QString &gateway)
{
    if (gateway.isEmpty())
        return kNoInterface;
    for (const NeighbourRow &n : m_table.neighbours()) {
        if (removespaces(n.address) == gateway)
            return static_cast<quint32>(n.interfaceIndex);
    }
    // The neighbour table forgets a gateway that has been quiet for a while; the route through it
    // still names its interface.
    for (const RouteRow &r : m_table.routes()) {
        if (removespaces(r.nextHop) == gateway && r.interfaceIndex > 0)
            return static_cast<quint32>(r.interfaceIndex);
    }
    return kNoInterface;
}

bool RouteManager::isUnicastHost(const QString &address)
{
    // Text that does not parse as an address gives false, so a host name never becomes a route.
    const auto value = Ipv4::parse(address);
    return value && Ipv4::isUnicastHost(*value);
}

bool RouteManager::addroutelist(const Tmyrouterlist &list, quint32 interfaceIndex)
{
    const QList<RouteRow> rows = m_table.routes();
    if (rows.isEmpty()) {
        qCDebug(lcNetconfig) << "route table unreadable or empty; nothing added";
        return false;
    }
    // An empty first destination means there is nothing to add and counts as success, as when no
    // server address was resolved.
    if (list.isEmpty() || list.first().destination.isEmpty())
        return true;
    bool noError = true;
    for (const Tmyrouter &entry : list) {
        if (entry.destination.isEmpty())
            continue;
        // A skipped entry does not make the result false; only an empty table or a failed journal
        // write does.
        if (!isUnicastHost(entry.destination)) {
            qCDebug(lcNetconfig) << entry.destination << "is not a single host; no route made";
            continue;
        }
        RouteRow row = rows.first(); // the template; its metric stays
        row.destination = entry.destination;
        row.mask = entry.mask;
        row.nextHop = entry.gateway.isEmpty() ? kAny : entry.gateway;
        row.interfaceIndex = static_cast<int>(interfaceIndex);
        row.type = 1;
        // This mark is what deleteroutelist and the journal replay look for before they remove a
        // route; without it the route would stay behind.
        row.ours = true;
        row.protocol = kOwnRouteProtocol;
        // The source and on-link values belong to the route copied as template and do not apply to
        // the new one.
        row.source.clear();
        row.onLink = false;
        if (m_journal && !m_journal->recordAddedRoute(row)) {
            qCDebug(lcNetconfig) << "journal not written; route to" << row.destination << "not added";
            noError = false;
            continue;
        }
        if (m_table.addRoute(row)) {
            if (!m_added.contains(row))
                m_added << row;
            continue;
        }
        // A route the system refuses is skipped, like one that is not a single host.
        qCDebug(lcNetconfig) << "route to" << row.destination << row.mask << "via" << row.nextHop << "refused";
        // Nothing made, nothing to undo (unless the same route of ours came from another list).
        if (m_journal && !m_added.contains(row))
            m_journal->forgetAddedRoute(row);
    }
    return noError;
}

void RouteManager::deleteroutelist(const Tmyrouterlist &list)
{
    QList<RouteRow> targets;
    for (const RouteRow &row : std::as_const(m_added)) {
        for (const Tmyrouter &entry : list) {
            const QString gateway = entry.gateway.isEmpty() ? kAny : entry.gateway;
            if (!entry.destination.isEmpty() && row.destination == entry.destination && row.mask == entry.mask &&
                row.nextHop == gateway) {
                targets << row;
                break;
            }
        }
    }
    if (targets.isEmpty())
        return;
    const QList<RouteRow> table = m_table.routes();
    for (const RouteRow &target : std::as_const(targets)) {
        for (const RouteRow &present : table) {
            // Works on the row read from the table, not the remembered one, and only if it is
            // marked ours, so a foreign route to the same host is left alone.
            if (present.ours && present.sameRoute(target) && !m_table.deleteRoute(present))
                qCDebug(lcNetconfig) << "deleting the route to" << target.destination << "via" << target.nextHop
                                     << "failed";
        }
    }
    // Forget only what is really gone; an unreadable table says nothing.
    const QList<RouteRow> after = m_table.routes();
    if (after.isEmpty())
        return;
    for (const RouteRow &target : std::as_const(targets)) {
        bool left = false;
        for (const RouteRow &present : after)
            left = left || (present.ours && present.sameRoute(target));
        if (left)
            continue;
        m_added.removeAll(target);
        if (m_journal)
            m_journal->forgetAddedRoute(target);
    }
}

bool RouteManager::adddirectroute(const QString &directip)
{
    m_routerlist2.clear();
    // While the block holds, the table has no default route to find: the gateway the block
    // recorded is the local one, and it stays the one the host routes go through.
    if (!m_localblocked) {
        m_routergwdef = findlocalgateway();
        m_ifindexdef = gatewayinterface(m_routergwdef);
    }
    // The list keeps the gateway used now, so deletedirectroute still finds the route after
    // m_routergwdef has changed.
    m_routerlist2 << Tmyrouter{directip, kHost, m_routergwdef};
    if (m_routergwdef.isEmpty())
        return false;
    return addroutelist(m_routerlist2, m_ifindexdef);
}

void RouteManager::deletedirectroute()
{
    deleteroutelist(m_routerlist2);
}

void RouteManager::blocklocal()
{
    // Has to be read before the loop below, which may delete the very row the gateway comes from.
    const QString gateway = findlocalgateway();
    m_routergwdef = gateway;
    m_ifindexdef = gatewayinterface(gateway);
    // Every default route of the system goes, whatever its gateway; each is recorded first, so a
    // crash cannot lose it, and remembered as it was, so the undo puts back exactly it.
    for (const RouteRow &row : m_table.routes()) {
        // An unreachable, blackhole or prohibit default route leads nowhere local: it stays.
        if (!isDefault(row) || row.ours || row.type != kUnicastRoute)
            continue;
        // A route that cannot be recorded is not deleted, as nothing could bring it back after a
        // crash.
        if (m_journal && !m_journal->recordDeletedRoute(row)) {
            qCDebug(lcNetconfig) << "journal not written; default route via" << row.nextHop << "kept";
            continue;
        }
        if (m_table.deleteRoute(row)) {
            if (!m_blocked.contains(row))
                m_blocked << row;
            continue;
        }
        qCDebug(lcNetconfig) << "deleting the default route via" << row.nextHop << "failed";
        // The route is still in the table, so its record goes; a replay has nothing to put back.
        if (m_journal)
            m_journal->forgetDeletedRoute(row);
    }
}

void RouteManager::unblocklocal()
{
    // m_blocked and the journal keep their entries here, so the routes can still be restored from
    // either.
    if (m_table.routes().isEmpty()) {
        qCDebug(lcNetconfig) << "route table unreadable; the default routes stay out";
        return;
    }
    // Loops over a copy because removeAll changes m_blocked on the way.
    for (const RouteRow &row : QList<RouteRow>(m_blocked)) {
        if (!putRouteBack(m_table, row)) {
            // Stays recorded for the next start to put back.
            qCDebug(lcNetconfig) << "the default route via" << row.nextHop << "did not come back";
            continue;
        }
        m_blocked.removeAll(row);
        if (m_journal)
            m_journal->forgetDeletedRoute(row);
    }
}

void RouteManager::addserverroute(const QString &address)
{
    m_routerlistip.clear();
    m_routerlistip << Tmyrouter{address, kHost, m_routergwdef};
    addroutelist(m_routerlistip, m_ifindexdef);
}

void RouteManager::deleteserverroute()
{
    deleteroutelist(m_routerlistip);
}

void RouteManager::adddnsroutes(const QString &list)
{
    if (!list.isEmpty()) {
        const QStringList parts = list.split(QLatin1Char(','));
        m_localdns1 = removespaces(parts.value(0));
        m_localdns2 = removespaces(parts.value(1));
    }
    m_routerlistdns.clear();
    m_routerlistdns << Tmyrouter{m_localdns1, kHost, m_routergwdef} << Tmyrouter{m_localdns2, kHost, m_routergwdef};
    addroutelist(m_routerlistdns, m_ifindexdef);
}

void RouteManager::deletednsroutes()
{
    deleteroutelist(m_routerlistdns);
}
