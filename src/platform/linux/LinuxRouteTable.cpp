#include "platform/linux/LinuxRouteTable.h"

#include "core/Ipv4.h"
#include "platform/linux/NetlinkSocket.h"

#include <QLoggingCategory>

#include <algorithm>
#include <arpa/inet.h>
#include <netlink/cache.h>
#include <netlink/errno.h>
#include <netlink/route/neighbour.h>
#include <netlink/route/route.h>

Q_LOGGING_CATEGORY(lcLinuxRoutes, "kelvo.platform.routes", QtInfoMsg)

namespace {

QString addressText(nl_addr *addr)
{
    if (!addr || nl_addr_get_len(addr) != 4)
        return QStringLiteral("0.0.0.0");
    quint32 network;
    memcpy(&network, nl_addr_get_binary_addr(addr), 4);
    return Ipv4::format(ntohl(network));
}

nl_addr *buildAddress(quint32 hostOrder, int prefix)
{
    const quint32 network = htonl(hostOrder);
    nl_addr *addr = nl_addr_build(AF_INET, &network, 4);
    if (addr)
        nl_addr_set_prefixlen(addr, prefix);
    return addr;
}

struct RouteObject {
    rtnl_route *route = nullptr;
    ~RouteObject()
    {
        if (route)
            rtnl_route_put(route);
    }
};

// Builds the kernel form of a row; false for addresses or masks that are not valid.
bool buildRoute(const RouteRow &row, bool forDelete, RouteObject &out)
{
    const auto dst = Ipv4::parse(row.destination);
    const auto mask = Ipv4::parse(row.mask);
    const auto gateway = Ipv4::parse(row.nextHop.isEmpty() ? QStringLiteral("0.0.0.0") : row.nextHop);
    if (!dst || !mask || !gateway)
        return false;
    const int prefix = Ipv4::prefixLength(*mask);
    if (prefix < 0)
        return false;
    out.route = rtnl_route_alloc();
    if (!out.route)
        return false;
    rtnl_route_set_family(out.route, AF_INET);
    rtnl_route_set_table(out.route, RT_TABLE_MAIN);
    rtnl_route_set_type(out.route, forDelete ? row.type : RTN_UNICAST);
    rtnl_route_set_priority(out.route, static_cast<uint32_t>(row.metric));
    // A deletion with protocol 0 matches any protocol; a new route that is not ours is a restored one.
    int protocol = row.ours ? kOwnRouteProtocol : row.protocol;
    if (!forDelete && !protocol)
        protocol = kRestoredRouteProtocol;
    rtnl_route_set_protocol(out.route, static_cast<uint8_t>(protocol));
    // For a deletion any scope matches; a new route is on-link without a gateway.
    rtnl_route_set_scope(out.route, forDelete ? RT_SCOPE_NOWHERE : (*gateway ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK));
    nl_addr *dstAddr = buildAddress(*dst & *mask, prefix);
    if (!dstAddr)
        return false;
    rtnl_route_set_dst(out.route, dstAddr);
    nl_addr_put(dstAddr);
    if (!forDelete && !row.source.isEmpty()) {
        const auto source = Ipv4::parse(row.source);
        if (!source)
            return false;
        nl_addr *src = buildAddress(*source, 32);
        if (!src)
            return false;
        rtnl_route_set_pref_src(out.route, src);
        nl_addr_put(src);
    }
    if (row.interfaceIndex > 0 || *gateway) {
        rtnl_nexthop *nh = rtnl_route_nh_alloc();
        if (!nh)
            return false;
        if (row.interfaceIndex > 0)
            rtnl_route_nh_set_ifindex(nh, row.interfaceIndex);
        if (*gateway) {
            nl_addr *gw = buildAddress(*gateway, 32);
            rtnl_route_nh_set_gateway(nh, gw);
            nl_addr_put(gw);
        }
        if (!forDelete && row.onLink)
            rtnl_route_nh_set_flags(nh, RTNH_F_ONLINK);
        rtnl_route_add_nexthop(out.route, nh);
    }
    return true;
}

} // namespace

