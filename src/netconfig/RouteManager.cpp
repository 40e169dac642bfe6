#include "netconfig/RouteManager.h"

#include "core/Helpers.h"
#include "netconfig/NetconfigLog.h"
#include "netconfig/NetworkJournal.h"
#include "platform/RouteTable.h"

namespace {

const QString kAny = QStringLiteral("0.0.0.0");
const QString kHost = QStringLiteral("255.255.255.255");

bool isDefault(const RouteRow &row)
{
    return removespaces(row.destination) == kAny;
}

} // namespace

RouteManager::RouteManager(RouteTable &table, NetworkJournal *journal)
    : m_table(table)
    , m_journal(journal)
{
}

void RouteManager::prepareBeforeDial(const QString &directip, bool stoplocalcheck, const QString &localdns,
                                     const std::function<QString()> &resolveServer)
{
    if (!m_directrouteset && adddirectroute(directip))
        m_directrouteset = true;
    if (stoplocalcheck) {
        if (!m_localblocked) {
            blocklocal();
            m_localblocked = true;
        }
        if (!m_dnsroutesset) {
            adddnsroutes(localdns);
            m_dnsroutesset = true;
        }
        if (!m_serverrouteset) {
            addserverroute(resolveServer ? resolveServer() : QString());
            m_serverrouteset = true;
        }
    } else {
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
    connectionEnded();
    if (m_localblocked) {
        unblocklocal();
        m_localblocked = false;
    }
}

QString RouteManager::findlocalgateway()
{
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

bool RouteManager::addroutelist(const Tmyrouterlist &list, quint32 interfaceIndex, bool ours)
{
    const QList<RouteRow> rows = m_table.routes();
    if (rows.isEmpty()) {
        qCDebug(lcNetconfig) << "route table unreadable or empty; nothing added";
        return false;
    }
    if (list.isEmpty() || list.first().destination.isEmpty())
        return true;
    bool allAdded = true;
    for (const Tmyrouter &entry : list) {
        if (entry.destination.isEmpty())
            continue;
        RouteRow row = rows.first(); // the template
        row.destination = entry.destination;
        row.mask = entry.mask;
        row.nextHop = entry.gateway.isEmpty() ? kAny : entry.gateway;
        row.interfaceIndex = static_cast<int>(interfaceIndex);
        row.type = 1;
        row.ours = ours;
        row.protocol = ours ? kOwnRouteProtocol : kRestoredRouteProtocol;
        if (ours && m_journal && !m_journal->recordAddedRoute(row)) {
            qCDebug(lcNetconfig) << "journal not written; route to" << row.destination << "not added";
            allAdded = false;
            continue;
        }
        if (!m_table.addRoute(row)) {
            qCDebug(lcNetconfig) << "route to" << row.destination << row.mask << "via" << row.nextHop << "refused";
            allAdded = false;
        }
    }
    return allAdded;
}

void RouteManager::deleteroutelist(const Tmyrouterlist &list)
{
    const QList<RouteRow> rows = m_table.routes();
    for (const RouteRow &row : rows) {
        const QString destination = removespaces(row.destination);
        for (const Tmyrouter &entry : list) {
            if (entry.destination.isEmpty() || entry.destination != destination)
                continue;
            // A default route of the system is recorded before it goes, so a crash cannot lose it.
            if (isDefault(row) && !row.ours && m_journal && !m_journal->recordDeletedRoute(row)) {
                qCDebug(lcNetconfig) << "journal not written; default route via" << row.nextHop << "kept";
                break;
            }
            if (!m_table.deleteRoute(row))
                qCDebug(lcNetconfig) << "deleting the route to" << row.destination << "via" << row.nextHop << "failed";
            break;
        }
    }
    if (m_journal) {
        for (const Tmyrouter &entry : list) {
            if (!entry.destination.isEmpty())
                m_journal->forgetAddedRoutes(entry.destination);
        }
    }
}

bool RouteManager::adddirectroute(const QString &directip)
{
    m_routerlist2.clear();
    const QString gateway = findlocalgateway();
    m_routerlist2 << Tmyrouter{directip, kHost, gateway};
    m_routergwdef = gateway;
    m_ifindexdef = gatewayinterface(gateway);
    if (gateway.isEmpty())
        return false;
    return addroutelist(m_routerlist2, gatewayinterface(gateway));
}

void RouteManager::deletedirectroute()
{
    deleteroutelist(m_routerlist2);
}

void RouteManager::blocklocal()
{
    m_routerlistdef.clear();
    const QString gateway = findlocalgateway();
    m_routerlistdef << Tmyrouter{kAny, kAny, gateway};
    m_routergwdef = gateway;
    m_ifindexdef = gatewayinterface(gateway);
    deleteroutelist(m_routerlistdef);
}

void RouteManager::unblocklocal()
{
    m_routerlistdef2.clear();
    m_routerlistdef2 << Tmyrouter{kAny, kAny, m_routergwdef};
    // The default route is the system's again, so it is not tagged as ours.
    addroutelist(m_routerlistdef2, m_ifindexdef, false);
    if (!m_journal)
        return;
    for (const RouteRow &row : m_table.routes()) {
        if (isDefault(row) && removespaces(row.mask) == kAny) {
            m_journal->forgetDeletedRoutes();
            return;
        }
    }
    // Still no default route: the recorded ones stay for the next start to put back.
    qCDebug(lcNetconfig) << "no default route after lifting the block";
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
