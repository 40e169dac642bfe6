/*
 * Puts a deleted route back, looking in the table before the add and again if it fails.
 */
#include "platform/RouteTable.h"

namespace {

bool inTable(const QList<RouteRow> &table, const RouteRow &row)
{
    for (const RouteRow &present : table) {
        if (present.sameRoute(row))
            return true;
    }
    return false;
}

} // namespace

bool putRouteBack(RouteTable &routes, const RouteRow &row)
{
    if (inTable(routes.routes(), row))
        return true;
    RouteRow restored = row;
    // With ours cleared, the add uses the row's own protocol.
    restored.ours = false;
    if (routes.addRoute(restored))
        return true;
    return inTable(routes.routes(), row);
}
