/*
 * Posts the four trimmed form fields, turns the answer text into an outcome, and turns that
 * outcome into a message in the user's language. The two steps are separate, so a caller can act
 * on the outcome without showing text.
 */
#include "service/PasswordChange.h"

#include "core/Intervals.h"
#include "core/StringLib.h"
#include "core/TextChoice.h"
#include "service/HttpTransport.h"
#include "service/ServicePaths.h"

PasswordChangeOutcome requestPasswordChange(const QString &passwordurl, const PasswordChangeFields &fields,
                                            const HttpTransport &transport)
{
    // The new password and its confirmation both go out as given; a difference between them is not
    // noticed here.
    const FormFields form = {{QStringLiteral("UserID"), trimField(fields.user)},
                             {QStringLiteral("Upassword"), trimField(fields.oldPassword)},
                             {QStringLiteral("Upassword1"), trimField(fields.newPassword)},
                             {QStringLiteral("Upassword2"), trimField(fields.confirmation)}};
    const QString answer = transport.post(passwordurl, form, Intervals::httpPostTimeout).text;
    // The whole answer must match, case included: "OK" or "ok" followed by more text counts as
    // Failed.
    if (answer == QLatin1String("1"))
        return PasswordChangeOutcome::WrongCredentials;
    if (answer == QLatin1String("ok"))
        return PasswordChangeOutcome::Changed;
    return PasswordChangeOutcome::Failed;
}

QString passwordChangeMessage(PasswordChangeOutcome outcome, int langmode)
{
    switch (outcome) {
    case PasswordChangeOutcome::WrongCredentials:
        return textFor(langmode, QStringLiteral("The user name or password is incorrect, please check and try again"),
                       QStringLiteral("用户名或密码不对，请核对后再试"));
    case PasswordChangeOutcome::Changed:
        return textFor(langmode, QStringLiteral("Successfully updated"), QStringLiteral("修改成功"));
    // Failed leaves the switch and shares the last return, which also gives a text for a value
    // outside the enum.
    case PasswordChangeOutcome::Failed:
        break;
    }
    return textFor(langmode, QStringLiteral("update failed, please try again later"),
                   QStringLiteral("修改失败，请稍后再试"));
}

QString passwordChangeAddress(const QString &accounthost)
{
    return ServicePaths::address(accounthost, ServicePaths::mypassSave);
}
