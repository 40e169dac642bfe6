/*
 * Replays the network recovery journal and prints how many routes, DNS settings and other changes
 * were undone. A problem with the journal, nothing found and an owner that still runs each end the
 * command before the counts are printed.
 */
#include "cli/CliContext.h"
#include "app/CommandOptions.h"
#include "cli/Commands.h"
#include "netconfig/NetworkJournal.h"
#include "netconfig/NetworkRecovery.h"

int runRestoreNetworkCommand(CliContext &context, const QStringList &args)
{
    QString error;
    const auto options = CommandOptions::parseAll(args, {QStringLiteral("--force")}, {}, &error);
    if (!options)
        return context.usageError(error);
    const bool force = options->has(QStringLiteral("--force"));
    Platform &platform = context.engine().platform();
    NetworkJournal journal(platform.machineStateDir(), platform.services.get(), platform.liveness.get());
    const NetworkRecovery::Result result = NetworkRecovery::replay(journal, platform, force);
    if (!result.journalProblem.isEmpty())
        return context.fail(result.journalProblem);
    if (!result.found) {
        context.out << "Nothing to restore.\n";
        return 0;
    }
    // The journal's process still runs, so the user gets its number and a choice: close it, or
    // pass --force.
    if (result.ownerRunning) {
        return context.fail(QStringLiteral("the network changes belong to process %1, which still runs; "
                                           "close it or use --force")
                                .arg(journal.ownerPid()));
    }
    context.out << "Routes put back: " << result.routesRestored << "\nRoutes of ours removed: " << result.routesRemoved
                << "\nDNS settings put back: " << result.dnsRestored << "\n";
    // Printed only when it is not zero, unlike the route and DNS counts above, which appear even
    // as 0.
    if (result.otherUndone)
        context.out << "Other changes undone: " << result.otherUndone << "\n";
    for (const QString &f : result.failures)
        context.err << "kelvo-cli: " << f << "\n";
    return result.ok() ? 0 : 1;
}
