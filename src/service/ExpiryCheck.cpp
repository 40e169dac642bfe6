/*
 * Asks the service about the account and turns the answer into one ExpiryCheck for the caller to
 * act on. A request that raised returns at once; an answer whose class yields a message means a
 * cut-off; any other answer is searched for a days-left reminder. The session supplies the
 * credentials, the language and the count that limits reminders.
 */
#include "service/ExpiryCheck.h"

#include "core/Session.h"
#include "core/StringLib.h"
#include "core/TextChoice.h"
#include "service/ServicePaths.h"

std::optional<QString> daysLeftReminder(const QString &answer, int langmode)
{
    const QStringList pieces = split5(answer, QStringLiteral(":"));
    const QString phrase = textFor(langmode, QStringLiteral("remaind day"), QStringLiteral("剩余天数"));
    if (!pieces[0].contains(phrase, Qt::CaseInsensitive))
        return std::nullopt;
    bool whole = false;
    const qlonglong days = pieces[1].toLongLong(&whole);
    // There is no lower bound, so 0 and negative numbers count as reminders too. "remaind day:3"
    // gives "3", while "remaind day:4" and "remaind day:x" give nothing.
    if (!whole || days > 3)
        return std::nullopt;
    return pieces[1];
}

QString cutOffStatus(int langmode)
{
    return textFor(langmode, QStringLiteral("Disconnected"), QStringLiteral("已经断开"));
}

ExpiryCheck runExpiryCheck(Session &session, const HttpTransport &transport)
{
    const FormFields fields = {{QStringLiteral("UserID"), session.loginuser},
                               {QStringLiteral("Upassword"), session.loginpass}};
    const HttpReply reply = postWithRetry(session, transport, ServicePaths::datecheck, fields);
    ExpiryCheck check;
    if (reply.raised) {
        check.kind = ExpiryCheck::Kind::Unreachable;
        return check;
    }
    const int mode = session.langmode;
    check.answer = classifyAccountAnswer(reply.text);
    switch (check.answer) {
    case AccountAnswer::Expire:
    case AccountAnswer::Useup:
        check.message = credentialMessage(check.answer, mode);
        break;
    case AccountAnswer::Error:
        check.message = textFor(mode, QStringLiteral("This account  exist error, please contact customer service"),
                                QStringLiteral("此帐户存在错误，请联系客服人员"));
        break;
    case AccountAnswer::Empty:
    case AccountAnswer::Payload:
        break;
    }
    // Empty and Payload leave the message empty and go on to the reminder. The cut-off is decided
    // before the notice count is looked at, so used-up reminders cannot hide it.
    if (!check.message.isEmpty()) {
        check.kind = ExpiryCheck::Kind::CutOff;
        check.statuslabel = cutOffStatus(mode);
        return check;
    }
    // With the count at 0 or 1 a reminder can still be given; at 2 the check ends as Nothing.
    if (session.expirenotices > 1)
        return check;
    const auto days = daysLeftReminder(reply.text, mode);
    if (!days)
        return check;
    check.kind = ExpiryCheck::Kind::Reminder;
    check.balloonTitle = textFor(mode, QStringLiteral("Expired prompt"), QStringLiteral("过期提醒"));
    check.balloonText = composeText(
        mode, {TextPiece::fixed(QStringLiteral("Your Account remaind day:"), QStringLiteral("您的帐户剩余天数为")),
               TextPiece::data(*days),
               TextPiece::fixed(QStringLiteral("day,please top up in time"), QStringLiteral("天，请及时充值"))});
    // Counted only here, so answers without a reminder do not use up the allowance.
    ++session.expirenotices;
    return check;
}
