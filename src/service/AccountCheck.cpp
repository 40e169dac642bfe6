/*
 * Checks a login with the account service and words the outcome for the user. checkCredentials
 * posts the trimmed fields through postWithRetry, which may switch the session to the backup host,
 * and classifies the reply text. credentialMessage then turns that kind into text in the requested
 * language.
 */
#include "service/AccountCheck.h"

#include "core/Intervals.h"
#include "core/Session.h"
#include "core/StringLib.h"
#include "core/TextChoice.h"
#include "service/Discovery.h"
#include "service/ServicePaths.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAccount, "kelvo.service.account", QtWarningMsg)

AccountAnswer classifyAccountAnswer(const QString &answer)
{
    if (answer.isEmpty())
        return AccountAnswer::Empty;
    if (answer == QLatin1String("error"))
        return AccountAnswer::Error;
    if (answer == QLatin1String("expire"))
        return AccountAnswer::Expire;
    if (answer == QLatin1String("useup"))
        return AccountAnswer::Useup;
    // The words above must match exactly, so "Error" or "expire" with a trailing space counts as a
    // payload.
    return AccountAnswer::Payload;
}

HttpReply postWithRetry(Session &session, const HttpTransport &transport, const char *script, const FormFields &fields)
{
    const HttpReply first = transport.post(ServicePaths::variantAddress(session.accounthost, script, session.langmode),
                                           fields, Intervals::httpPostTimeout);
    // Only a raised reply leads to the backup host. An empty text or "error" is returned as it
    // stands.
    if (!first.raised)
        return first;
    qCDebug(lcAccount) << script << "failed on the account host; trying the backup host";
    const HttpReply second = transport.post(ServicePaths::variantAddress(session.backuphost, script, session.langmode),
                                            fields, Intervals::httpPostTimeout);
    // The session moves to the backup only once it has answered, so later calls go there first. If
    // both hosts fail, accounthost stays unchanged.
    if (!second.raised)
        session.accounthost = session.backuphost;
    return second;
}

CredentialCheck checkCredentials(Session &session, const HttpTransport &transport, const QString &user,
                                 const QString &password)
{
    const FormFields fields = {{QStringLiteral("UserID"), trimField(user)},
                               {QStringLiteral("Upassword"), trimField(password)}};
    const HttpReply reply = postWithRetry(session, transport, ServicePaths::usercheck, fields);
    return {classifyAccountAnswer(reply.text), reply.text};
}

QString credentialMessage(AccountAnswer kind, int langmode)
{
    switch (kind) {
    case AccountAnswer::Empty:
        return networkMessage(langmode);
    case AccountAnswer::Error:
        return textFor(langmode, QStringLiteral("The user name or password is incorrect"),
                       QStringLiteral("用户名或密码错误"));
    case AccountAnswer::Expire:
        return textFor(langmode, QStringLiteral("This account has expired, please recharge in time to use"),
                       QStringLiteral("此帐户已过期，请及时充值后才能使用此功能"));
    case AccountAnswer::Useup:
        return textFor(langmode,
                       QStringLiteral("This account free test time has run out, please register normal account"),
                       QStringLiteral("此帐户免费测试时间已经用完，请注册正式帐户"));
    case AccountAnswer::Payload:
        // A payload is not a failure and has no message, so the result is an empty string.
        break;
    }
    return {};
}
