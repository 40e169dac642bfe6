/*
 * Checks the four password fields, sends the change and reports the answer. submit calls
 * checkFields first; a failing check goes through refuse, which warns, asks for the focus and
 * stops the request. Once the fields pass, m_working is held for the length of the service call
 * and workingChanged tells the window of both ends. Only a successful change asks for the window
 * to close.
 */
#include "account/PasswordChangeFlow.h"

#include "account/AccountService.h"
#include "core/AppContext.h"
#include "core/MessagePresenter.h"
#include "core/StringLib.h"

namespace {

// Compares against the ASCII ranges because QChar::isLetterOrNumber would also accept Chinese
// characters. An empty text passes, so the caller has to test for that first.
bool asciiLettersAndDigits(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

} // namespace

PasswordChangeFlow::PasswordChangeFlow(AppContext &app, AccountService &service, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_service(service)
{
}

Captions PasswordChangeFlow::captions() const
{
    static const CaptionTable table = {
        {u"window"_qs, u"修改密码"_qs, u"Update Password"_qs, u"修改密码"_qs, {}},
        {u"sLabel1"_qs, u"用户名:"_qs, u"UserID:"_qs, u"用户名:"_qs, {}},
        {u"sLabel2"_qs, u"旧密码:"_qs, u"Password:"_qs, u"旧密码:"_qs, {}},
        {u"sLabel3"_qs, u"新密码:"_qs, u"New Password:"_qs, u"新密码:"_qs, {}},
        {u"sLabel4"_qs, u"确认密码:"_qs, u"Confirm Password:"_qs, u"确认密码:"_qs, {}},
        {u"sButton1"_qs, u"修改"_qs, u"Submit"_qs, u"修改"_qs, {}},
        {u"sButton2"_qs, u"取消"_qs, u"Cancel"_qs, u"取消"_qs, {}},
    };
    return captionsFor(table, m_app.session.langmode);
}

// The result is false in every case, so a check can warn, move the focus and fail in a single
// return statement.
bool PasswordChangeFlow::refuse(Field field, const QString &english, const QString &chinese)
{
    m_app.warn(english, chinese);
    Q_EMIT focusRequested(field);
    return false;
}

bool PasswordChangeFlow::checkFields()
{
    const QString user = trimField(UserID);
    if (user.isEmpty())
        return refuse(Field::UserID, u"The user name cannot be empty"_qs, u"用户名不能为空"_qs);
    if (!asciiLettersAndDigits(user))
        return refuse(Field::UserID, u"User name can only be letters and numbers or a combination of the two"_qs,
                      u"用户名只能为字母和数字或两者的组合"_qs);
    if (trimField(Upassword).isEmpty())
        return refuse(Field::Upassword, u"Password cannot be empty"_qs, u"旧密码不能为空"_qs);
    // Counted after trimming: "abc12" followed by a blank has six characters but counts as five
    // and is refused. An empty new password is caught here too.
    if (trimField(Upassword1).size() < 6)
        return refuse(Field::Upassword1, u"Need at least 6"_qs, u"新密码至少6位"_qs);
    if (trimField(Upassword2).isEmpty())
        return refuse(Field::Upassword2, u"Confirm Password can not be empty"_qs, u"确认密码不能为空"_qs);
    // Compared as typed: a trailing blank makes them differ.
    if (Upassword1 != Upassword2)
        return refuse(Field::Upassword1, u"The two input password do not match"_qs, u"输入的二次密码不一致"_qs);
    return true;
}

std::optional<PasswordChangeOutcome> PasswordChangeFlow::submit()
{
    // One request at a time: a second click while the first waits sends nothing.
    if (m_working || !checkFields())
        return std::nullopt;
    const QString user = trimField(UserID);

    m_working = true;
    Q_EMIT workingChanged(true);
    // The fields go out trimmed, so a new password typed twice with the same trailing blank passes
    // the comparison but is sent without it.
    const PasswordChangeOutcome outcome = m_service.changePassword(
        m_app.session, {user, trimField(Upassword), trimField(Upassword1), trimField(Upassword2)});
    // Released before the message is shown, so that the window is unlocked by the time the user
    // reads the answer.
    m_working = false;
    Q_EMIT workingChanged(false);
    // A refusal or failure warns; the success is told with the information icon.
    const Message::Kind kind =
        outcome == PasswordChangeOutcome::Changed ? Message::Kind::Information : Message::Kind::Warning;
    m_app.messages().show({kind, m_app.title(), passwordChangeMessage(outcome, m_app.session.langmode)});
    // After any other outcome the window stays open with its fields, and the user can correct them
    // and submit again.
    if (outcome == PasswordChangeOutcome::Changed)
        Q_EMIT closeRequested();
    return outcome;
}

void PasswordChangeFlow::cancel()
{
    Q_EMIT closeRequested();
}
