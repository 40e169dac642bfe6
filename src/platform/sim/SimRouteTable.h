#pragma once

#include "platform/RouteTable.h"

// An in-memory routing table with the kernel's rules: rows sorted by destination, an identical
// route refused, deletion by an exact match. Starts as a typical home computer: a default route
// through 192.168.1.1 on interface 2, its subnet, and the gateway in the neighbour table.
class SimRouteTable : public RouteTable
{
public:
    enum class Operation { Read, Add, Delete };

    SimRouteTable();
    QList<RouteRow> routes() override;
    QList<NeighbourRow> neighbours() override;
    bool addRoute(const RouteRow &row) override;
    bool deleteRoute(const RouteRow &row) override;

    // Control for tests and the demo.
    void setRefused(Operation operation, bool refused);
    void setRows(const QList<RouteRow> &rows);
    void setNeighbours(const QList<NeighbourRow> &rows);

private:
    QList<RouteRow> m_rows;
    QList<NeighbourRow> m_neighbours;
    bool m_refuseRead = false;
    bool m_refuseAdd = false;
    bool m_refuseDelete = false;
};
