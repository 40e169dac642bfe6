#pragma once

#include <QList>
#include <QMap>
#include <QString>

// The protocol number that marks the routes this program adds, so they can be found again after a
// crash. Outside the numbers iproute2 lists as assigned.
inline constexpr int kOwnRouteProtocol = 75;
// The type of a route that forwards (RTN_UNICAST), as opposed to unreachable, blackhole, prohibit…
inline constexpr int kUnicastRoute = 1;
// The protocol a route put back for the system gets (RTPROT_BOOT).
inline constexpr int kRestoredRouteProtocol = 3;

// One row of the IPv4 routing table, addresses in dotted form as the route logic compares them.
struct RouteRow {
    QString destination;
    QString mask;
    QString nextHop; // "0.0.0.0" for an on-link route
    int interfaceIndex = 0;
    int metric = 0;
    int type = kUnicastRoute; // RTN_* as read from the kernel
    int protocol = 0;    // RTPROT_* as read; on adding, used only when the row is not ours
    bool ours = false;   // carries (or, when added, gets) kOwnRouteProtocol
    QString source;      // preferred source address ("" when none)
    bool onLink = false; // the next hop is taken as on the link even outside its subnet
    // As the kernel had them, so that a route put back is exactly the one deleted: the scope
    // (RT_SCOPE_*; -1: from the next hop, as for a route we make) and the metrics (RTAX_* such
    // as the MTU and the advertised MSS, by number).
    int scope = -1;
    QMap<int, quint32> metrics;
    bool operator==(const RouteRow &) const = default;

    // The same route: destination, mask, next hop, interface and metric agree. Putting back a
    // route whose twin is in the table would make a second one.
    bool sameRoute(const RouteRow &other) const
    {
        return destination == other.destination && mask == other.mask && nextHop == other.nextHop &&
               interfaceIndex == other.interfaceIndex && metric == other.metric;
    }
};

struct NeighbourRow {
    QString address;
    QString hardwareAddress;
    int interfaceIndex = 0;
    bool operator==(const NeighbourRow &) const = default;
};

// The main IPv4 routing table and the neighbour (ARP) table.
class RouteTable
{
public:
    virtual ~RouteTable() = default;
    // Rows of the main table sorted by destination (numerically), then mask and metric. Empty when
    // the table cannot be read.
    virtual QList<RouteRow> routes() = 0;
    virtual QList<NeighbourRow> neighbours() = 0;
    // Adds a route; an identical route that exists already is refused. A next hop of "0.0.0.0"
    // makes an on-link route on the interface.
    virtual bool addRoute(const RouteRow &row) = 0;
    // Deletes the row matching destination, mask, next hop, interface, metric and protocol as given.
    virtual bool deleteRoute(const RouteRow &row) = 0;
};

// Puts a route that was deleted back as it was, unless it is in the table already. True when it
// is in the table afterwards.
bool putRouteBack(RouteTable &routes, const RouteRow &row);
