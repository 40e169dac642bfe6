/*
 * Drives the login without any window, against a fixture whose service gives set answers and lists
 * the calls it received. The tests fill in LoginFlow's fields as a user would, call logIn(), then
 * check the session, the messages, the stored values and the order of service calls. Some use
 * LoginFlow alone; those that also check the main window's state build a MainController, whose
 * createWithLogin() hands the flow to a lambda that acts in place of the login window.
 */
#include "account/LoginFlow.h"
#include "account/UpdatePrompt.h"
#include "settings/RegistryKey.h"
#include "core/Traditional.h"
#include "app/ShutdownSequence.h"
#include "mainwindow/MainController.h"
#include "support/EngineFixture.h"

#include <QSignalSpy>
#include <QTest>

// Lets a QVariant carry the enum, so that refusals() can take it back out of the signal spy's
// arguments.
Q_DECLARE_METATYPE(LoginFlow::Field)

namespace {

// Stores a value as an earlier run would have left it, so it has to be called before
// loadRemembered() reads the store. The key is created first to give setValue() a place to write.
void writeUser(Platform &p, const QString &name, const RegistryValue &value)
{
    p.registry->createKey(Hive::CurrentUser, RegistryKey::userKey);
    p.registry->setValue(Hive::CurrentUser, RegistryKey::userKey, name, value);
}

// Returns an empty optional when the value is absent, which is how the tests check that nothing
// was saved. Callers that use -> directly expect the value to exist.
std::optional<RegistryValue> readUser(Platform &p, const QString &name)
{
    return p.registry->value(Hive::CurrentUser, RegistryKey::userKey, name);
}

} // namespace

