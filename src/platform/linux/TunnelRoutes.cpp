/*
 * Sends the computer's traffic into a VPN tunnel by changing the route table, and undoes those
 * changes afterwards. tunnelUp pins a host route to the server, takes away the other default
 * routes and adds one through the tunnel; it carries on after a failed step and returns false at
 * the end. m_added and m_replaced hold the changes that took effect, and tunnelDown works from
 * them. With a journal, a change is recorded before it is made and forgotten once it is undone, so
 * a killed program leaves a record of what to repair.
 */
#include "platform/linux/TunnelRoutes.h"

#include "core/Ipv4.h"

#include <QLoggingCategory>

#include <bit>

namespace {

Q_LOGGING_CATEGORY(lcTunnelRoutes, "kelvo.platform.routes", QtWarningMsg)

const QString kAny = QStringLiteral("0.0.0.0");
const QString kHost = QStringLiteral("255.255.255.255");

quint32 toNumber(const QString &dotted)
{
    return Ipv4::parse(dotted).value_or(0);
}

bool isDefault(const RouteRow &row)
{
    return row.destination == kAny && row.mask == kAny;
}

// The row the kernel would pick for the address: the longest prefix, then the lowest metric.
const RouteRow *bestRoute(const QList<RouteRow> &rows, const QString &address, int skipInterface)
{
    const quint32 target = toNumber(address);
    const RouteRow *best = nullptr;
    // Starts below 0 so that a default route, whose mask has 0 bits, can still be chosen. A
    // matching 24-bit route then beats it, and between two 24-bit routes the lower metric wins.
    int bestBits = -1;
    for (const RouteRow &row : rows) {
        if (row.interfaceIndex == skipInterface || row.type != 1)
            continue;
        const quint32 mask = toNumber(row.mask);
        if ((target & mask) != (toNumber(row.destination) & mask))
            continue;
        const int bits = std::popcount(mask);
        if (bits > bestBits || (bits == bestBits && best && row.metric < best->metric)) {
            best = &row;
            bestBits = bits;
        }
    }
    return best;
}

bool present(RouteTable &table, const RouteRow &row)
{
    // The metric is not compared, so a row that differs only there counts as present.
    for (const RouteRow &r : table.routes()) {
        if (r.destination == row.destination && r.mask == row.mask && r.nextHop == row.nextHop &&
            r.interfaceIndex == row.interfaceIndex)
            return true;
    }
    return false;
}

} // namespace

TunnelRoutes::TunnelRoutes(RouteTable &table, RecoveryJournal *journal)
    : m_table(table)
    , m_journal(journal)
{
}

bool TunnelRoutes::recordDial(const JournalDialEntry &dial)
{
    // Without a journal there is nothing to record, and that counts as success.
    return !m_journal || m_journal->recordDial(dial);
}

void TunnelRoutes::forgetDial(const QString &linkName)
{
    if (m_journal)
        m_journal->forgetDial(linkName);
}

bool TunnelRoutes::tunnelUp(const QString &serverAddress, int interfaceIndex)
{
    bool ok = true;
    // The loop over default routes below also works on this snapshot, so it does not meet the host
    // route added in between.
    const QList<RouteRow> rows = m_table.routes();

    // The server stays reachable the way it is reached now.
    const RouteRow *via = bestRoute(rows, serverAddress, interfaceIndex);
    if (!via) {
        qCDebug(lcTunnelRoutes) << "no route to the VPN server" << serverAddress;
        ok = false;
    } else if (via->mask != kHost) {
        // Needed before the default routes go, as the server may be reachable only through one of
        // them. When a host route already exists none is added, so tunnelDown does not remove it
        // either.
        RouteRow host;
        host.destination = serverAddress;
        host.mask = kHost;
        host.nextHop = via->nextHop;
        host.interfaceIndex = via->interfaceIndex;
        host.ours = true;
        host.protocol = kOwnRouteProtocol;
        if (m_journal && !m_journal->recordAddedRoute(host)) {
            ok = false;
        } else if (m_table.addRoute(host)) {
            m_added << host;
        } else {
            qCDebug(lcTunnelRoutes) << "host route to the VPN server refused";
            ok = false;
        }
    }

    // The computer's default routes give way to the tunnel; each is recorded before it goes.
    for (const RouteRow &row : rows) {
        if (!isDefault(row) || row.interfaceIndex == interfaceIndex || row.ours)
            continue;
        // A route that cannot be recorded stays in the table, since after a crash nothing would
        // know to put it back.
        if (m_journal && !m_journal->recordDeletedRoute(row)) {
            ok = false;
            continue;
        }
        if (m_table.deleteRoute(row))
            m_replaced << row;
        else
            ok = false;
    }

    RouteRow tunnel;
    tunnel.destination = kAny;
    tunnel.mask = kAny;
    tunnel.nextHop = kAny; // on-link: a point-to-point device
    tunnel.interfaceIndex = interfaceIndex;
    tunnel.ours = true;
    tunnel.protocol = kOwnRouteProtocol;
    if (m_journal && !m_journal->recordAddedRoute(tunnel)) {
        ok = false;
    } else if (m_table.addRoute(tunnel)) {
        m_added << tunnel;
    } else {
        qCDebug(lcTunnelRoutes) << "default route through the tunnel refused";
        ok = false;
    }
    return ok;
}

void TunnelRoutes::tunnelDown()
{
    for (const RouteRow &row : std::as_const(m_added)) {
        // The tunnel's own route goes with its device; the host route is ours to remove.
        if (present(m_table, row) && !m_table.deleteRoute(row)) {
            // Left in the journal: the next start removes it.
            qCDebug(lcTunnelRoutes) << "cannot remove the route to" << row.destination;
            continue;
        }
        if (m_journal)
            m_journal->forgetAddedRoute(row);
    }
    // Emptied even when a removal failed, unlike m_replaced: a second tunnelDown does not try
    // these again.
    m_added.clear();
    QList<RouteRow> kept;
    for (const RouteRow &row : std::as_const(m_replaced)) {
        if (putRouteBack(m_table, row)) {
            if (m_journal)
                m_journal->forgetDeletedRoute(row);
        } else {
            // Left in the journal: the next start puts it back.
            qCDebug(lcTunnelRoutes) << "cannot put back the default route via" << row.nextHop;
            kept << row;
        }
    }
    // Default routes that could not be put back stay listed, so another tunnelDown tries them
    // again.
    m_replaced = kept;
}
