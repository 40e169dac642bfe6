/*
 * Carries a command from its login options to a logged-in session with a loaded line list.
 * takeLoginOptions strips the shared options from the arguments, cliLogIn feeds them to a
 * LoginFlow on the context's engine and turns its outcome into an exit status, and cliAreaIndex
 * can look up an area once the lines are loaded. Helpers that take an error pointer write to it on
 * failure, so it must not be null.
 */
#include "cli/CliLogin.h"

#include "account/LoginFlow.h"
#include "app/CommandOptions.h"
#include "cli/CliContext.h"
#include "cli/StdinLines.h"

std::optional<int> cliLanguageItem(const QString &name, QString *error)
{
    // The position in this list is the result, so reordering it changes which language a value
    // selects. The match is exact: "en" gives 1, "EN" is refused.
    const QStringList names = {QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("tw")};
    if (!names.contains(name)) {
        *error = QStringLiteral("unknown language \"%1\" (zh, en or tw)").arg(name);
        return std::nullopt;
    }
    return int(names.indexOf(name));
}

std::optional<CliLoginOptions> takeLoginOptions(QStringList &args, const char *command, QString *error)
{
    // What is left in args goes to the command's own parser, so this has to run before it.
    const auto given = CommandOptions::take(args, {QStringLiteral("--password-stdin")},
                                        {QStringLiteral("--user"), QStringLiteral("--lang")}, error);
    if (!given)
        return std::nullopt;
    if (!given->has(QStringLiteral("--user"))) {
        *error = QStringLiteral("%1 needs --user NAME").arg(QLatin1String(command));
        return std::nullopt;
    }
    CliLoginOptions options;
    options.user = given->value(QStringLiteral("--user"));
    options.passwordStdin = given->has(QStringLiteral("--password-stdin"));
    if (given->has(QStringLiteral("--lang"))) {
        const auto item = cliLanguageItem(given->value(QStringLiteral("--lang")), error);
        if (!item)
            return std::nullopt;
        options.langItem = *item;
    }
    return options;
}

namespace {

// A host of the service as requests address it, with its port (80 when it names none).
QString withPort(const QString &host)
{
    return host.contains(QLatin1Char(':')) ? host : host + QStringLiteral(":80");
}

// Which of the service's addresses did not answer the login: the discovery hosts when no host was
// discovered, else the account host and its backup.
QString unreachableService(EngineAssembly &engine)
{
    const Session &s = engine.session();
    const ServiceProfile &profile = engine.app().profile();
    const QString first = s.accounthost.isEmpty() ? profile.discoveryAddress() : s.accounthost;
    const QString second = s.accounthost.isEmpty() ? profile.fallbackHost : s.backuphost;
    // One address is named when there is no second or both are the same; otherwise the user would
    // read that a host failed "nor at" itself.
    if (second.isEmpty() || second == first)
        return QStringLiteral("the service could not be reached at %1").arg(withPort(first));
    return QStringLiteral("the service could not be reached at %1 nor at %2").arg(withPort(first), withPort(second));
}

} // namespace

std::optional<int> cliLogIn(CliContext &context, const CliLoginOptions &options)
{
    EngineAssembly &engine = context.engine();
    LoginFlow flow(engine.app(), engine.service(), engine.settings());
    // Turned off before any field is filled, so that the user name and language given for this run
    // do not replace the remembered ones.
    flow.setSavesChoices(false);
    // Loaded before the options are applied: the other way round, the remembered values could
    // overwrite what the command line asked for.
    flow.loadRemembered();
    if (options.langItem >= 0)
        flow.selectLang(options.langItem);
    flow.setUser(options.user);
    if (options.passwordStdin)
        flow.setPassword(readStdinSecrets({QStringLiteral("password of %1").arg(options.user)}).value(0));
    else if (flow.edt_pass().isEmpty())
        return context.usageError(
            QStringLiteral("no password: give --password-stdin, or remember one in the login window"));

    // Both flags are set by the signals connected below and read as soon as logIn returns, so the
    // connections must be made before that call, and the signals have to arrive during it.
    bool loggedIn = false;
    bool forced = false;
    QObject::connect(&flow, &LoginFlow::loggedIn, &flow, [&loggedIn] { loggedIn = true; });
    QObject::connect(&flow, &LoginFlow::updateForced, &flow, [&forced] { forced = true; });
    QObject::connect(&flow, &LoginFlow::updateAnnounced, &flow,
                     [&context, &flow] { context.fail(flow.updateNotice()); });
    flow.logIn();
    // Looked at before loggedIn, so a forced update ends the command with its own status whatever
    // else the login reported.
    if (forced)
        return context.fail(QStringLiteral("the service asks for the update at %1").arg(engine.session().downloadurl),
                            CliExit::updateForced);
    if (!loggedIn) {
        // The login's own message has been printed.
        switch (flow.outcome()) {
        // Just this case adds a message, naming the addresses tried; the others return a status
        // alone, because a second message would repeat the login's.
        case LoginFlow::Outcome::NetworkFailure:
            return context.fail(unreachableService(engine), CliExit::networkFailure);
        case LoginFlow::Outcome::Refused:
            return CliExit::loginRefused;
        default:
            return CliExit::failure;
        }
    }
    // The line list is all the commands that log in work on: say when there is none.
    if (!flow.lineListFetched())
        return context.fail(QStringLiteral("the line list could not be fetched from the service at %1")
                                .arg(withPort(engine.session().accounthost)),
                            CliExit::networkFailure);
    // The list was fetched but is empty, so this is a general failure (status 1) and not a network
    // failure (status 5).
    if (flow.lineList().isEmpty())
        return context.fail(QStringLiteral("the service's line list holds no lines"));
    engine.lines().setLanguage(engine.session().langmode, engine.app().title());
    engine.lines().load(flow.lineList(), {}, {});
    // Nothing means success here: callers return a status if they get one and carry on otherwise.
    return std::nullopt;
}

std::optional<int> cliAreaIndex(const LineCatalogue &catalogue, const QString &name, QString *error)
{
    // indexOf gives -1 for an unknown name and the first match for a repeated one. The index
    // counts within areaItems(), which is what chooseArea is given.
    const int index = int(catalogue.areaItems().indexOf(name));
    if (index < 0) {
        *error = QStringLiteral("no area \"%1\"; the areas are: %2")
                     .arg(name, catalogue.areaItems().join(QStringLiteral(", ")));
        return std::nullopt;
    }
    return index;
}
