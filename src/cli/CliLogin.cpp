#include "cli/CliLogin.h"

#include "account/AccountService.h"
#include "account/LoginFlow.h"
#include "account/LoginSettings.h"
#include "cli/CliContext.h"
#include "cli/CliOptions.h"
#include "cli/StdinLines.h"
#include "platform/Platform.h"

std::optional<int> cliLanguageItem(const QString &name, QString *error)
{
    const QStringList names = {QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("tw")};
    if (!names.contains(name)) {
        *error = QStringLiteral("unknown language \"%1\" (zh, en or tw)").arg(name);
        return std::nullopt;
    }
    return int(names.indexOf(name));
}

std::optional<CliLoginOptions> takeLoginOptions(QStringList &args, const char *command, QString *error)
{
    const auto given = CliOptions::take(args, {QStringLiteral("--password-stdin")},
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

CliLogin::CliLogin(CliContext &context)
    : m_context(context)
    , m_messages(context.err)
    , m_app(context.profile, context.platform(), m_messages)
{
}

std::optional<int> CliLogin::logIn(const CliLoginOptions &options)
{
    Platform &platform = m_app.platform();
    const std::unique_ptr<AccountService> service = createAccountService(m_app);
    const LoginSettings settings(platform.registry.get(), platform.secrets.get());
    LoginFlow flow(m_app, *service, settings);
    flow.setSavesChoices(false);
    flow.FormCreate();
    if (options.langItem >= 0)
        flow.selectLang(options.langItem);
    flow.setUser(options.user);
    if (options.passwordStdin)
        flow.setPassword(readStdinLines(1).value(0));
    else if (flow.edt_pass().isEmpty())
        return m_context.fail(
            QStringLiteral("no password: give --password-stdin, or remember one in the login window"));

    bool loggedIn = false;
    bool forced = false;
    QObject::connect(&flow, &LoginFlow::loggedIn, &flow, [&loggedIn] { loggedIn = true; });
    QObject::connect(&flow, &LoginFlow::updateForced, &flow, [&forced] { forced = true; });
    QObject::connect(&flow, &LoginFlow::updateAnnounced, &flow,
                     [this, &flow] { m_context.err << flow.updateNotice() << Qt::endl; });
    flow.btn_loginClick();
    if (forced) {
        m_context.err << m_app.session.downloadurl << Qt::endl;
        return 3;
    }
    if (!loggedIn)
        return 1;
    return std::nullopt;
}

CliCatalogue::CliCatalogue(CliLogin &login, const QString &savedArea, const QString &savedLine)
    : catalogue(login.app().profile(), table, login.messages())
{
    const int langmode = login.app().session.langmode;
    table.setLangmode(langmode);
    catalogue.setLangmode(langmode);
    catalogue.setLineList(login.app().linelist);
    catalogue.loadareas(savedArea, savedLine);
}

std::optional<int> CliCatalogue::areaIndex(const QString &name, QString *error) const
{
    const int index = int(catalogue.areaItems().indexOf(name));
    if (index < 0) {
        *error = QStringLiteral("no area \"%1\"; the areas are: %2")
                     .arg(name, catalogue.areaItems().join(QStringLiteral(", ")));
        return std::nullopt;
    }
    return index;
}