QList<RouteRow> LinuxRouteTable::routes()
{
    NetlinkSocket sock;
    nl_cache *cache = nullptr;
    if (!sock.get() || rtnl_route_alloc_cache(sock.get(), AF_INET, 0, &cache) < 0) {
        qCDebug(lcLinuxRoutes) << "cannot read the route table";
        return {};
    }
    QList<RouteRow> rows;
    for (nl_object *obj = nl_cache_get_first(cache); obj; obj = nl_cache_get_next(obj)) {
        auto *route = reinterpret_cast<rtnl_route *>(obj);
        if (rtnl_route_get_table(route) != RT_TABLE_MAIN || rtnl_route_get_family(route) != AF_INET)
            continue;
        RouteRow row;
        nl_addr *dst = rtnl_route_get_dst(route);
        row.destination = addressText(dst);
        row.mask = Ipv4::format(Ipv4::maskOfPrefix(dst ? static_cast<int>(nl_addr_get_prefixlen(dst)) : 0));
        row.nextHop = QStringLiteral("0.0.0.0");
        if (rtnl_route_get_nnexthops(route) > 0) {
            rtnl_nexthop *nh = rtnl_route_nexthop_n(route, 0);
            if (nl_addr *gw = rtnl_route_nh_get_gateway(nh))
                row.nextHop = addressText(gw);
            row.interfaceIndex = rtnl_route_nh_get_ifindex(nh);
            row.onLink = rtnl_route_nh_get_flags(nh) & RTNH_F_ONLINK;
        }
        if (nl_addr *src = rtnl_route_get_pref_src(route))
            row.source = addressText(src);
        row.metric = static_cast<int>(rtnl_route_get_priority(route));
        row.type = rtnl_route_get_type(route);
        row.protocol = rtnl_route_get_protocol(route);
        row.ours = row.protocol == kOwnRouteProtocol;
        rows << row;
    }
    nl_cache_free(cache);
    std::stable_sort(rows.begin(), rows.end(), [](const RouteRow &a, const RouteRow &b) {
        const auto key = [](const RouteRow &r) {
            return std::tuple(Ipv4::parse(r.destination).value_or(0), Ipv4::parse(r.mask).value_or(0), r.metric);
        };
        return key(a) < key(b);
    });
    return rows;
}

QList<NeighbourRow> LinuxRouteTable::neighbours()
{
    NetlinkSocket sock;
    nl_cache *cache = nullptr;
    if (!sock.get() || rtnl_neigh_alloc_cache(sock.get(), &cache) < 0) {
        qCDebug(lcLinuxRoutes) << "cannot read the neighbour table";
        return {};
    }
    QList<NeighbourRow> rows;
    for (nl_object *obj = nl_cache_get_first(cache); obj; obj = nl_cache_get_next(obj)) {
        auto *neigh = reinterpret_cast<rtnl_neigh *>(obj);
        if (rtnl_neigh_get_family(neigh) != AF_INET)
            continue;
        NeighbourRow row;
        row.address = addressText(rtnl_neigh_get_dst(neigh));
        row.interfaceIndex = rtnl_neigh_get_ifindex(neigh);
        if (nl_addr *ll = rtnl_neigh_get_lladdr(neigh)) {
            char buf[64];
            row.hardwareAddress = QString::fromLatin1(nl_addr2str(ll, buf, sizeof buf));
        }
        rows << row;
    }
    nl_cache_free(cache);
    return rows;
}

bool LinuxRouteTable::addRoute(const RouteRow &row)
{
    RouteObject route;
    NetlinkSocket sock;
    if (!buildRoute(row, false, route) || !sock.get())
        return false;
    const int rc = rtnl_route_add(sock.get(), route.route, 0);
    if (rc < 0)
        qCDebug(lcLinuxRoutes) << "adding" << row.destination << row.mask << row.nextHop
                               << "refused:" << nl_geterror(rc);
    return rc >= 0;
}

bool LinuxRouteTable::deleteRoute(const RouteRow &row)
{
    RouteObject route;
    NetlinkSocket sock;
    if (!buildRoute(row, true, route) || !sock.get())
        return false;
    const int rc = rtnl_route_delete(sock.get(), route.route, 0);
    if (rc < 0)
        qCDebug(lcLinuxRoutes) << "deleting" << row.destination << row.mask << row.nextHop
                               << "refused:" << nl_geterror(rc);
    return rc >= 0;
}
