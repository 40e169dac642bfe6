#include "netconfig/NetworkRecovery.h"

#include "netconfig/NetconfigLog.h"
#include "netconfig/NetworkJournal.h"
#include "netconfig/TunnelRoutes.h"
#include "platform/NetworkAdapters.h"
#include "platform/RouteTable.h"

namespace NetworkRecovery {

namespace {

bool sameRoute(const RouteRow &a, const RouteRow &b)
{
    return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop &&
           a.interfaceIndex == b.interfaceIndex;
}

QString describe(const RouteRow &r)
{
    return QStringLiteral("%1/%2 via %3 on %4").arg(r.destination, r.mask, r.nextHop).arg(r.interfaceIndex);
}

} // namespace

Result replay(NetworkJournal &journal, RouteTable &routes, NetworkAdapters *adapters, bool force)
{
    Result result;
    result.found = journal.load();
    if (!result.found || journal.isEmpty())
        return result;
    if (!force && journal.ownerRuns()) {
        result.ownerRunning = true;
        return result;
    }

    // A tunnel of ours first, so that it no longer changes routes behind the replay.
    result.dialsEnded = TunnelRoutes::endLeftoverDials(journal);

    // Our routes first, so nothing of ours shadows a default route coming back.
    for (const RouteRow &row : routes.routes()) {
        if (!row.ours)
            continue;
        if (routes.deleteRoute(row))
            ++result.routesRemoved;
        else
            result.failures << QStringLiteral("cannot remove route %1").arg(describe(row));
    }
    for (const RouteRow &row : journal.addedRoutes())
        journal.forgetAddedRoutes(row.destination);

    for (const RouteRow &row : journal.deletedRoutes()) {
        RouteRow restored = row;
        restored.ours = false;
        bool ok = routes.addRoute(restored);
        if (!ok) {
            // Already back (the deletion failed, or someone else put it back) counts as done.
            for (const RouteRow &present : routes.routes())
                ok = ok || sameRoute(present, row);
        }
        if (ok) {
            ++result.routesRestored;
            journal.forgetDeletedRoute(row);
        } else {
            result.failures << QStringLiteral("cannot put back route %1").arg(describe(row));
        }
    }

    if (adapters) {
        const QList<JournalDnsEntry> entries = journal.dnsEntries();
        QStringList present;
        for (const AdapterInfo &a : adapters->adapters())
            present << a.id;
        // Newest first, so the adapter written first (the local one) decides a shared list.
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            if (adapters->setNameServers(it->adapter, it->previous)) {
                ++result.dnsRestored;
                journal.forgetDns(it->adapter);
            } else if (!present.contains(it->adapter)) {
                journal.forgetDns(it->adapter); // the adapter is gone, and its servers with it
            } else {
                result.failures << QStringLiteral("cannot put back the DNS servers of %1").arg(it->adapter);
            }
        }
    }
    for (const QString &f : std::as_const(result.failures))
        qCDebug(lcNetconfig) << "recovery:" << f;
    return result;
}

} // namespace NetworkRecovery
