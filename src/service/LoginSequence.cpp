/*
 * Takes typed credentials through field checks, tokens, discovery, the version decision and the
 * credential check, and returns at the first step that ends the login. Session values are written
 * along the way: tokens and discovery results stay in the session even when the credentials are
 * then refused, while loggedin and the login name follow only after acceptance.
 */
#include "service/LoginSequence.h"

#include "core/Session.h"
#include "core/SessionTokens.h"
#include "core/TextChoice.h"
#include "service/AccountCheck.h"
#include "service/Discovery.h"
#include "service/HttpTransport.h"
#include "service/LineListRequest.h"
#include "service/ServicePaths.h"
#include "service/ServiceProfile.h"

QString updateNoticeText(int langmode)
{
    return textFor(langmode,
                   QStringLiteral("There have been updated version, the old version may not be available, we strongly "
                                  "recommend that you download the latest version"),
                   QStringLiteral("已经新版本，旧版本可能无法使用，建议您下载最新版本"));
}

LoginOutcome runLoginSequence(Session &session, const ServiceProfile &profile, const HttpTransport &transport,
                              const QString &typedUser, const QString &typedPassword)
{
    const int mode = session.langmode;
    // Starts as Refused, so the early returns need to set only the message.
    LoginOutcome outcome;
    // The raw fields are checked; every later step uses the trimmed text.
    if (typedUser.isEmpty()) {
        outcome.message =
            textFor(mode, QStringLiteral("The user name cannot be empty"), QStringLiteral("账号不能为空"));
        return outcome;
    }
    if (typedPassword.isEmpty()) {
        outcome.message = textFor(mode, QStringLiteral("Password cannot be empty"), QStringLiteral("密码必须输入"));
        return outcome;
    }
    applyLoginTokens(session, typedUser, typedPassword, profile);

    if (!runDiscovery(session, profile, transport)) {
        outcome.message = networkMessage(mode);
        return outcome;
    }
    // The version is compared for equality, not order: "2020.5" gives the notice, "2020.6" gives
    // none. Without a forced update the login goes on and the notice travels with its outcome.
    if (session.latestversion == QLatin1String(newerVersion)) {
        session.updatenotices = 0;
        outcome.updateNotice = updateNoticeText(mode);
        if (session.updatemode == QLatin1String("3")) {
            outcome.kind = LoginOutcome::Kind::ForcedUpdate;
            return outcome;
        }
    }

    // Trimming comes after the empty checks, so a name of blanks only passes them and reaches the
    // credential check as empty text.
    const QString user = typedUser.trimmed();
    const QString password = typedPassword.trimmed();
    const CredentialCheck check = checkCredentials(session, transport, user, password);
    if (!check.accepted()) {
        outcome.message = credentialMessage(check.kind, mode);
        return outcome;
    }
    // An expired account that accepted() lets through is still logged in; its message goes out
    // beside LoggedIn instead of a refusal.
    if (check.kind == AccountAnswer::Expire) {
        session.accountexpired = QStringLiteral("2");
        outcome.message = credentialMessage(check.kind, mode);
    }
    session.loggedin = true;
    session.passwordurl = ServicePaths::address(session.accounthost, ServicePaths::mypassSave);
    session.loginuser = user;
    session.loginpass = password;
    session.accountinfo = check.answer;
    outcome.kind = LoginOutcome::Kind::LoggedIn;
    // An empty or failed line list still logs in, with no lines.
    outcome.linelist = fetchLineList(session, LineListKind::Login, user, transport).value_or(CatalogueData{});
    return outcome;
}
