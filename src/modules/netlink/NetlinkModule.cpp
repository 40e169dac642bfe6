// libkelvo-netlink.so: the kernel's IPv4 tables through libnl-route-3 (see NetlinkModule.h).
#include "modules/netlink/NetlinkModule.h"

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <netlink/cache.h>
#include <netlink/errno.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/neighbour.h>
#include <netlink/route/route.h>
#include <netlink/socket.h>

// Exports C-named functions that copy the kernel's IPv4 routes, neighbours and network links into
// Qt lists, and one that adds or deletes a route. Each call opens its own netlink socket and keeps
// nothing afterwards. A read fills a libnl cache and converts its objects one by one; a change
// goes the other way, through build. Addresses are in host order in the Qt structs and in network
// order inside libnl, with hostOrder and buildAddress converting between them.
#define KELVO_EXPORT extern "C" __attribute__((visibility("default")))

using NetlinkModule::Link;
using NetlinkModule::Neighbour;
using NetlinkModule::Route;

namespace {

// A connected NETLINK_ROUTE socket, closed with the object; null when it cannot be opened.
class Socket
{
public:
    Socket()
        : m_sock(nl_socket_alloc())
    {
        // A socket that can't connect is freed at once, so a null get() is the one sign of failure
        // that callers need to test.
        if (m_sock && nl_connect(m_sock, NETLINK_ROUTE) != 0) {
            nl_socket_free(m_sock);
            m_sock = nullptr;
        }
    }
    ~Socket()
    {
        if (m_sock)
            nl_socket_free(m_sock);
    }
    // A copy would free the same socket twice.
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    nl_sock *get() const { return m_sock; }

private:
    nl_sock *m_sock;
};

// One cache of libnl's, freed with the object.
struct Cache {
    // Stays null when the allocation call fails, and the destructor then has nothing to free.
    nl_cache *cache = nullptr;
    ~Cache()
    {
        if (cache)
            nl_cache_free(cache);
    }
};

// An IPv4 address in host order; 0 for none or another family.
quint32 hostOrder(nl_addr *addr)
{
    // A default route's destination has no four-byte address, so it comes out as 0.
    if (!addr || nl_addr_get_len(addr) != 4)
        return 0;
    quint32 network;
    // Copied rather than cast, as the binary address is a plain byte buffer. Bytes 10, 0, 0, 1
    // become 0x0A000001 after ntohl.
    std::memcpy(&network, nl_addr_get_binary_addr(addr), 4);
    return ntohl(network);
}

// The caller owns one reference to the result and must release it with nl_addr_put; null means
// that the allocation failed.
nl_addr *buildAddress(quint32 host, int prefix)
{
    const quint32 network = htonl(host);
    nl_addr *addr = nl_addr_build(AF_INET, &network, 4);
    if (addr)
        nl_addr_set_prefixlen(addr, prefix);
    return addr;
}

struct RouteObject {
    rtnl_route *route = rtnl_route_alloc();
    ~RouteObject()
    {
        if (route)
            rtnl_route_put(route);
    }
};

// The kernel form of a route; false when libnl runs out of memory.
bool build(const Route &in, rtnl_route *route)
{
    rtnl_route_set_family(route, AF_INET);
    // The same table that kelvo_netlink_read_routes filters on, so a route added here shows up in
    // a later read.
    rtnl_route_set_table(route, RT_TABLE_MAIN);
    rtnl_route_set_type(route, static_cast<uint8_t>(in.type));
    rtnl_route_set_priority(route, static_cast<uint32_t>(in.metric));
    rtnl_route_set_protocol(route, static_cast<uint8_t>(in.protocol));
    rtnl_route_set_scope(route, static_cast<uint8_t>(in.scope));
    // Keys are the kernel's RTAX numbers, from 1 to RTAX_MAX, as kelvo_netlink_read_routes stores
    // them.
    for (auto it = in.metrics.cbegin(); it != in.metrics.cend(); ++it) {
        if (rtnl_route_set_metric(route, it.key(), it.value()) < 0)
            return false;
    }
    nl_addr *dst = buildAddress(in.destination, in.prefix);
    if (!dst)
        return false;
    rtnl_route_set_dst(route, dst);
    // The route has taken its own reference, so this one is dropped; the source and gateway below
    // follow the same pattern.
    nl_addr_put(dst);
    // Zero stands for no preferred source, and the kernel then picks one.
    if (in.source) {
        nl_addr *src = buildAddress(in.source, 32);
        if (!src)
            return false;
        rtnl_route_set_pref_src(route, src);
        nl_addr_put(src);
    }
    // With neither an interface nor a gateway the route gets no next hop, as suits a blackhole
    // route; onLink then has no effect.
    if (in.interfaceIndex > 0 || in.gateway) {
        rtnl_nexthop *nh = rtnl_route_nh_alloc();
        if (!nh)
            return false;
        if (in.interfaceIndex > 0)
            rtnl_route_nh_set_ifindex(nh, in.interfaceIndex);
        if (in.gateway) {
            nl_addr *gw = buildAddress(in.gateway, 32);
            if (!gw) {
                // The hop belongs to this function until rtnl_route_add_nexthop hands it to the
                // route, so an early return must free it.
                rtnl_route_nh_free(nh);
                return false;
            }
            rtnl_route_nh_set_gateway(nh, gw);
            nl_addr_put(gw);
        }
        // Makes the kernel accept a gateway that no connected subnet covers.
        if (in.onLink)
            rtnl_route_nh_set_flags(nh, RTNH_F_ONLINK);
        rtnl_route_add_nexthop(route, nh);
    }
    return true;
}

} // namespace

