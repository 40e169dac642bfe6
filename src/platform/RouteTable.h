#pragma once

#include <QList>
#include <QString>

// One row of the IPv4 routing table, addresses in dotted form as the route logic compares them.
struct RouteRow {
    QString destination;
    QString mask;
    QString nextHop; // "0.0.0.0" for an on-link route
    int interfaceIndex = 0;
    int metric = 0;
    bool ours = false; // carries the program's own protocol tag
    bool operator==(const RouteRow &) const = default;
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
    // Rows sorted by destination (numerically).
    virtual QList<RouteRow> routes() = 0;
    virtual QList<NeighbourRow> neighbours() = 0;
    // Added routes carry our protocol tag.
    virtual bool addRoute(const RouteRow &row) = 0;
    // Deletes the row matching destination, mask, next hop and interface (as given).
    virtual bool deleteRoute(const RouteRow &row) = 0;
};
