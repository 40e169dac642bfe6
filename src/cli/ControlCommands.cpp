// kelvo-cli status | change-ip | disconnect: commands for the client that runs already (kelvo or
// kelvo-cli connect), sent over its control socket.
#include "cli/CliContext.h"
#include "cli/Commands.h"
#include "control/ControlClient.h"
#include "control/ControlSocketPath.h"

namespace {

int askRunningClient(CliContext &context, const QStringList &args, const QString &command, int timeoutMs)
{
    if (!args.isEmpty())
        return context.usageError(QStringLiteral("%1 takes no options").arg(command));
    const QString socketPath = controlSocketPath(context.options.platform);
    const ControlReply reply = sendControlCommand(socketPath, command, timeoutMs);
    switch (reply.outcome) {
    case ControlReply::Outcome::NoServer:
        return context.fail(QStringLiteral("no running Kelvo client (kelvo or kelvo-cli connect) with these options; "
                                           "nothing done"));
    case ControlReply::Outcome::Unreachable:
        return context.fail(reply.error);
    case ControlReply::Outcome::Answered:
        break;
    }
    if (reply.status == 0) {
        context.out << reply.text;
        return 0;
    }
    context.out.flush();
    context.err << "kelvo-cli: " << reply.text;
    context.err.flush();
    return reply.status;
}

} // namespace

int runStatusCommand(CliContext &context, const QStringList &args)
{
    return askRunningClient(context, args, QStringLiteral("status"), 10000);
}

int runChangeIpCommand(CliContext &context, const QStringList &args)
{
    // The change waits a few seconds (and cleans browsers) before it dials.
    return askRunningClient(context, args, QStringLiteral("change-ip"), 120000);
}

int runDisconnectCommand(CliContext &context, const QStringList &args)
{
    return askRunningClient(context, args, QStringLiteral("disconnect"), 60000);
}