KELVO_EXPORT bool kelvo_netlink_read_routes(QList<Route> *routes)
{
    Socket sock;
    Cache cache;
    // The dump covers all IPv4 tables, including the local one, which is why the loop checks the
    // table again.
    if (!sock.get() || rtnl_route_alloc_cache(sock.get(), AF_INET, 0, &cache.cache) < 0)
        return false;
    for (nl_object *obj = nl_cache_get_first(cache.cache); obj; obj = nl_cache_get_next(obj)) {
        // The cache owns the object, so only values are copied out; no pointer may outlive this
        // call.
        auto *route = reinterpret_cast<rtnl_route *>(obj);
        if (rtnl_route_get_table(route) != RT_TABLE_MAIN || rtnl_route_get_family(route) != AF_INET)
            continue;
        Route r;
        nl_addr *dst = rtnl_route_get_dst(route);
        r.destination = hostOrder(dst);
        r.prefix = dst ? static_cast<int>(nl_addr_get_prefixlen(dst)) : 0;
        // Only the first hop of a multipath route is kept. A route without hops leaves gateway,
        // interface and onLink at the defaults of Route.
        if (rtnl_route_get_nnexthops(route) > 0) {
            rtnl_nexthop *nh = rtnl_route_nexthop_n(route, 0);
            r.gateway = hostOrder(rtnl_route_nh_get_gateway(nh));
            r.interfaceIndex = rtnl_route_nh_get_ifindex(nh);
            r.onLink = rtnl_route_nh_get_flags(nh) & RTNH_F_ONLINK;
        }
        r.source = hostOrder(rtnl_route_get_pref_src(route));
        r.metric = static_cast<int>(rtnl_route_get_priority(route));
        r.type = rtnl_route_get_type(route);
        r.protocol = rtnl_route_get_protocol(route);
        r.scope = rtnl_route_get_scope(route);
        // Number 0 is the unspecified metric. A nonzero result means that the route doesn't set
        // this one, so the map holds only metrics that are present.
        for (int metric = 1; metric <= RTAX_MAX; ++metric) {
            uint32_t value = 0;
            if (rtnl_route_get_metric(route, metric, &value) == 0)
                r.metrics.insert(metric, value);
        }
        routes->append(r);
    }
    return true;
}

