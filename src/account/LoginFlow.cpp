/*
 * Runs one login from the typed fields to the fetched line list, and tells the window of its
 * progress through signals and the status text. logIn checks the fields, copies them into an
 * Attempt and passes it to login, which goes through discovery, the update policy and the
 * credential check. Each of these can end the attempt, and the outcome is set before it does. The
 * steps share the session of the AppContext, which discovery fills and the later steps read, so
 * their order is fixed. m_working keeps the fields locked meanwhile, because processEvents lets
 * user input in during a login.
 */
#include "account/LoginFlow.h"

#include "account/AccountService.h"
#include "account/UpdatePrompt.h"
#include "account/WebPages.h"
#include "core/AppContext.h"
#include "core/MessagePresenter.h"
#include "core/StringLib.h"
#include "core/Version.h"
#include "platform/Platform.h"
#include "service/Discovery.h"
#include "service/PasswordChange.h"
#include "service/ServiceProfile.h"
#include "service/SessionTokens.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <utility>

namespace {
Q_LOGGING_CATEGORY(lcLogin, "kelvo.login", QtWarningMsg)

const CaptionTable &captionTable()
{
    // The first column is the key LoginWindow::refresh looks a text up by, so a key changed here
    // must be changed there too.
    static const CaptionTable table = {
        {u"sLabel1"_qs, u"用户名:"_qs, u"UserName:"_qs, u"用户名:"_qs, {}},
        {u"sLabel2"_qs, u"密  码:"_qs, u"Password:"_qs, u"密  码:"_qs, {}},
        {u"sLabel3"_qs, u"语  言:"_qs, u"Language:"_qs, u"语  言:"_qs, {}},
        {u"chkpass"_qs, u"记住密码"_qs, u"save pass"_qs, u"记住密码"_qs, {}},
        {u"sButton2"_qs, u"购买续费"_qs, u"Top Up"_qs, u"购买续费"_qs, {}},
        {u"sButton4"_qs, u"联系客服"_qs, u"Contact QQ"_qs, u"联系客服"_qs, {}},
        {u"btn_login"_qs, u"登  陆"_qs, u"Login"_qs, u"登  录"_qs, {}},
        {u"btn_exit"_qs, u"关  闭"_qs, u"Cancel"_qs, u"关  闭"_qs, {}},
        {u"sGroupBox1"_qs, u"登陆"_qs, u"Login"_qs, u"登录"_qs, {}},
    };
    return table;
}

} // namespace

// The position in this list is the number given to applyLanguage and stored with the saved
// choices; reordering the items would give a stored choice another meaning.
const QStringList LoginFlow::languageItems = {u"简体中文"_qs, u"English"_qs, u"繁体中文"_qs};

