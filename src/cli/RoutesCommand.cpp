/*
 * Prints the network state in sections: routes, local gateway, neighbours, adapters with their DNS
 * lists, and a summary of the recovery journal. The rows are read through the engine's platform
 * object, while the gateway comes from a RouteManager built on the same routes. Two small helpers
 * turn a route's protocol and a possibly empty list into text.
 */
#include "cli/CliContext.h"
#include "cli/Commands.h"
#include "netconfig/NetworkJournal.h"
#include "netconfig/RouteManager.h"

namespace {

// The ours mark wins over the number, so such a route shows as kelvo whatever its protocol is. A
// number without a name here is printed as it is: 16 gives dhcp, 17 gives 17.
QString protocolName(const RouteRow &row)
{
    if (row.ours)
        return QStringLiteral("kelvo");
    switch (row.protocol) {
    case 2:
        return QStringLiteral("kernel");
    case 3:
        return QStringLiteral("boot");
    case 4:
        return QStringLiteral("static");
    case 16:
        return QStringLiteral("dhcp");
    default:
        return QString::number(row.protocol);
    }
}

// An empty list becomes (none), so no label stands without a value; two entries are joined by a
// bare comma.
QString listOrNone(const QStringList &list)
{
    return list.isEmpty() ? QStringLiteral("(none)") : list.join(QLatin1Char(','));
}

} // namespace

int runRoutesCommand(CliContext &context, const QStringList &args)
{
    if (!args.isEmpty())
        return context.usageError(QStringLiteral("routes takes no options"));
    Platform &platform = context.engine().platform();
    QTextStream &out = context.out;

    out << "Routes (main table, by destination):\n";
    // The widths are minimums and align to the right; a longer value pushes the rest of its row
    // along. The rows below use the same widths, so change both together.
    out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
               .arg(QStringLiteral("destination"), 15)
               .arg(QStringLiteral("mask"), 15)
               .arg(QStringLiteral("next hop"), 15)
               .arg(QStringLiteral("if"), 5)
               .arg(QStringLiteral("metric"), 7)
               .arg(QStringLiteral("protocol"));
    for (const RouteRow &r : platform.routes->routes()) {
        out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg(r.destination, 15)
                   .arg(r.mask, 15)
                   .arg(r.nextHop, 15)
                   .arg(r.interfaceIndex, 5)
                   .arg(r.metric, 7)
                   .arg(protocolName(r));
    }
    RouteManager manager(*platform.routes, nullptr);
    const QString gateway = manager.findlocalgateway();
    out << "Local gateway: " << (gateway.isEmpty() ? QStringLiteral("(none)") : gateway) << ", interface "
        << manager.gatewayinterface(gateway) << "\n\nNeighbours:\n";
    for (const NeighbourRow &n : platform.routes->neighbours())
        out << QStringLiteral("%1 %2 %3\n").arg(n.address, 15).arg(n.hardwareAddress, 17).arg(n.interfaceIndex, 5);

    out << "\nAdapters (DNS written through " << platform.adapters->dnsWriterName() << "):\n";
    for (const AdapterInfo &a : platform.adapters->adapters()) {
        out << a.id << " (" << a.name << "), interface " << a.interfaceIndex << "\n"
            << "  addresses:       " << listOrNone(a.addresses) << "\n"
            << "  gateways:        " << listOrNone(a.gateways) << "\n"
            << "  NameServer:      " << listOrNone(a.nameServers) << "\n"
            << "  DhcpNameServer:  " << listOrNone(a.dhcpNameServers) << "\n";
    }

    NetworkJournal journal(platform.machineStateDir(), platform.services.get(), platform.liveness.get());
    out << "\nRecovery journal: ";
    // The journal must be loaded before it is asked for anything. A failed load prints none, just
    // as an empty journal does.
    if (!journal.load() || journal.isEmpty()) {
        out << "none\n";
    } else {
        out << journal.path() << " (" << journal.deletedRoutes().size() << " deleted routes, "
            << journal.addedRoutes().size() << " added routes, " << journal.dnsEntries().size()
            << " DNS changes; written by process " << journal.ownerPid()
            << (journal.ownerRuns() ? ", which still runs" : ", which has ended") << ")\n";
    }
    return 0;
}