KELVO_EXPORT bool kelvo_netlink_read_neighbours(QList<Neighbour> *neighbours)
{
    Socket sock;
    Cache cache;
    if (!sock.get() || rtnl_neigh_alloc_cache(sock.get(), &cache.cache) < 0)
        return false;
    for (nl_object *obj = nl_cache_get_first(cache.cache); obj; obj = nl_cache_get_next(obj)) {
        auto *neigh = reinterpret_cast<rtnl_neigh *>(obj);
        // The neighbour cache is requested without a family, so IPv6 entries are dropped here.
        if (rtnl_neigh_get_family(neigh) != AF_INET)
            continue;
        Neighbour n;
        n.address = hostOrder(rtnl_neigh_get_dst(neigh));
        n.interfaceIndex = rtnl_neigh_get_ifindex(neigh);
        // An entry that is still being resolved has no link-layer address and keeps the default
        // hardwareAddress.
        if (nl_addr *ll = rtnl_neigh_get_lladdr(neigh)) {
            char text[64];
            n.hardwareAddress = QString::fromLatin1(nl_addr2str(ll, text, sizeof text));
        }
        neighbours->append(n);
    }
    return true;
}

// Joins two dumps by interface index: for each link the whole address cache is scanned, and one
// link may collect several IPv4 addresses.
KELVO_EXPORT bool kelvo_netlink_read_links(QList<Link> *links)
{
    Socket sock;
    Cache linkCache;
    Cache addressCache;
    if (!sock.get() || rtnl_link_alloc_cache(sock.get(), AF_UNSPEC, &linkCache.cache) < 0)
        return false;
    // Not fatal: the links are still returned, each with an empty address list.
    if (rtnl_addr_alloc_cache(sock.get(), &addressCache.cache) < 0)
        addressCache.cache = nullptr;
    for (nl_object *obj = nl_cache_get_first(linkCache.cache); obj; obj = nl_cache_get_next(obj)) {
        auto *link = reinterpret_cast<rtnl_link *>(obj);
        Link l;
        l.id = QString::fromLocal8Bit(rtnl_link_get_name(link));
        const char *alias = rtnl_link_get_ifalias(link);
        l.alias = alias ? QString::fromLocal8Bit(alias) : QString();
        l.interfaceIndex = rtnl_link_get_ifindex(link);
        l.loopback = rtnl_link_get_flags(link) & IFF_LOOPBACK;
        for (nl_object *ao = addressCache.cache ? nl_cache_get_first(addressCache.cache) : nullptr; ao;
             ao = nl_cache_get_next(ao)) {
            auto *addr = reinterpret_cast<rtnl_addr *>(ao);
            nl_addr *local = rtnl_addr_get_local(addr);
            // The length is checked as well, because hostOrder would turn an unusable address into
            // 0 and put that in the list.
            if (rtnl_addr_get_family(addr) == AF_INET && rtnl_addr_get_ifindex(addr) == l.interfaceIndex && local &&
                nl_addr_get_len(local) == 4)
                l.addresses.append(hostOrder(local));
        }
        links->append(l);
    }
    return true;
}

KELVO_EXPORT bool kelvo_netlink_change_route(const Route &route, bool add, QString *why)
{
    RouteObject object;
    Socket sock;
    // Runs before the socket is tested, so a route that can't be built is reported first and
    // nothing reaches the kernel.
    if (!object.route || !build(route, object.route)) {
        *why = QStringLiteral("out of memory");
        return false;
    }
    if (!sock.get()) {
        *why = QStringLiteral("no netlink socket");
        return false;
    }
    // Both calls wait for the kernel's acknowledgement, so rc carries its verdict. A delete is
    // matched on the fields given, so the Route should describe the existing entry, metric
    // included.
    const int rc = add ? rtnl_route_add(sock.get(), object.route, 0) : rtnl_route_delete(sock.get(), object.route, 0);
    // *why is written only on failure; a caller must go by the return value.
    if (rc < 0)
        *why = QString::fromLocal8Bit(nl_geterror(rc));
    return rc >= 0;
}
