/*
 * Keeps a routing table and a neighbour list in memory, so that route changes can be tried without
 * touching the machine. Additions are validated, tagged with a protocol and appended; ordering is
 * applied only when the routes are read, on a copy. Three flags make reading, adding or deleting
 * fail on demand, while the bulk setters bypass both the flags and the validation.
 */
#include "platform/sim/SimRouteTable.h"

#include "core/Ipv4.h"

#include <algorithm>

namespace {

RouteRow row(const char *dst, const char *mask, const char *hop, int index, int metric, int protocol)
{
    RouteRow r;
    r.destination = QLatin1String(dst);
    r.mask = QLatin1String(mask);
    r.nextHop = QLatin1String(hop);
    r.interfaceIndex = index;
    r.metric = metric;
    r.protocol = protocol;
    return r;
}

} // namespace

SimRouteTable::SimRouteTable()
{
    m_rows = {row("0.0.0.0", "0.0.0.0", "192.168.1.1", 2, 100, 16),
              row("192.168.1.0", "255.255.255.0", "0.0.0.0", 2, 100, 2)};
    m_neighbours = {{QStringLiteral("192.168.1.1"), QStringLiteral("52:54:00:12:34:56"), 2}};
}

QList<RouteRow> SimRouteTable::routes()
{
    // A refused read returns an empty list, which the caller cannot tell from an empty table.
    if (m_refuseRead)
        return {};
    QList<RouteRow> rows = m_rows;
    std::stable_sort(rows.begin(), rows.end(), [](const RouteRow &a, const RouteRow &b) {
        const auto key = [](const RouteRow &r) {
            return std::tuple(Ipv4::parse(r.destination).value_or(0), Ipv4::parse(r.mask).value_or(0), r.metric);
        };
        return key(a) < key(b);
    });
    return rows;
}

QList<NeighbourRow> SimRouteTable::neighbours()
{
    return m_refuseRead ? QList<NeighbourRow>() : m_neighbours;
}

bool SimRouteTable::addRoute(const RouteRow &added)
{
    const auto mask = Ipv4::parse(added.mask);
    // The test for an empty mask must stay ahead of prefixLength, which dereferences it.
    if (m_refuseAdd || !Ipv4::parse(added.destination) || !mask || Ipv4::prefixLength(*mask) < 0 ||
        !Ipv4::parse(added.nextHop) || added.interfaceIndex <= 0 || added.interfaceIndex == 65540)
        return false;
    for (const RouteRow &r : std::as_const(m_rows)) {
        if (r.sameRoute(added))
            return false;
    }
    RouteRow stored = added;
    // A row that is not ours keeps a protocol it already carries, say 16; only 0 is replaced. Our
    // own rows get kOwnRouteProtocol whatever the caller passed.
    if (!stored.ours && !stored.protocol)
        stored.protocol = kRestoredRouteProtocol;
    if (stored.ours)
        stored.protocol = kOwnRouteProtocol;
    m_rows << stored;
    return true;
}

bool SimRouteTable::deleteRoute(const RouteRow &deleted)
{
    if (m_refuseDelete)
        return false;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].sameRoute(deleted)) {
            // Removing inside the loop is fine because it returns at once; at most one row goes
            // per call.
            m_rows.removeAt(i);
            return true;
        }
    }
    return false;
}

void SimRouteTable::setRefused(Operation operation, bool refused)
{
    switch (operation) {
    case Operation::Read:
        m_refuseRead = refused;
        break;
    case Operation::Add:
        m_refuseAdd = refused;
        break;
    case Operation::Delete:
        m_refuseDelete = refused;
        break;
    }
}

void SimRouteTable::setRows(const QList<RouteRow> &rows)
{
    m_rows = rows;
}

void SimRouteTable::setNeighbours(const QList<NeighbourRow> &rows)
{
    m_neighbours = rows;
}
