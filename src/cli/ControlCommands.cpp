// kelvo-cli status | change-ip | disconnect: commands for the client that runs already (kelvo or
// kelvo-cli connect), sent over its control socket.
#include "cli/CliContext.h"
#include "cli/Commands.h"
#include "control/ControlClient.h"
#include "control/ControlSocketPath.h"
#include "control/ControlTarget.h"

namespace {

// Sends one command, waits up to timeoutMs for the reply and maps it to an exit status. A
// non-empty noAnswerInTime replaces the reply's error text when the wait runs out.
int askRunningClient(CliContext &context, const QString &command, int timeoutMs,
                     const QString &noAnswerInTime = {})
{
    const QString socketPath = controlSocketPath(context.options.platform);
    const ControlReply reply = sendControlCommand(socketPath, command, timeoutMs);
    switch (reply.outcome) {
    case ControlReply::Outcome::NoServer:
        return context.fail(QStringLiteral("no running Kelvo client (kelvo or kelvo-cli connect) with these options; "
                                           "nothing done"));
    case ControlReply::Outcome::Unreachable:
        // Running out of time gets its own status, since the command may still be at work in the
        // other client; other connection errors fall through to the plain failure below.
        if (!noAnswerInTime.isEmpty() && reply.error == ControlReply::notInTime())
            return context.fail(noAnswerInTime, ChangeIpStatus::noOutcome);
        return context.fail(reply.error);
    case ControlReply::Outcome::Answered:
        break;
    }
    // The running client decides the status: with 0 its text goes to stdout, otherwise to stderr,
    // and its number is returned unchanged, so scripts see the same status the client gave.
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
    if (!args.isEmpty())
        return context.usageError(QStringLiteral("status takes no options"));
    return askRunningClient(context, QStringLiteral("status"), 10000);
}

int runChangeIpCommand(CliContext &context, const QStringList &args)
{
    bool wait = true;
    int timeoutSeconds = 600;
    // Options may come in either order, and a repeated --timeout keeps the last value.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--no-wait")) {
            wait = false;
        } else if (args[i] == QLatin1String("--timeout") && i + 1 < args.size()) {
            bool whole = false;
            // The increment steps onto the value, so the loop does not read it as an option: in
            // "--timeout 30" it moves from the name to "30". Text such as "1.5" leaves whole false
            // and is refused, as are 0 and negative numbers.
            timeoutSeconds = args[++i].toInt(&whole);
            if (!whole || timeoutSeconds < 1)
                return context.usageError(QStringLiteral("--timeout takes a whole number of seconds (1 or more)"));
        } else {
            return context.usageError(QStringLiteral("unknown option \"%1\"").arg(args[i]));
        }
    }
    // This wait is fixed at two minutes, whatever --timeout says. No special text is passed, so
    // running out of time is a plain failure with status 1.
    if (!wait) {
        // The change waits a few seconds (and cleans browsers) before its first dial.
        return askRunningClient(context, QStringLiteral("change-ip --no-wait"), 120000);
    }
    // Each line tried takes a pause, the dial and the current-IP request: up to half a minute.
    return askRunningClient(context, QStringLiteral("change-ip"), timeoutSeconds * 1000,
                            QStringLiteral("no outcome within %1 s; the change goes on in the running client "
                                           "(kelvo-cli status shows how it ended)")
                                .arg(timeoutSeconds));
}

int runDisconnectCommand(CliContext &context, const QStringList &args)
{
    if (!args.isEmpty())
        return context.usageError(QStringLiteral("disconnect takes no options"));
    // The client gets up to a minute to answer, against ten seconds for status, which just asks
    // for information.
    return askRunningClient(context, QStringLiteral("disconnect"), 60000);
}
