#include "account/AccountService.h"
#include "account/PasswordChangeFlow.h"
#include "app/CommandOptions.h"
#include "cli/CliContext.h"
#include "cli/CliLogin.h"
#include "cli/Commands.h"
#include "cli/StdinLines.h"
#include "core/MessagePresenter.h"
#include "service/Discovery.h"

// The password change window from the terminal: the same four fields, checks and messages. The
// service's hosts come from discovery, as at login; no login is needed, the user name is free.
int runPasswordChangeCommand(CliContext &context, const QStringList &args)
{
    QString error;
    const auto options = CommandOptions::parseAll(args, {QStringLiteral("--passwords-stdin")},
                                              {QStringLiteral("--user"), QStringLiteral("--lang")}, &error);
    if (!options)
        return context.usageError(error);
    const QString user = options->value(QStringLiteral("--user"));
    const bool passwordsStdin = options->has(QStringLiteral("--passwords-stdin"));
    int langItem = -1;
    if (options->has(QStringLiteral("--lang"))) {
        const auto item = cliLanguageItem(options->value(QStringLiteral("--lang")), &error);
        if (!item)
            return context.usageError(error);
        langItem = *item;
    }
    if (!passwordsStdin)
        return context.usageError(QStringLiteral("password-change needs --passwords-stdin"));

    EngineAssembly &engine = context.engine();
    AppContext &app = engine.app();
    if (langItem >= 0)
        app.applyLanguage(langItem);
    const QStringList secrets = readStdinSecrets(
        {QStringLiteral("current password of %1").arg(user), QStringLiteral("new password"),
         QStringLiteral("new password again")});
    AccountService &service = engine.service();
    PasswordChangeFlow change(app, service);
    change.UserID = user;
    change.Upassword = secrets.value(0);
    change.Upassword1 = secrets.value(1);
    change.Upassword2 = secrets.value(2);
    // The fields are checked before anything is sent; then the hosts are discovered as at login.
    if (!change.checkFields())
        return 1;
    Session &s = app.session;
    if (!service.discover(s)) {
        app.messages().show({Message::Kind::Information, app.title(), networkMessage(s.langmode)});
        return CliExit::networkFailure;
    }
    s.passwordurl = passwordChangeAddress(s.accounthost);
    const auto outcome = change.submit();
    if (outcome == PasswordChangeOutcome::WrongCredentials)
        return CliExit::loginRefused;
    return outcome == PasswordChangeOutcome::Changed ? CliExit::success : CliExit::failure;
}