// QtTest runs each private slot as a test, and a slot with a _data partner once per row. Each test
// makes its own EngineFixture, so no stored value or session passes from one to another and their
// order does not matter.
class TestLoginFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // With an empty store the language mode stays 0, which is not the same as choosing Simplified
    // (mode 1): the login button reads "登  陆" here but "登  录" in mode 1, and the title has no
    // space before the version.
    void firstStartKeepsDesignCaptions()
    {
        EngineFixture f;
        MainController main(*f.app, f.service, *f.settings, *f.lines, f.engine->connection(), f.engine->network());
        LoginFlow login(*f.app, f.service, *f.settings);
        login.loadRemembered();
        QCOMPARE(login.lang(), 0);
        QCOMPARE(f.app->session.langmode, 0);
        QCOMPARE(f.app->title(), u"凯沃加速器官方版v2020.4"_qs);
        QCOMPARE(login.captions().value(u"btn_login"_qs), u"登  陆"_qs);
        QCOMPARE(login.captions().value(u"sGroupBox1"_qs), u"登陆"_qs);
        QCOMPARE(login.Label3(), QString());
        QCOMPARE(main.captions().value(u"N2"_qs), u"帐户管理"_qs);
        QCOMPARE(main.captions().value(u"window"_qs), u"凯沃加速器官方版v2020.4"_qs);
        QVERIFY(!login.chkpass());
        QCOMPARE(login.edt_user(), QString());
    }

    // The stored text is the list item, one less than the language mode: "0", "1" and "2" give
    // modes 1, 2 and 3. Text that is no number leaves mode 0 and the captions of a first start.
    void rememberedLanguage_data()
    {
        QTest::addColumn<QString>("savelang");
        QTest::addColumn<int>("langmode");
        QTest::addColumn<QString>("loginButton");
        QTest::addColumn<QString>("connectButton");
        QTest::addColumn<QString>("label3");
        QTest::addColumn<QString>("title");
        QTest::newRow("simplified") << u"0"_qs << 1 << u"登  录"_qs << u"连 接"_qs << u"欢迎使用凯沃加速器官方版 v2020.4"_qs
                                    << u"凯沃加速器官方版 v2020.4"_qs;
        QTest::newRow("english") << u"1"_qs << 2 << u"Login"_qs << u"Connect"_qs
                                 << u"Welcome to use Kelvo Network Client v2020.4"_qs << u"Kelvo Network Client v2020.4"_qs;
        // This row is not simply the first one converted: the connect button comes from "启 动"
        // instead of "连 接", and Label3 repeats the title without a welcome.
        QTest::newRow("traditional") << u"2"_qs << 3 << totraditional(u"登  录"_qs) << totraditional(u"启 动"_qs)
                                     << totraditional(u"凯沃加速器官方版 v2020.4"_qs)
                                     << totraditional(u"凯沃加速器官方版 v2020.4"_qs);
        QTest::newRow("not a number") << u"x"_qs << 0 << u"登  陆"_qs << u"连 接"_qs << QString()
                                      << u"凯沃加速器官方版v2020.4"_qs;
    }
    void rememberedLanguage()
    {
        QFETCH(QString, savelang);
        QFETCH(int, langmode);
        EngineFixture f;
        // Written before the controllers are made, so the value is in place whenever they read the
        // store.
        writeUser(*f.platform, QStringLiteral("savelang"), RegistryValue::fromString(savelang));
        MainController main(*f.app, f.service, *f.settings, *f.lines, f.engine->connection(), f.engine->network());
        LoginFlow login(*f.app, f.service, *f.settings);
        login.loadRemembered();
        QCOMPARE(f.app->session.langmode, langmode);
        QTEST(login.captions().value(u"btn_login"_qs), "loginButton");
        QTEST(main.captions().value(u"btn_conn"_qs), "connectButton");
        QTEST(login.Label3(), "label3");
        QTEST(f.app->title(), "title");
        // Both windows must carry the application's title, whatever the language.
        QCOMPARE(login.captions().value(u"window"_qs), f.app->title());
        QCOMPARE(main.captions().value(u"window"_qs), f.app->title());
        // The table's header follows the language too; modes 0 and 1 share the Simplified text.
        QCOMPARE(main.table().headerData(0, Qt::Horizontal).toString(),
                 langmode == 2 ? u"Line name"_qs : langmode == 3 ? totraditional(u"线路名称"_qs) : u"线路名称"_qs);
    }

    // Items 2, 0, 1 give modes 3, 1, 2 in turn. The toggle moves between items 0 and 1, and from
    // item 2 it goes to 0.
    void languageDoubleClickToggles()
    {
        EngineFixture f;
        LoginFlow login(*f.app, f.service, *f.settings);
        login.loadRemembered();
        login.selectLang(2);
        QCOMPARE(f.app->session.langmode, 3);
        login.toggleLanguage(); // Traditional goes to Simplified, not to English
        QCOMPARE(login.lang(), 0);
        QCOMPARE(f.app->session.langmode, 1);
        login.toggleLanguage();
        QCOMPARE(login.lang(), 1);
        QCOMPARE(f.app->session.langmode, 2);
    }

    // The rows follow logIn() to the point where it stops: an empty field is refused before any
    // service call, a failed discovery before the credential check, and the rest after the check.
    // The calls column shows how far each attempt got.
    void refusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("discovers");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("label3"); // "-" hidden
        QTest::addColumn<int>("focus");      // -1 none, 0 user, 1 password
        QTest::addColumn<QStringList>("calls");
        // Failed discovery and a missing credential answer share this text; the rows tell them
        // apart by the focus and the calls.
        const QString network = u"服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试"_qs;
        // The service gets trimmed values: the rows typing " demo " and "pw " both expect this
        // same call.
        const QStringList checked{u"discover"_qs, u"check demo pw"_qs};
        QTest::newRow("empty user") << QString() << u"pw"_qs << true << QString() << u"账号不能为空"_qs << true
                                    << QString() << 0 << QStringList();
        QTest::newRow("empty password") << u"demo"_qs << QString() << true << QString() << u"密码必须输入"_qs << true
                                        << QString() << 1 << QStringList();
        QTest::newRow("no discovery") << u"demo"_qs << u"pw"_qs << false << QString() << network << false << u"-"_qs
                                      << -1 << QStringList{u"discover"_qs};
        QTest::newRow("no credential answer") << u"demo"_qs << u"pw"_qs << true << QString() << network << false
                                              << u"-"_qs << 0 << checked;
        QTest::newRow("error") << u" demo "_qs << u"pw"_qs << true << u"error"_qs << u"用户名或密码错误"_qs << false
                               << u"用户名或密码错误"_qs << 0 << checked;
        QTest::newRow("useup") << u"demo"_qs << u"pw "_qs << true << u"useup"_qs
                               << u"此帐户免费测试时间已经用完，请注册正式帐户"_qs << false
                               << u"此帐户免费测试时间已经用完，请注册正式帐户"_qs << 0 << checked;
    }
    void refusals()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, discovers);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(bool, warning);
        QFETCH(QString, label3);
        QFETCH(int, focus);
        EngineFixture f;
        f.service.discoveryAnswers = discovers;
        f.service.credentialAnswer = answer;
        LoginFlow login(*f.app, f.service, *f.settings);
        login.loadRemembered();
        login.setUser(user);
        login.setPassword(password);
        // The spies start after the fields are filled, so they count only what logIn() itself
        // emits.
        QSignalSpy focused(&login, &LoginFlow::focusRequested);
        QSignalSpy closed(&login, &LoginFlow::closeRequested);
        login.logIn();

        // Comparing the whole list also rules out a second message.
        QCOMPARE(f.messages.texts(), QStringList{message});
        QCOMPARE(f.messages.shown.first().kind == Message::Kind::Warning, warning);
        QCOMPARE(f.messages.shown.first().caption, f.app->title());
        // Hidden and empty are different results: a network failure hides Label3, while an empty
        // field leaves it visible without text.
        if (label3 == u"-"_qs) {
            QVERIFY(!login.label3Visible());
        } else {
            QVERIFY(login.label3Visible());
            QCOMPARE(login.Label3(), label3);
        }
        // A refusal asks for the focus once, or not at all in rows with -1.
        QCOMPARE(focused.size(), focus < 0 ? 0 : 1);
        if (focus >= 0)
            QCOMPARE(focused.first().first().value<LoginFlow::Field>(),
                     focus == 0 ? LoginFlow::Field::User : LoginFlow::Field::Password);
        QTEST(f.service.calls, "calls");
        // The login stays open after a refusal, so the user can try again.
        QVERIFY(closed.isEmpty());
        const Session &s = f.app->session;
        QVERIFY(!s.loggedin);
        // Even when the service has checked the pair, a refused one must not reach the session.
        QVERIFY(s.loginuser.isEmpty() && s.loginpass.isEmpty() && s.accountinfo.isEmpty());
        QVERIFY(!readUser(*f.platform, QStringLiteral("savelang"))); // nothing saved without a login
        // The busy state has to end on the refusal paths as well.
        QVERIFY(!login.working());
    }

    // Follows an accepted login all the way: from the typed fields through the service calls to
    // the session, the main window's labels, the tray and the stored values.
    void acceptedLogin()
    {
        EngineFixture f;
        // A single entry, so the catalogue size of 1 below shows that the fetched list reached the
        // main controller.
        f.service.lines = LineList{{u"A"_qs, {{u"x"_qs, u"127.0.0.1"_qs, u"90%"_qs, true, u"3"_qs, true}}}};
        MainController main(*f.app, f.service, *f.settings, *f.lines, f.engine->connection(), f.engine->network());
        int closed = 0;
        bool ok = main.createWithLogin([&](LoginFlow &shown) {
            QObject::connect(&shown, &LoginFlow::closeRequested, [&] { ++closed; });
            // Item 1 is English (mode 2), which explains the English labels below.
            shown.selectLang(1);
            shown.setUser(u" demo "_qs);
            shown.setPassword(u"pw"_qs);
            shown.logIn();
        });
        QCOMPARE(closed, 1);
        QVERIFY(ok);
        const Session &s = f.app->session;
        QVERIFY(s.loggedin);
        // Typed as " demo " and trimmed for the session.
        QCOMPARE(s.loginuser, u"demo"_qs);
        QCOMPARE(s.loginpass, u"pw"_qs);
        QCOMPARE(s.accountinfo, u"30 days left"_qs);
        QCOMPARE(s.passwordurl, u"http://127.0.0.1:1/sysadmin/useradmin/mypass_savekelvo20204.php"_qs);
        QCOMPARE(s.viewstr.size(), 8);
        // The order matters: the line list is requested only after the credentials have been
        // accepted.
        QCOMPARE(f.service.calls, (QStringList{u"discover"_qs, u"check demo pw"_qs, u"lines demo"_qs}));
        QCOMPARE(main.catalogue().lineList().size(), 1);
        QCOMPARE(main.userlabel(), u"UserName：demo  30 days left"_qs);
        QCOMPARE(main.statuslabel(), u"Disconnected"_qs);
        QCOMPARE(main.routetype(), 0);
        QVERIFY(main.trayEnabled());
        QCOMPARE(main.trayHint(), u"Kelvo Network Client v2020.4"_qs);
        // The list item is saved, not the mode: "1" for mode 2, the form that rememberedLanguage()
        // reads back.
        QCOMPARE(readUser(*f.platform, QStringLiteral("savelang"))->text, u"1"_qs);
        // Written as 0 although this test never sets it, so the value exists after a login.
        QCOMPARE(readUser(*f.platform, QStringLiteral("saveautodial"))->number, 0u);
        QVERIFY(f.messages.shown.isEmpty());
    }

    // Edits while the credential check waits change nothing: the pair the service checked is
    // the pair logged in and remembered, and the line list asks in the language of the check.
    void editsDuringTheCheckAreRefused()
    {
        EngineFixture f;
        MainController main(*f.app, f.service, *f.settings, *f.lines, f.engine->connection(), f.engine->network());
        QVERIFY(main.createWithLogin([&](LoginFlow &login) {
            login.selectLang(1);
            login.setUser(u"demo"_qs);
            login.setPassword(u"pw"_qs);
            login.setChkpass(true);
            // The service calls this while logIn() is still running, so the setters reach the flow
            // in the middle of its work. Each edit differs from the value set above; one that got
            // through would show in the checks below.
            f.service.duringRequest = [&] {
                login.setUser(u"mallory"_qs);
                login.setPassword(u"other"_qs);
                login.setChkpass(false);
                login.selectLang(2);
                login.toggleLanguage();
            };
            login.logIn();
            // The fields themselves must keep their values, not just the session.
            QCOMPARE(login.edt_user(), u"demo"_qs);
            QCOMPARE(login.lang(), 1);
        }));
        const Session &s = f.app->session;
        QCOMPARE(s.loginuser, u"demo"_qs);
        QCOMPARE(s.loginpass, u"pw"_qs);
        // Item 1 again: had selectLang(2) been accepted, the mode would be 3 and the saved
        // language "2".
        QCOMPARE(s.langmode, 2);
        QCOMPARE(f.service.calls, (QStringList{u"discover"_qs, u"check demo pw"_qs, u"lines demo"_qs}));
        QCOMPARE(readUser(*f.platform, QStringLiteral("username"))->text, u"demo"_qs);
        // Stays 1 because the attempt to untick the box was refused.
        QCOMPARE(readUser(*f.platform, QStringLiteral("savepassword"))->number, 1u);
        QCOMPARE(readUser(*f.platform, QStringLiteral("savelang"))->text, u"1"_qs);
    }

    // Without a browser the page cannot open: the user is told, with the address.
    void pageThatCannotOpenIsReported()
    {
        EngineFixture f;
        // Makes the fixture's desktop report that the page did not open.
        f.desktop().opens = false;
        LoginFlow login(*f.app, f.service, *f.settings);
        login.openShop();
        QCOMPARE(f.messages.texts(), QStringList{u"无法打开网页，请在浏览器中打开："_qs + f.profile.shopUrl});
        QCOMPARE(f.messages.shown.first().kind, Message::Kind::Information);
    }

    // An expired account logs in; its message and the user label speak the chosen language.
    void expiredAccountStillLogsIn_data()
    {
        QTest::addColumn<int>("langItem");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("userlabel");
        QTest::newRow("Simplified") << 0 << u"此帐户已过期，请及时充值后才能使用此功能"_qs
                                    << u"用户名：demo  已过期"_qs;
        QTest::newRow("English") << 1 << u"This account has expired, please recharge in time to use"_qs
                                 << u"UserName：demo  Expired"_qs;
        QTest::newRow("Traditional") << 2 << u"此帳戶已過期，請及時充值後才能使用此功能"_qs
                                     << u"用戶名：demo  已過期"_qs;
    }
    void expiredAccountStillLogsIn()
    {
        QFETCH(int, langItem);
        QFETCH(QString, message);
        QFETCH(QString, userlabel);
        EngineFixture f;
        // Unlike "error" and "useup" in refusals(), this answer brings a message and still lets
        // the login succeed.
        f.service.credentialAnswer = u"expire"_qs;
        MainController main(*f.app, f.service, *f.settings, *f.lines, f.engine->connection(), f.engine->network());
        QVERIFY(main.createWithLogin([&](LoginFlow &login) {
            login.selectLang(langItem);
            login.setUser(u"demo"_qs);
            login.setPassword(u"pw"_qs);
            login.logIn();
            QCOMPARE(login.Label3(), message);
        }));
        // The box and Label3 carry the same text, and the box appears once.
        QCOMPARE(f.messages.texts(), QStringList{message});
        // The session keeps the expiry as the text "2", not as a flag.
        QCOMPARE(f.app->session.accountexpired, u"2"_qs);
        QCOMPARE(main.userlabel(), userlabel);
    }

    void closingWithoutLoginEndsTheRun()
    {
        EngineFixture f;
        MainController main(*f.app, f.service, *f.settings, *f.lines, f.engine->connection(), f.engine->network());
        // Spies on the main controller, not on the login: cancelling the login has to close the
        // whole program.
        QSignalSpy closed(&main, &MainController::closeRequested);
        QVERIFY(!main.createWithLogin([](LoginFlow &login) { login.cancel(); }));
        QCOMPARE(closed.size(), 1);
        QVERIFY(!main.trayEnabled());
        ShutdownSequence::run(*f.engine); // no login: the line choice is not written
        // An empty optional means the value was never written, which an empty text would not show.
        QVERIFY(!f.platform->registry->value(Hive::LocalMachine, RegistryKey::machineKey, QStringLiteral("AREACombobox2")));
    }

    // Three logins share one store: the first remembers its password, the second reads it back,
    // and another without the tick must leave nothing for the last to fill in.
    void rememberedPasswordRoundTrip()
    {
        EngineFixture f;
        auto loginOnce = [&](bool remember, const QString &user, const QString &password) {
            LoginFlow login(*f.app, f.service, *f.settings);
            login.loadRemembered();
            login.setUser(user);
            login.setPassword(password);
            login.setChkpass(remember);
            login.logIn();
            QVERIFY(f.app->session.loggedin);
            // The store outlives the restart, so the next flow gets its fields from
            // loadRemembered().
            f.restart();
        };
        loginOnce(true, u" demo"_qs, u"secret 1"_qs);
        const std::optional<RegistryValue> stored = readUser(*f.platform, QStringLiteral("password"));
        QVERIFY(stored && stored->type == RegistryType::Binary);
        // The binary type alone would not show that the password is unreadable, so the bytes are
        // searched for its clear text.
        QVERIFY(!stored->bytes.contains("secret"));
        {
            LoginFlow next(*f.app, f.service, *f.settings);
            next.loadRemembered();
            QVERIFY(next.chkpass());
            QCOMPARE(next.edt_user(), u" demo"_qs); // as typed, untrimmed
            QCOMPARE(next.edt_pass(), u"secret 1"_qs);
        }
        // Without the tick neither "other" nor "pw2" is remembered. The earlier name stays stored,
        // but the next flow starts with empty fields.
        loginOnce(false, u"other"_qs, u"pw2"_qs);
        LoginFlow last(*f.app, f.service, *f.settings);
        last.loadRemembered();
        QVERIFY(!last.chkpass());
        QCOMPARE(last.edt_user(), QString());
        QCOMPARE(last.edt_pass(), QString());
        QCOMPARE(readUser(*f.platform, QStringLiteral("username"))->text, u" demo"_qs); // kept in the store
    }

    // A password stored as plain text is still accepted, and a login with the remember box ticked
    // replaces it with the binary form.
    void clearTextPasswordIsProtectedAtNextLogin()
    {
        EngineFixture f;
        writeUser(*f.platform, QStringLiteral("savepassword"), RegistryValue::fromInteger(1));
        writeUser(*f.platform, QStringLiteral("username"), RegistryValue::fromString(u"demo"_qs));
        writeUser(*f.platform, QStringLiteral("password"), RegistryValue::fromString(u"old-clear"_qs));
        LoginFlow login(*f.app, f.service, *f.settings);
        login.loadRemembered();
        QCOMPARE(login.edt_pass(), u"old-clear"_qs);
        // No field is typed: the loaded name, password and tick are what log in and are saved
        // again.
        login.logIn();
        QVERIFY(f.app->session.loggedin);
        QCOMPARE(readUser(*f.platform, QStringLiteral("password"))->type, RegistryType::Binary);
        f.restart();
        LoginFlow next(*f.app, f.service, *f.settings);
        next.loadRemembered();
        // The binary form must read back as the same password, or the conversion would lock the
        // user out.
        QCOMPARE(next.edt_pass(), u"old-clear"_qs);
    }

    void forcedUpdateSendsNoCredentialCheck()
    {
        EngineFixture f;
        // Newer than the program's 2020.4. Together with mode "3" below it makes the update
        // compulsory; optionalUpdate() leaves the mode alone and gets a prompt instead.
        f.service.latestversion = u"2020.5"_qs;
        f.service.updatemode = u"3"_qs;
        LoginFlow login(*f.app, f.service, *f.settings);
        bool prompted = false;
        // The handler is set only to show that a forced update never calls it.
        login.setUpdatePromptHandler([&](UpdatePrompt &) { prompted = true; });
        QSignalSpy closed(&login, &LoginFlow::closeRequested);
        QSignalSpy announced(&login, &LoginFlow::updateAnnounced);
        login.loadRemembered();
        login.setUser(u"demo"_qs);
        login.setPassword(u"pw"_qs);
        login.logIn();
        // The flow stops after discovery, so the typed name and password are not sent.
        QCOMPARE(f.service.calls, QStringList{u"discover"_qs});
        QCOMPARE(f.desktop().opened, QStringList{u"http://127.0.0.1:1/download.htm"_qs});
        // The login closes as it does after success; only the session's loggedin tells the two
        // apart.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(announced.size(), 1);
        QVERIFY(!prompted);
        QVERIFY(!f.app->session.loggedin);
    }

    void optionalUpdate_data()
    {
        QTest::addColumn<bool>("download");
        QTest::newRow("declined") << false;
        QTest::newRow("accepted") << true;
    }
    // Declining with later() lets the login go on to the credential check. Accepting with
    // download() opens the page, records the choice "2" and ends without a login.
    void optionalUpdate()
    {
        QFETCH(bool, download);
        EngineFixture f;
        f.service.latestversion = u"2020.5"_qs;
        MainController main(*f.app, f.service, *f.settings, *f.lines, f.engine->connection(), f.engine->network());
        QString shownLabel;
        QString promptText;
        const bool loggedIn = main.createWithLogin([&](LoginFlow &login) {
            login.setUpdatePromptHandler([&](UpdatePrompt &prompt) {
                // Read inside the handler because the label is meant to be up while the prompt is;
                // the login that follows may change it.
                shownLabel = login.Label3();
                promptText = prompt.captions().value(u"sLabel1"_qs);
                download ? prompt.download() : prompt.later();
            });
            login.setUser(u"demo"_qs);
            login.setPassword(u"pw"_qs);
            login.logIn();
        });
        QCOMPARE(shownLabel, u"已经新版本，旧版本可能无法使用，建议您下载最新版本"_qs);
        QCOMPARE(promptText, u"已经有新版，请立即下载更新，否则可能无法使用"_qs);
        // The version check is running in both cases, whatever the user chose.
        QVERIFY(main.vercheck().isActive());
        QCOMPARE(loggedIn, !download);
        QCOMPARE(f.app->session.updatechoice, download ? u"2"_qs : QString());
        QCOMPARE(f.desktop().opened.size(), download ? 1 : 0);
        // The credential check is the dividing line: sent after declining, left out after
        // accepting.
        QCOMPARE(f.service.calls.contains(u"check demo pw"_qs), !download);
    }
};

// Runs with a QCoreApplication, so no display is needed; a test that creates a widget would need
// QTEST_MAIN instead.
QTEST_GUILESS_MAIN(TestLoginFlow)
#include "tst_loginflow.moc"
