#pragma once

#include "platform/RouteTable.h"

class HelperConnection;

// The route table through the network helper: one request per call.
class HelperRouteTable : public RouteTable
{
public:
    explicit HelperRouteTable(HelperConnection &helper);
    QList<RouteRow> routes() override;
    QList<NeighbourRow> neighbours() override;
    bool addRoute(const RouteRow &row) override;
    bool deleteRoute(const RouteRow &row) override;

private:
    HelperConnection &m_helper;
};
