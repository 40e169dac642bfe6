/*
 * Derives the digests behind the authorisation code, asks the service for permission to use a
 * line, and turns the answer into the credentials to dial with. The first digest feeds the second
 * and both feed the check code, so they must be derived in that order. The request takes a
 * finished check code and passes the reply text to readAuthorisationAnswer, which uses the
 * separators and fixed texts of the ServiceProfile.
 */
#include "service/LineAuthorisation.h"

#include "core/Helpers.h"
#include "core/Intervals.h"
#include "core/Session.h"
#include "core/StringLib.h"
#include "service/Unscramble.h"
#include "core/TextChoice.h"
#include "service/HttpTransport.h"
#include "service/ServicePaths.h"
#include "service/ServiceProfile.h"

QString deriveAuthchain1(const QString &usertoken, const QString &passtoken, const ServiceProfile &profile)
{
    return md5hex(usertoken + passtoken + profile.chainWord1);
}

QString deriveAuthchain2(const QString &authchain1, const ServiceProfile &profile)
{
    return md5hex(authchain1 + profile.chainWord2);
}

QString deriveCheckcode(const QString &authchain1, const QString &authchain2, const ServiceProfile &profile)
{
    // The constant goes between the two digests; any other order gives a different code.
    return md5hex(authchain1 + profile.codeConstant + authchain2);
}

QString LineCredentials::noAnswerStatus(int langmode)
{
    return textFor(langmode, QStringLiteral("network quality is poor, please try connecting again or try again later"),
                   QStringLiteral("服务器繁忙或此时网络质量差，请更换线路或稍后再试"));
}

QString LineCredentials::unusableMessage(int langmode)
{
    return textFor(langmode,
                   QStringLiteral("Unable to query the server line information, please try connecting again or try "
                                  "again later."),
                   QStringLiteral("无法向服务器查询线路信息，请重新尝试连接或稍后再试."));
}

LineCredentials readAuthorisationAnswer(const QString &answer, const QString &loginuser, const QString &loginpass,
                                        const ServiceProfile &profile)
{
    using Kind = LineCredentials::Kind;
    if (answer.isEmpty())
        return {Kind::NoAnswer, {}, {}, false};
    // Tested before any splitting, so this fixed answer is never searched for separators.
    if (answer == profile.ownAccountAnswer)
        return {Kind::OwnAccount, loginuser, loginpass, true};
    LineCredentials result;
    const QStringList full = split5(answer, profile.fullCredentialSeparator);
    // Text after the separator marks the full form. The user name before it is Base64 applied
    // twice: "WW05aQ==" decodes to "Ym9i" and that to "bob". The password after it goes through
    // unscrambleCredential instead.
    if (!full[1].isEmpty()) {
        result = {Kind::Full, base64decode(base64decode(full[0])), unscrambleCredential(full[1], profile), false};
    } else {
        const QStringList userOnly = split5(answer, profile.userOnlySeparator);
        // Here the user name stands after the separator, not before it as in the full form, and
        // the password is the account's own because the answer brings none.
        result = {Kind::UserOnly, base64decode(base64decode(userOnly[1])), loginpass, true};
    }
    // Covers both forms: without a user name there is nothing to dial with, so a password that did
    // come out is dropped as well.
    if (result.userName.isEmpty())
        return {Kind::Unusable, {}, {}, false};
    return result;
}

LineCredentials requestLineAuthorisation(const Session &session, const QString &serverip, const QString &checkcode,
                                         const ServiceProfile &profile, const HttpTransport &transport)
{
    const FormFields fields = {{QStringLiteral("serverip"), serverip},
                               {QStringLiteral("username"), session.loginuser},
                               {QStringLiteral("Upassword"), session.loginpass},
                               {QStringLiteral("checkcode"), checkcode}};
    const HttpReply reply = transport.post(ServicePaths::address(session.accounthost, ServicePaths::ipcheck), fields,
                                           Intervals::httpAuthPostTimeout);
    // The raised flag needs no test: a raised reply has empty text, which is read as NoAnswer.
    return readAuthorisationAnswer(reply.text, session.loginuser, session.loginpass, profile);
}
