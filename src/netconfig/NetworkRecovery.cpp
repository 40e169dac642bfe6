#include "netconfig/NetworkRecovery.h"

#include "netconfig/LeakProtection.h"
#include "netconfig/NetconfigLog.h"
#include "netconfig/NetworkJournal.h"
#include "platform/NetworkAdapters.h"
#include "platform/Platform.h"
#include "platform/RouteTable.h"
#include "platform/ServiceControl.h"

#include <QDir>

namespace NetworkRecovery {

namespace {

QString describe(const RouteRow &r)
{
    return QStringLiteral("%1/%2 via %3 on %4").arg(r.destination, r.mask, r.nextHop).arg(r.interfaceIndex);
}

// Ends the processes of the dials the journal records (the recorded process when it is still the
// same one, and its children: pppd under our xl2tpd, pptp under pppd) and forgets them. A process
// is never taken for ours by its command line. Returns how many dials were ended.
int endLeftoverDials(NetworkJournal &journal)
{
    ServiceControl *processes = journal.processes();
    int ended = 0;
    for (const JournalDialEntry &dial : journal.dials()) {
        if (processes && dial.pid > 0 && !dial.startMark.isEmpty() &&
            processes->startMark(dial.pid) == dial.startMark) {
            QList<qint64> children;
            for (const ProcessInfo &p : processes->processes()) {
                if (p.parentPid == dial.pid)
                    children << p.pid;
            }
            processes->terminate(dial.pid);
            for (const qint64 child : std::as_const(children))
                processes->terminate(child);
        }
        if (!dial.directory.isEmpty())
            QDir(dial.directory).removeRecursively();
        journal.forgetDial(dial.linkName);
        ++ended;
    }
    return ended;
}

void undoOthers(NetworkJournal &journal, const QList<EntryKind> &others, Result &result)
{
    QStringList known{NetworkJournal::kDeletedRoutes, NetworkJournal::kAddedRoutes, NetworkJournal::kDns};
    for (const EntryKind &kind : others) {
        known << kind.name;
        for (const QJsonObject &entry : journal.entries(kind.name)) {
            QString failure;
            if (kind.undo(entry, &failure)) {
                ++result.otherUndone;
                journal.forget(kind.name, entry);
            } else {
                result.failures << failure;
            }
        }
    }
    for (const QString &kind : journal.kinds()) {
        if (!known.contains(kind))
            result.failures
                << QStringLiteral("entries of the kind \"%1\" are not known to this program; kept").arg(kind);
    }
}

// Only the routes the journal names, and only while they carry our tag.
void removeOurRoutes(NetworkJournal &journal, RouteTable &routes, Result &result)
{
    const QList<RouteRow> recorded = journal.addedRoutes();
    if (recorded.isEmpty())
        return;
    const QList<RouteRow> table = routes.routes();
    if (table.isEmpty()) {
        result.failures << QStringLiteral("cannot read the route table");
        return;
    }
    for (const RouteRow &row : recorded) {
        for (const RouteRow &present : table) {
            if (present.ours && present.sameRoute(row) && routes.deleteRoute(present))
                ++result.routesRemoved;
        }
    }
    const QList<RouteRow> after = routes.routes();
    for (const RouteRow &row : recorded) {
        bool left = false;
        for (const RouteRow &present : after)
            left = left || (present.ours && present.sameRoute(row));
        if (left)
            result.failures << QStringLiteral("cannot remove route %1").arg(describe(row));
        else
            journal.forgetAddedRoute(row); // gone, or never made before the crash
    }
}

} // namespace

EntryKind firewallTable(Firewall *firewall)
{
    return {LeakProtection::kJournalKind, [firewall](const QJsonObject &, QString *failure) {
                if (firewall && firewall->remove())
                    return true;
                *failure = QStringLiteral("cannot remove the firewall table: %1")
                               .arg(firewall ? firewall->lastError() : QStringLiteral("no firewall"));
                return false;
            }};
}

Result replay(NetworkJournal &journal, RouteTable &routes, NetworkAdapters *adapters, bool force,
              const QList<EntryKind> &others)
{
    Result result;
    journal.removeLeftovers();
    if (adapters)
        adapters->removeLeftovers();
    result.found = journal.load();
    if (!result.found) {
        result.journalProblem = journal.problem();
        if (!result.journalProblem.isEmpty())
            qCDebug(lcNetconfig) << "recovery:" << result.journalProblem;
        return result;
    }
    if (journal.isEmpty())
        return result;
    if (!force && journal.ownerRuns()) {
        result.ownerRunning = true;
        return result;
    }

    // A tunnel of ours first, so that it no longer changes routes behind the replay.
    result.dialsEnded = endLeftoverDials(journal);
    undoOthers(journal, others, result);
    // Our routes first, so nothing of ours shadows a default route coming back.
    removeOurRoutes(journal, routes, result);
    for (const RouteRow &row : journal.deletedRoutes()) {
        if (putRouteBack(routes, row)) {
            ++result.routesRestored;
            journal.forgetDeletedRoute(row);
        } else {
            result.failures << QStringLiteral("cannot put back route %1").arg(describe(row));
        }
    }

    const QList<JournalDnsEntry> entries = journal.dnsEntries();
    if (adapters && !entries.isEmpty()) {
        QStringList present;
        for (const AdapterInfo &a : adapters->adapters())
            present << a.id;
        // Newest first, so the adapter written first (the local one) decides a shared list.
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            if (adapters->restoreNameServers(it->adapter, it->previous, it->backup)) {
                ++result.dnsRestored;
                journal.forgetDns(it->adapter);
            } else if (!present.contains(it->adapter)) {
                journal.forgetDns(it->adapter); // the adapter is gone, and its servers with it
            } else {
                result.failures << QStringLiteral("cannot put back the DNS servers of %1").arg(it->adapter);
            }
        }
    } else if (!entries.isEmpty()) {
        result.failures << QStringLiteral("no adapters to put the DNS servers back on");
    }
    for (const QString &f : std::as_const(result.failures))
        qCDebug(lcNetconfig) << "recovery:" << f;
    return result;
}

Result replay(NetworkJournal &journal, Platform &platform, bool force)
{
    // A piece that records a kind of its own adds its EntryKind here.
    const QList<EntryKind> others{firewallTable(platform.firewall.get())};
    return replay(journal, *platform.routes, platform.adapters.get(), force, others);
}

} // namespace NetworkRecovery
