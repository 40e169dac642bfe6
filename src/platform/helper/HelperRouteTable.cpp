/*
 * Turns each route table call into one helper request and its JSON answer back into rows or a
 * bool.
 */
#include "platform/helper/HelperRouteTable.h"

#include "platform/helper/HelperConnection.h"
#include "platform/helper/HelperProtocol.h"

using namespace HelperProtocol;

HelperRouteTable::HelperRouteTable(HelperConnection &helper)
    : m_helper(helper)
{
}

QList<RouteRow> HelperRouteTable::routes()
{
    // A result that is not an array reads as an empty one, so the caller gets an empty list.
    QList<RouteRow> rows;
    for (const QJsonValue &v : m_helper.call(Op::Routes).result.toArray()) {
        // A row of the wrong shape is dropped; the rest still count.
        if (const auto row = routeFromJson(v))
            rows << *row;
    }
    return rows;
}

QList<NeighbourRow> HelperRouteTable::neighbours()
{
    QList<NeighbourRow> rows;
    for (const QJsonValue &v : m_helper.call(Op::Neighbours).result.toArray())
        rows << neighbourFromJson(v);
    return rows;
}

bool HelperRouteTable::addRoute(const RouteRow &row)
{
    // Anything but a JSON true reads as false.
    return m_helper.call(Op::AddRoute, {{QStringLiteral("row"), toJson(row)}}).result.toBool();
}

bool HelperRouteTable::deleteRoute(const RouteRow &row)
{
    return m_helper.call(Op::DeleteRoute, {{QStringLiteral("row"), toJson(row)}}).result.toBool();
}