LoginFlow::LoginFlow(AppContext &app, AccountService &service, Settings &settings, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_service(service)
    , m_settings(settings)
{
}

Captions LoginFlow::captions() const
{
    Captions c = captionsFor(captionTable(), m_app.session.langmode);
    // The title comes from the application, not from the table, so it is added to the copy made
    // for this call.
    c.insert(u"window"_qs, m_app.title());
    return c;
}

QString LoginFlow::updateNotice() const
{
    return m_app.text(u"There have been updated version, the old version may not be available, we strongly "
                      u"recommend that you download the latest version"_qs,
                      u"已经新版本，旧版本可能无法使用，建议您下载最新版本"_qs);
}

QString LoginFlow::bannerUrl() const
{
    return QStringLiteral("http://%1/kelvoclient/top.htm").arg(m_app.profile().bannerAddress());
}

void LoginFlow::loadRemembered()
{
    QCoreApplication::processEvents();
    const Settings::LoginChoices v = m_settings.loadLoginChoices();
    m_chkpass = v.savepassword;
    if (v.savepassword) {
        m_user = v.username;
        m_pass = v.password;
    }
    // A stored "1" selects item 1 and applies it. A stored "7" is a number outside the list and
    // becomes -1, which selects nothing and makes langChange return at once.
    bool ok = false;
    const int item = v.savelang.toInt(&ok);
    if (!v.savelang.isEmpty() && ok) {
        m_lang = item >= 0 && item < languageItems.size() ? item : -1;
        langChange();
    } else {
        // Nothing remembered (or not a number): item 0 shows, but no language is applied.
        m_lang = 0;
    }
    Q_EMIT changed();
}

void LoginFlow::setUser(const QString &text)
{
    if (!m_working)
        m_user = text;
}

void LoginFlow::setPassword(const QString &text)
{
    if (!m_working)
        m_pass = text;
}

void LoginFlow::setChkpass(bool on)
{
    if (!m_working)
        m_chkpass = on;
}

void LoginFlow::selectLang(int item)
{
    // The check and the line list of a running login must ask for the same language variant.
    if (m_working)
        return;
    m_lang = item >= 0 && item < languageItems.size() ? item : -1;
    langChange();
}

void LoginFlow::toggleLanguage()
{
    // From item 0 this goes to item 1; from 1, 2 or -1 it goes back to 0. Going through selectLang
    // keeps the lock of a running login in force.
    selectLang(m_lang == 0 ? 1 : 0);
}

void LoginFlow::langChange()
{
    // Without a valid item the language and the status text stay as they are and changed is not
    // emitted here; loadRemembered emits it itself afterwards.
    if (m_lang < 0)
        return;
    m_app.applyLanguage(m_lang);
    m_label3 = m_app.session.langmode == 3
                   ? m_app.text({}, Version::chineseName)
                   : m_app.text(u"Welcome to use "_qs + Version::englishName, u"欢迎使用"_qs + Version::chineseName);
    Q_EMIT changed();
}

void LoginFlow::setLabel3(const QString &text)
{
    m_label3 = text;
    // An earlier failed attempt may have hidden the line, so a new text also makes it visible
    // again.
    m_label3Visible = true;
    Q_EMIT changed();
}

void LoginFlow::hideLabel3()
{
    m_label3Visible = false;
    Q_EMIT changed();
}

void LoginFlow::cancel()
{
    if (!m_working)
        Q_EMIT closeRequested();
}

void LoginFlow::openShop()
{
    openWebPage(m_app, m_app.profile().shopUrl);
}

void LoginFlow::openServiceChat()
{
    openWebPage(m_app, m_app.profile().serviceUrl);
}

void LoginFlow::logIn()
{
    // One login at a time: the button is locked while a request waits.
    if (m_working)
        return;
    if (m_user.isEmpty()) {
        m_app.warn(u"The user name cannot be empty"_qs, u"账号不能为空"_qs);
        Q_EMIT focusRequested(Field::User);
        return;
    }
    if (m_pass.isEmpty()) {
        m_app.warn(u"Password cannot be empty"_qs, u"密码必须输入"_qs);
        Q_EMIT focusRequested(Field::Password);
        return;
    }
    // Set before login runs, since login processes events and a second click could otherwise start
    // another login inside the first. The changed signal that follows makes the window lock its
    // fields.
    m_working = true;
    m_outcome = Outcome::None;
    Q_EMIT changed();
    login({m_user, m_pass, m_chkpass, m_lang});
    m_working = false;
    Q_EMIT changed();
    // The field to correct gets the focus once it is unlocked again.
    if (const auto field = std::exchange(m_focusAfter, std::nullopt))
        Q_EMIT focusRequested(*field);
}

void LoginFlow::login(const Attempt &attempt)
{
    Session &s = m_app.session;
    applyLoginTokens(s, attempt.user, attempt.pass, m_app.profile());
    setLabel3(m_app.text(u"Connecting to server, please wait......"_qs, u"请稍候，正在向主节点获取连接信息......"_qs));
    // Lets the window paint the new status text before discover is called, which returns only once
    // it has a result.
    QCoreApplication::processEvents();

    if (!m_service.discover(s)) {
        m_outcome = Outcome::NetworkFailure;
        inform(networkMessage(s.langmode));
        QCoreApplication::processEvents();
        hideLabel3();
        return;
    }
    // When the policy returns false it has already set the outcome and asked for the window to
    // close, so nothing is left to do here.
    if (s.latestversion == QLatin1String(newerVersion) && !applyUpdatePolicy())
        return;
    if (!checkCredentials(attempt))
        return;

    // The session and the line list request get the trimmed name, while the saved choices below
    // keep the fields as typed.
    const QString user = trimField(attempt.user);
    s.loggedin = true;
    // Built after the credential check, which can still change the session. The password change
    // request is posted to this address.
    s.passwordurl = passwordChangeAddress(s.accounthost);
    s.loginuser = user;
    s.loginpass = trimField(attempt.pass);
    m_outcome = Outcome::LoggedIn;
    // A handler finds the outcome and the session values set, but lineList() still holds what an
    // earlier login left, because the fetch comes later.
    Q_EMIT loggedIn();

    if (m_savesChoices)
        m_settings.saveLoginChoices(attempt.chkpass, attempt.lang, attempt.user, attempt.pass);
    // A missing answer does not undo the login. The list is then cleared so that no lines of an
    // earlier login remain, and m_lineListFetched tells this case from an answer without lines.
    auto list = m_service.fetchLineList(s, user, false);
    m_lineListFetched = list.has_value();
    if (list)
        m_lineList = std::move(*list);
    else
        m_lineList.clear();
    Q_EMIT changed();
    Q_EMIT closeRequested();
}

bool LoginFlow::applyUpdatePolicy()
{
    Session &s = m_app.session;
    // Reset before the signal, so that whoever handles updateAnnounced finds the count at zero.
    s.updatenotices = 0;
    Q_EMIT updateAnnounced();
    if (s.updatemode == QLatin1String("3")) {
        m_outcome = Outcome::UpdateForced;
        Q_EMIT updateForced();
        Q_EMIT closeRequested();
        openWebPage(m_app, s.downloadurl);
        return false;
    }
    setLabel3(updateNotice());
    // The handler returns once the prompt is closed, so the choice can be read from the session
    // right after it. The prompt's download() writes "2" there, and that ends the login.
    UpdatePrompt prompt(m_app);
    if (m_updatePrompt)
        m_updatePrompt(prompt);
    if (s.updatechoice == QLatin1String("2")) {
        m_outcome = Outcome::UpdateDeclined;
        Q_EMIT closeRequested();
        return false;
    }
    return true;
}

void LoginFlow::inform(const QString &text)
{
    m_app.messages().show({Message::Kind::Information, m_app.title(), text});
}

// True lets the login go on, which includes an expired account; false ends it with the outcome
// already set.
bool LoginFlow::checkCredentials(const Attempt &attempt)
{
    Session &s = m_app.session;
    const CredentialCheck check = m_service.checkCredentials(s, trimField(attempt.user), trimField(attempt.pass));
    const QString message = credentialMessage(check.kind, s.langmode);
    switch (check.kind) {
    case AccountAnswer::Empty:
        m_outcome = Outcome::NetworkFailure;
        inform(message);
        hideLabel3();
        // Only noted here, because the fields are still locked; logIn asks for the focus after
        // unlocking them and empties the note, so it is asked for once.
        m_focusAfter = Field::User;
        return false;
    case AccountAnswer::Error:
    case AccountAnswer::Useup:
        m_outcome = Outcome::Refused;
        inform(message);
        // The reason stays readable in the status line after the message box is closed, unlike the
        // network failure above, which hides the line.
        setLabel3(message);
        m_focusAfter = Field::User;
        return false;
    case AccountAnswer::Expire:
        inform(message);
        setLabel3(message);
        // An expired account is still logged in: no outcome is set here, and login goes on to
        // LoggedIn. These two values mark the state in the session, with "expire" standing where
        // the service's answer is kept otherwise.
        s.accountexpired = QStringLiteral("2");
        s.accountinfo = QStringLiteral("expire");
        return true;
    case AccountAnswer::Payload:
        break;
    }
    s.accountinfo = check.answer;
    qCDebug(lcLogin) << "account accepted";
    return true;
}
