#pragma once

#include "platform/RouteTable.h"

// The kernel's main IPv4 table and neighbour table through libnl-route-3.
class LinuxRouteTable : public RouteTable
{
public:
    QList<RouteRow> routes() override;
    QList<NeighbourRow> neighbours() override;
    bool addRoute(const RouteRow &row) override;
    bool deleteRoute(const RouteRow &row) override;
};
