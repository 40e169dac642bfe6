#include "cli/CliLogin.h"

#include "cli/CliContext.h"
#include "cli/StdinLines.h"
#include "core/Session.h"
#include "service/HttpTransport.h"

std::optional<CliLoginOptions> takeLoginOptions(QStringList &args, const char *command, QString *error)
{
    CliLoginOptions options;
    bool userGiven = false;
    bool passwordStdin = false;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--password-stdin")) {
            passwordStdin = true;
            continue;
        }
        if (arg != QLatin1String("--user") && arg != QLatin1String("--lang")) {
            rest << arg;
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(arg);
            return std::nullopt;
        }
        if (arg == QLatin1String("--user")) {
            options.user = args[++i];
            userGiven = true;
            continue;
        }
        const QString lang = args[++i];
        const QStringList names = {QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("tw")};
        if (!names.contains(lang)) {
            *error = QStringLiteral("unknown language \"%1\" (zh, en or tw)").arg(lang);
            return std::nullopt;
        }
        options.langmode = int(names.indexOf(lang)) + 1;
    }
    if (!userGiven || !passwordStdin) {
        *error = QStringLiteral("%1 needs --user NAME and --password-stdin").arg(QLatin1String(command));
        return std::nullopt;
    }
    args = rest;
    return options;
}

std::optional<int> loginFromCli(CliContext &context, const CliLoginOptions &options, Session &session,
                                LoginOutcome &outcome)
{
    session.langmode = options.langmode;
    const HttpTransport transport(context.profile.codePage);
    outcome = runLoginSequence(session, context.profile, transport, options.user, readStdinLines(1).value(0));
    if (!outcome.updateNotice.isEmpty())
        context.err << outcome.updateNotice << Qt::endl;
    if (outcome.kind == LoginOutcome::Kind::ForcedUpdate) {
        context.err << session.downloadurl << Qt::endl;
        return 3;
    }
    if (outcome.kind == LoginOutcome::Kind::Refused)
        return context.fail(outcome.message);
    if (!outcome.message.isEmpty())
        context.err << outcome.message << Qt::endl;
    return std::nullopt;
}
