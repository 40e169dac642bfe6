#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

// What the netlink module (libkelvo-netlink.so, see LoadableModule) offers: the kernel's IPv4
// routes, neighbours, links and addresses through libnl-route-3, so that libnl is loaded only by
// a program that reads or changes the route table itself (root, the network helper), never by a
// client that leaves that to the helper or a simulation.
// Addresses are IPv4 in host byte order.
namespace NetlinkModule {

inline constexpr const char *name = "netlink";

// A route of the main table, as read or as handed to the kernel.
struct Route {
    quint32 destination = 0;
    int prefix = 0;
    quint32 gateway = 0;    // 0: none (an on-link route)
    quint32 source = 0;     // preferred source; 0: none
    int interfaceIndex = 0; // 0: none
    int metric = 0;
    int type = 1;     // RTN_*
    int protocol = 0; // RTPROT_*; on deleting, 0 matches any
    int scope = 0;    // RT_SCOPE_*; on deleting, RT_SCOPE_NOWHERE matches any
    bool onLink = false;
    QMap<int, quint32> metrics; // RTAX_* → value, those the route sets
};

struct Neighbour {
    quint32 address = 0;
    QString hardwareAddress; // libnl's text ("aa:bb:cc:dd:ee:ff")
    int interfaceIndex = 0;
};

struct Link {
    QString id;    // the kernel's name
    QString alias; // empty when none
    int interfaceIndex = 0;
    bool loopback = false;
    QList<quint32> addresses; // its IPv4 addresses
};

// The IPv4 routes of the main table in the kernel's order; false when the table cannot be read.
using ReadRoutes = bool(QList<Route> *routes);
inline constexpr const char *readRoutes = "kelvo_netlink_read_routes";

// The IPv4 neighbours; false when the table cannot be read.
using ReadNeighbours = bool(QList<Neighbour> *neighbours);
inline constexpr const char *readNeighbours = "kelvo_netlink_read_neighbours";

// Every link with its IPv4 addresses (none where the addresses cannot be read); false when the
// links cannot be read.
using ReadLinks = bool(QList<Link> *links);
inline constexpr const char *readLinks = "kelvo_netlink_read_links";

// Adds (add) or deletes a route of the main table; false with libnl's reason in *why.
using ChangeRoute = bool(const Route &route, bool add, QString *why);
inline constexpr const char *changeRoute = "kelvo_netlink_change_route";

} // namespace NetlinkModule
