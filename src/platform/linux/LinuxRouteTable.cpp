#include "platform/linux/LinuxRouteTable.h"

#include "core/Ipv4.h"
#include "core/LoadableModule.h"
#include "modules/netlink/NetlinkModule.h"

#include <QLoggingCategory>

#include <algorithm>
#include <linux/rtnetlink.h>
#include <optional>
#include <tuple>

Q_LOGGING_CATEGORY(lcLinuxRoutes, "kelvo.platform.routes", QtInfoMsg)

namespace {

template <typename Function>
Function *netlink(const char *name)
{
    return LoadableModule::function<Function>(NetlinkModule::name, name);
}

// The kernel form of a row; nothing for addresses or masks that are not valid.
std::optional<NetlinkModule::Route> kernelRoute(const RouteRow &row, bool forDelete)
{
    const auto dst = Ipv4::parse(row.destination);
    const auto mask = Ipv4::parse(row.mask);
    const auto gateway = Ipv4::parse(row.nextHop.isEmpty() ? QStringLiteral("0.0.0.0") : row.nextHop);
    if (!dst || !mask || !gateway)
        return std::nullopt;
    const int prefix = Ipv4::prefixLength(*mask);
    if (prefix < 0)
        return std::nullopt;
    NetlinkModule::Route route;
    route.destination = *dst & *mask;
    route.prefix = prefix;
    route.gateway = *gateway;
    route.interfaceIndex = row.interfaceIndex;
    route.metric = row.metric;
    // A route put back keeps the type it had; one of ours is a plain unicast route.
    route.type = forDelete || !row.ours ? row.type : RTN_UNICAST;
    // A deletion with protocol 0 matches any protocol; a new route that is not ours is a restored one.
    route.protocol = row.ours ? kOwnRouteProtocol : row.protocol;
    if (!forDelete && !route.protocol)
        route.protocol = kRestoredRouteProtocol;
    // For a deletion any scope matches; a new route is on-link without a gateway, unless it is put
    // back with the scope it had.
    route.scope = forDelete ? RT_SCOPE_NOWHERE : (*gateway ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK);
    const bool putBack = !forDelete && !row.ours;
    if (putBack && row.scope >= 0 && row.scope <= 255)
        route.scope = row.scope;
    if (putBack)
        route.metrics = row.metrics;
    if (!forDelete) {
        route.onLink = row.onLink;
        if (!row.source.isEmpty()) {
            const auto source = Ipv4::parse(row.source);
            if (!source)
                return std::nullopt;
            route.source = *source;
        }
    }
    return route;
}

RouteRow rowOf(const NetlinkModule::Route &route)
{
    RouteRow row;
    row.destination = Ipv4::format(route.destination);
    row.mask = Ipv4::format(Ipv4::maskOfPrefix(route.prefix));
    row.nextHop = Ipv4::format(route.gateway);
    row.interfaceIndex = route.interfaceIndex;
    row.onLink = route.onLink;
    if (route.source)
        row.source = Ipv4::format(route.source);
    row.metric = route.metric;
    row.type = route.type;
    row.protocol = route.protocol;
    row.ours = row.protocol == kOwnRouteProtocol;
    row.scope = route.scope;
    row.metrics = route.metrics;
    return row;
}

bool changeRoute(const RouteRow &row, bool add)
{
    const auto route = kernelRoute(row, !add);
    auto *change = netlink<NetlinkModule::ChangeRoute>(NetlinkModule::changeRoute);
    if (!route || !change)
        return false;
    QString why;
    if (change(*route, add, &why))
        return true;
    qCDebug(lcLinuxRoutes) << (add ? "adding" : "deleting") << row.destination << row.mask << row.nextHop
                           << "refused:" << why;
    return false;
}

} // namespace

QList<RouteRow> LinuxRouteTable::routes()
{
    QList<NetlinkModule::Route> read;
    auto *readRoutes = netlink<NetlinkModule::ReadRoutes>(NetlinkModule::readRoutes);
    if (!readRoutes || !readRoutes(&read)) {
        qCDebug(lcLinuxRoutes) << "cannot read the route table";
        return {};
    }
    // Ordered by destination, then mask (a longer prefix is a larger mask), then metric.
    std::stable_sort(read.begin(), read.end(), [](const NetlinkModule::Route &a, const NetlinkModule::Route &b) {
        return std::tuple(a.destination, a.prefix, a.metric) < std::tuple(b.destination, b.prefix, b.metric);
    });
    QList<RouteRow> rows;
    rows.reserve(read.size());
    for (const NetlinkModule::Route &route : read)
        rows << rowOf(route);
    return rows;
}

QList<NeighbourRow> LinuxRouteTable::neighbours()
{
    QList<NetlinkModule::Neighbour> read;
    auto *readNeighbours = netlink<NetlinkModule::ReadNeighbours>(NetlinkModule::readNeighbours);
    if (!readNeighbours || !readNeighbours(&read)) {
        qCDebug(lcLinuxRoutes) << "cannot read the neighbour table";
        return {};
    }
    QList<NeighbourRow> rows;
    rows.reserve(read.size());
    for (const NetlinkModule::Neighbour &n : read)
        rows << NeighbourRow{Ipv4::format(n.address), n.hardwareAddress, n.interfaceIndex};
    return rows;
}

bool LinuxRouteTable::addRoute(const RouteRow &row)
{
    return changeRoute(row, true);
}

bool LinuxRouteTable::deleteRoute(const RouteRow &row)
{
    return changeRoute(row, false);
}
