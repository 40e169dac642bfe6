/*
 * Drives ConnectionEngine through whole connections against a simulated service and a simulated
 * platform, and checks what it dials, shows, protects and clears away again. Apart from demoWorld,
 * which wires up its own objects, the tests build a fresh Rig, adjust its session, settings or
 * simulated server, and then call connectLine. Results are read from three places: the engine's
 * phase and view, the signals it emits, and the records kept by the simulated dialer, firewall,
 * adapters and service. Simulated behaviour has to be set before the connect or drop it should
 * affect, because a dial may begin inside connectLine itself. Steps that depend on timers or
 * replies are awaited with a deadline, on time scaled down by an environment variable.
 */
#include "connection/ConnectionEngine.h"
#include "core/AppContext.h"
#include "core/Intervals.h"
#include "core/MessagePresenter.h"
#include "service/SessionTokens.h"
#include "core/Wait.h"
#include "netconfig/NetworkConfig.h"
#include "platform/factory/PlatformFactory.h"
#include "platform/sim/SimDialer.h"
#include "platform/sim/SimFirewall.h"
#include "platform/sim/SimL2tpSupport.h"
#include "platform/sim/SimNetworkAdapters.h"
#include "platform/sim/SimulationControl.h"
#include "service/ServiceProfile.h"
#include "support/SimServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

// Real milliseconds, since QSignalSpy::wait takes unscaled time. It is an upper bound for a step
// that should finish far sooner, so raising it slows only failing tests.
constexpr int kDeadline = 5000;

// Records messages and lets a test look at the engine at the moment one is shown.
struct WatchingPresenter : MessagePresenter {
    // The message is stored before the callback runs, so onShow already finds it in shown.
    // Returning true at once means no test ever blocks on a dialog, and whatever the engine does
    // after a message follows immediately.
    bool show(const Message &message) override
    {
        shown.append(message);
        if (onShow)
            onShow(message);
        return true;
    }
    // Keeps the order of showing, so a test can compare the whole list and thereby also prove that
    // no further message appeared.
    QStringList texts() const
    {
        QStringList out;
        for (const Message &m : shown)
            out << m.text;
        return out;
    }
    QList<Message> shown;
    // Runs synchronously inside show(), while the engine is still in the middle of the step that
    // raised the message. That is what lets serviceCutsOff check that the hang-up came before the
    // text.
    std::function<void(const Message &)> onShow;
};

QJsonObject line(const QString &server, const QString &kind, const QString &auth = {}, const QString &user = {},
                 const QString &password = {})
{
    QJsonObject o{{QStringLiteral("name"), server},
                  {QStringLiteral("server"), server},
                  {QStringLiteral("l2tp"), 1},
                  {QStringLiteral("kind"), kind}};
    if (!auth.isEmpty())
        o.insert(QStringLiteral("auth"), auth);
    if (!user.isEmpty())
        o.insert(QStringLiteral("lineuser"), user);
    if (!password.isEmpty())
        o.insert(QStringLiteral("linepassword"), password);
    return o;
}

// One run: the service simulator, the simulated platform, the network configuration and the
// engine, logged in as demo in English mode.
struct Rig {
    // The body runs after all member initialisers, so the engine already exists when the service
    // starts and the session is filled. That works because nothing connects until a test asks for
    // it; settings made here or later in the test are in place by then.
    explicit Rig(const QJsonObject &account = {}, const QJsonArray &faults = {})
    {
        QJsonObject a{{QStringLiteral("user"), QStringLiteral("demo")},
                      {QStringLiteral("password"), QStringLiteral("demo123")},
                      {QStringLiteral("currentip"), QStringLiteral("198.51.100.23")},
                      {QStringLiteral("areas"),
                       QJsonArray{QJsonObject{
                           {QStringLiteral("name"), QStringLiteral("A")},
                           {QStringLiteral("lines"),
                            QJsonArray{line(QStringLiteral("127.0.0.41"), QStringLiteral("1")),
                                       line(QStringLiteral("127.0.0.45"), QStringLiteral("5")),
                                       line(QStringLiteral("127.0.0.42"), QStringLiteral("2"), QStringLiteral("user"),
                                            QStringLiteral("lu42")),
                                       line(QStringLiteral("127.0.0.43"), QStringLiteral("9"), QStringLiteral("full"),
                                            QStringLiteral("lu43"), QStringLiteral("pw43")),
                                       line(QStringLiteral("127.0.0.44"), QString()),
                                       line(QStringLiteral("127.0.0.46"), QStringLiteral("9"), QStringLiteral("full"),
                                            QStringLiteral("名字"), QStringLiteral("密码")),
                                       line(QStringLiteral("127.0.0.47"), QStringLiteral("2"), QStringLiteral("user"),
                                            QStringLiteral("名字"))}}}}}};
        // insert() replaces a key that exists and adds one that does not, so a test passes only
        // what differs. With {"daysleft": 3} the default user, password and areas stay and one
        // field is added.
        for (auto it = account.begin(); it != account.end(); ++it)
            a.insert(it.key(), it.value());
        QString error;
        // A failure to start cannot be reported with QVERIFY from a constructor, so it is kept in
        // started and the reason is logged. Tests check started first; otherwise a later failure
        // would look like an engine error.
        started = sim.start({{QStringLiteral("accounts"), QJsonArray{a}}, {QStringLiteral("faults"), faults}}, profile,
                            &error);
        if (!started)
            qWarning() << error;
        // A reference, so the assignments below reach the session the engine works with. A copy
        // would leave the engine with an empty login.
        Session &s = app->session;
        // 2 selects English, which the expected texts in most tests rely on. Rows that need other
        // wording set langmode themselves: 0 and 1 give Simplified and 3 gives Traditional
        // Chinese.
        s.langmode = 2;
        s.loginuser = QStringLiteral("demo");
        s.loginpass = QStringLiteral("demo123");
        s.accountinfo = QStringLiteral("Time left: 30 days");
        s.accounthost = sim.host();
        // Uses a port on which nothing listens, so a test that also takes accounthost away is left
        // with no address that could answer.
        s.backuphost = QStringLiteral("127.0.0.1:%1").arg(SimServer::closedPort());
        s.ipshowhost = sim.host();
        s.userpeerip = QStringLiteral("203.0.113.7");
        s.directip = QStringLiteral("127.0.0.9");
        // Comes after loginuser and loginpass are set because it is handed both. A test that
        // changes loginuser afterwards, as credentialBytes does, keeps the tokens made for demo.
        applyLoginTokens(s, s.loginuser, s.loginpass, profile);
    }

    // These shortcuts return the platform's own simulators by reference, so a change made through
    // them affects the dialer and L2TP support the engine uses.
    SimDialer &dialer() { return platform->simulation()->dialer(); }
    SimL2tpSupport &l2tp() { return platform->simulation()->l2tp(); }
    // Requests to one script, in order.
    QList<QJsonObject> requests(const QString &script) const
    {
        // The result is a snapshot: polling code must call this again on each pass, as the lambdas
        // given to Wait::until do, or it would never see a new request.
        QList<QJsonObject> out;
        for (const QJsonObject &r : sim.requests()) {
            // Matches any path that contains the script name, so callers need not know its folder
            // or extension. A name that is part of another script's name would collect both.
            if (r.value(QStringLiteral("path")).toString().contains(script))
                out << r;
        }
        return out;
    }
    static ConnectionTarget target(const QString &server, const QString &kind,
                                   DialProtocol protocol = DialProtocol::Pptp, bool encrypt128 = false)
    {
        // Positional initialisation, so the order must follow the fields of ConnectionTarget. The
        // address fills both server fields, and the true marks the line as found; connectRefusals
        // clears that flag to get the opposite case.
        return {server, true, server, kind, protocol, encrypt128};
    }
    // Returns false when the deadline passes without a connection, which makes the caller's
    // QVERIFY fail. It does not stop early on a failed dial, so tests that expect failure wait for
    // connectFailed instead.
    bool connectAndWait(const ConnectionTarget &t)
    {
        engine->connectLine(t);
        return Wait::until([&] { return engine->connected(); }, kDeadline);
    }

    // Declaration order matters from here on. Members are built top to bottom and destroyed bottom
    // to top: platform needs the path of dir, app needs profile, platform and messages, network
    // needs platform, and engine needs app and network. Moving one above something it uses would
    // hand out a reference to an object that does not exist yet.
    QTemporaryDir dir;
    ServiceProfile profile = ServiceProfile::builtIn();
    SimServer sim;
    bool started = false;
    std::unique_ptr<Platform> platform = createPlatform({PlatformKind::Sim, dir.path()});
    WatchingPresenter messages;
    std::unique_ptr<AppContext> app = std::make_unique<AppContext>(profile, *platform, messages);
    NetworkConfig network{*platform};
    std::unique_ptr<ConnectionEngine> engine = std::make_unique<ConnectionEngine>(*app, network);
};

// The starting point for a simulated server with special behaviour; nothing is changed until it is
// passed to setServer. Addresses that were never described this way still accept a dial, as
// kindTable shows. In tests that fetch a column called server, the local variable hides this
// function.
SimWorldServer server(const QString &address)
{
    SimWorldServer s;
    s.address = address;
    s.connectMs = 1000;
    return s;
}

} // namespace

// QTest runs the private slots in order and calls a slot once per row of the slot with the same
// name plus _data. No fields are kept here, so what one row does to its session or simulators
// cannot reach the next.
class ConnectionEngineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so the scale is in the environment before any Rig exists.
    // At 0.001 an interval of 30 seconds becomes 30 ms, which lets redials, reports and verdicts
    // happen within the deadline.
    void initTestCase() { qputenv("KELVO_TIME_SCALE", "0.001"); }

    // Kinds 1 and 3–7 dial with the account's password and ask the service nothing; every other
    // kind asks the line authorisation first and dials what it hands out.
    void kindTable_data()
    {
        // In the rows, asked says whether an authorisation request must have reached the service,
        // and ownaccount whether the engine counts the dial as made with the account's own
        // credentials.
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("ownaccount");
        QTest::newRow("kind 1") << "127.0.0.41" << "1" << "demo" << "demo123" << false << true;
        // For this kind the user name gets a prefix and a backslash in front of demo, while the
        // password stays that of the account.
        QTest::newRow("kind 5") << "127.0.0.45" << "5" << "zadurivid05\\demo" << "demo123" << false << true;
        // Only the name is replaced by the line's lu42; the password is still the account's. The
        // engine therefore still counts it as the own account, unlike the next row, where both
        // parts come from the line.
        QTest::newRow("kind 2, user only") << "127.0.0.42" << "2" << "lu42" << "demo123" << true << true;
        QTest::newRow("kind 9, full") << "127.0.0.43" << "9" << "lu43" << "pw43" << true << false;
        // Asking does not imply line credentials: this line has no auth field, so the request is
        // made and the account's own name and password are dialled all the same.
        QTest::newRow("empty kind, own account") << "127.0.0.44" << "" << "demo" << "demo123" << true << true;
    }

    void kindTable()
    {
        QFETCH(QString, server);
        QFETCH(QString, kind);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, asked);
        QFETCH(bool, ownaccount);
        Rig rig;
        QVERIFY(rig.started);
        QVERIFY(rig.connectAndWait(Rig::target(server, kind)));
        QCOMPARE(rig.dialer().dials().size(), 1);
        const auto dial = rig.dialer().dials().first();
        QCOMPARE(dial.credentials.userName, user.toUtf8());
        QCOMPARE(dial.credentials.password, password.toUtf8());
        QCOMPARE(dial.entry.server, server);
        QCOMPARE(rig.engine->ownaccount(), ownaccount);
        const auto asks = rig.requests(QStringLiteral("ipcheck"));
        // Compares the exact count, so a needless request for kinds 1 and 5 fails here just as a
        // repeated one does for the others.
        QCOMPARE(asks.size(), asked ? 1 : 0);
        if (asked) {
            const auto form = SimServer::form(asks.first());
            // The fields are compared by position as well as by name. The size check comes first
            // so that the indexes 0 and 3 below exist.
            QCOMPARE(form.size(), 4);
            QCOMPARE(form[0], qMakePair(QStringLiteral("serverip"), server));
            // The code sent must be the one the engine still holds after connecting, so it may not
            // be regenerated between the request and the dial.
            QCOMPARE(form[3], qMakePair(QStringLiteral("checkcode"), rig.engine->checkcode()));
        }
        // The entry is gone once the tunnel is up; the connection stays locked and disconnectable.
        QVERIFY(rig.dialer().entries().isEmpty());
        QCOMPARE(rig.engine->phase(), ConnectionEngine::Phase::Connected);
        QVERIFY(rig.engine->view().controlsLocked);
        QVERIFY(rig.engine->view().btnDisconnEnabled);
        QCOMPARE(rig.engine->view().linelabel, QStringLiteral("Line:") + server);
    }

    // The tunnel authenticates with exactly the bytes the service sent (here GBK), in every answer
    // form; the account's own name and password go in the service's code page, as the login sent
    // them.
    void credentialBytes_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("loginuser");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("password");
        // The line's user 名字 is two characters and becomes the four bytes c3 fb d7 d6 in GBK;
        // UTF-8 would need six. A conversion through the wrong code page therefore shows up in
        // length as well as content.
        QTest::newRow("full") << "127.0.0.46" << "9" << "demo" << QByteArray::fromHex("c3fbd7d6")
                              << QByteArray::fromHex("c3dcc2eb");
        QTest::newRow("user only") << "127.0.0.47" << "2" << "demo" << QByteArray::fromHex("c3fbd7d6")
                                   << QByteArray("demo123");
        // An ASCII prefix followed by 用户 as four GBK bytes. It checks that prefix and name are
        // joined in the service's code page and not encoded as UTF-8 at the end.
        QTest::newRow("own account") << "127.0.0.45" << "5" << QStringLiteral("用户") << QByteArray("zadurivid05\\\xd3\xc3\xbb\xa7")
                                     << QByteArray("demo123");
    }

    void credentialBytes()
    {
        QFETCH(QString, server);
        QFETCH(QString, kind);
        QFETCH(QString, loginuser);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, password);
        Rig rig;
        QVERIFY(rig.started);
        // Replaced after the Rig has filled the session and before the connect, which reads the
        // name when it builds the credentials. The lines that supply their own user name are not
        // affected by it.
        rig.app->session.loginuser = loginuser;
        QVERIFY(rig.connectAndWait(Rig::target(server, kind)));
        const auto dial = rig.dialer().dials().first();
        // Compared as hex because these bytes are not valid UTF-8 and a mismatch would be
        // unreadable in the log.
        QCOMPARE(dial.credentials.userName.toHex(), user.toHex());
        QCOMPARE(dial.credentials.password.toHex(), password.toHex());
    }

    // Entry names, the session identifier and the entry's device and encryption.
    void entryProperties()
    {
        Rig rig;
        QVERIFY(rig.started);
        // No wait is needed before the next steps: a kind 1 line asks the service nothing, so its
        // dial is already recorded when connectLine returns.
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"), DialProtocol::Pptp, true));
        // Changed between the two connects to show that the device name follows the language at
        // the time of the dial: the first entry has the English name, the second the Chinese one.
        rig.app->session.langmode = 1;
        rig.engine->disconnectLine();
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"), DialProtocol::L2tp, true));
        const auto dials = rig.dialer().dials();
        QCOMPARE(dials.size(), 2);
        QCOMPARE(dials[0].entry.deviceName, QStringLiteral("WAN Miniport (PPTP)"));
        QVERIFY(dials[0].entry.requireMaxEncryption);
        QCOMPARE(dials[1].entry.deviceName, QStringLiteral("WAN 微型端口 (L2TP)"));
        QVERIFY(!dials[1].entry.requireMaxEncryption); // 128-bit applies to PPTP only
        // Digits only, in three parts of 4, 3 to 6 and 2 to 3, so the name has between 9 and 13
        // digits.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}\\d{3,6}\\d{2,3}$")).match(rig.engine->entryname()).hasMatch());
        // The identifier has the same two variable parts between two groups of eight, giving 21 to
        // 25 digits. The first group is today's date, for example 20300102 for 2 January 2030, as
        // the check after this one requires.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{8}\\d{3,6}\\d{2,3}\\d{8}$"))
                    .match(rig.engine->uniqueid())
                    .hasMatch());
        QVERIFY(rig.engine->uniqueid().startsWith(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    }

    // The dial's error codes end the dial at once with the reason; the window is idle again.
    void dialErrors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("wrongPassword");
        QTest::addColumn<QString>("status");
        // This code is not injected like the others. The simulated server is given a different
        // password, so 691 comes from comparing credentials and the row also covers the path by
        // which they reach the server.
        QTest::newRow("691") << 691 << true << "Error:691 Username or password cannot be verified";
        QTest::newRow("800") << 800 << false << "Error:800 May your network to limit or the line fault";
        QTest::newRow("619") << 619 << false << "Error:619 May your network to limit or the line fault";
        QTest::newRow("633") << 633 << false << "Error:633 System fault, please open the client or restart the computer";
        QTest::newRow("718") << 718 << false << "Error:718 Unable to connect, please replace the line";
    }

    void dialErrors()
    {
        QFETCH(int, code);
        QFETCH(bool, wrongPassword);
        QFETCH(QString, status);
        Rig rig;
        QVERIFY(rig.started);
        SimWorldServer s = server(QStringLiteral("127.0.0.41"));
        // The server expects "changed" while the engine dials with demo123. The other rows leave
        // the credentials alone and make the server fail with the code itself.
        if (wrongPassword)
            s.credentials = QList<SimWorldCredential>{{QStringLiteral("demo"), QStringLiteral("changed"), false}};
        else
            s.failCode = code;
        rig.dialer().world().setServer(s);
        // The spy must exist before connectLine, or a failure emitted early would be lost.
        QSignalSpy failed(rig.engine.get(), &ConnectionEngine::connectFailed);
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1")));
        // wait() sees only signals emitted after it is called. It suffices here because these
        // failures arrive from the event loop, after connectLine has returned.
        QVERIFY(failed.wait(kDeadline));
        const ConnectFailure failure = failed.first().first().value<ConnectFailure>();
        // Decided by the poll, not by the 14-second verdict.
        QCOMPARE(int(failure.cause), int(ConnectFailure::Cause::DialError));
        QCOMPARE(failure.code, code);
        QCOMPARE(rig.engine->view().statuslabel, status);
        QVERIFY(rig.engine->view().statuslabelRed);
        // From here on the test checks that the failure left nothing behind: controls released,
        // entry deleted and the handle back to 0, so that the next connect starts from a clean
        // state.
        QCOMPARE(rig.engine->phase(), ConnectionEngine::Phase::Idle);
        QVERIFY(!rig.engine->view().controlsLocked);
        QVERIFY(rig.engine->view().btnConnEnabled);
        QVERIFY(!rig.engine->view().btnDisconnEnabled);
        QVERIFY(rig.dialer().entries().isEmpty());
        QCOMPARE(rig.engine->connhandle(), DialHandle(0));
    }

    // What the dialer saw behind a failed dial is a second line under the error, worded in the
    // language; a program's own words stay as written, made harmless. A dial that cannot start
    // names it after the code.
    void dialCausesAreShown_data()
    {
        QTest::addColumn<int>("langmode");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<QJsonObject>("cause");
        QTest::addColumn<QString>("status");
        QTest::newRow("no PPP in the kernel, English")
            << 2 << false
            << QJsonObject{{u"kind"_qs, u"no-kernel-ppp"_qs},
                           {u"status"_qs, 4},
                           {u"line"_qs, u"Couldn't open the /dev/ppp device: No such file or directory"_qs}}
            << u"Error:633 System fault, please open the client or restart the computer\nThis computer's kernel has "
               "no PPP support (pppd status 4: Couldn't open the /dev/ppp device: No such file or directory)"_qs;
        // The program's line is 327 characters long and must be cut. The text up to the quote
        // takes 21 characters, the escape character and the newline each become U+FFFD around [2J
        // for another 5, and the ellipsis takes 1. Those 27 leave kMaxLine - 27 places for the
        // x's, so the result is exactly kMaxLine long. The closing quote falls away with the rest.
        QTest::newRow("pppd's own line made safe, Simplified")
            << 0 << false
            << QJsonObject{{u"kind"_qs, u"program-ended"_qs},
                           {u"program"_qs, u"pppd"_qs},
                           {u"status"_qs, 2},
                           {u"line"_qs, u"unrecognized option '\u001b[2J\n"_qs + QString(300, u'x') + u"'"_qs}}
            << u"错误：633 系统故障，请重新打开客户端或重新启动电脑\npppd 已结束，状态 2：unrecognized option "
               "'\uFFFD[2J\uFFFD"_qs +
                   QString(DialCause::kMaxLine - 27, u'x') + u"\u2026"_qs;
        // When the dial cannot start, the cause follows the code on the same line after a dash and
        // replaces the general text for 633. In the two rows above it stands on a line of its own
        // below that text.
        QTest::newRow("pptp missing at the start, Traditional")
            << 3 << true
            << QJsonObject{{u"kind"_qs, u"program-missing"_qs},
                           {u"program"_qs, u"pptp"_qs},
                           {u"path"_qs, u"/usr/sbin/pptp"_qs}}
            << u"錯誤代碼633-pptp 未安裝（/usr/sbin/pptp；軟件包 pptp-linux）"_qs;
    }

    void dialCausesAreShown()
    {
        QFETCH(int, langmode);
        QFETCH(bool, atStart);
        QFETCH(QJsonObject, cause);
        QFETCH(QString, status);
        Rig rig;
        QVERIFY(rig.started);
        rig.app->session.langmode = langmode;
        SimWorldServer s = server(QStringLiteral("127.0.0.41"));
        s.failCode = 633;
        s.failCause = DialCause::fromJson(cause);
        s.failAtStart = atStart;
        // Must come before the connect. With failAtStart the dial is refused inside connectLine,
        // so a later change to the server would have no effect.
        rig.dialer().world().setServer(s);
        QSignalSpy failed(rig.engine.get(), &ConnectionEngine::connectFailed);
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1")));
        // A dial that cannot start fails before connectLine returns, and wait() alone would then
        // sit out the deadline for a second signal. The count is therefore checked first, and
        // waiting is left to the case that fails later.
        QVERIFY(failed.count() == 1 || failed.wait(kDeadline));
        const ConnectFailure failure = failed.first().first().value<ConnectFailure>();
        QCOMPARE(int(failure.cause),
                 int(atStart ? ConnectFailure::Cause::DialNotStarted : ConnectFailure::Cause::DialError));
        QCOMPARE(failure.code, 633);
        QCOMPARE(rig.engine->view().statuslabel, status);
        // The failure carried by the signal must have the same wording as the status line, so a
        // receiver can show it without building the text again.
        QCOMPARE(failure.text, status);
    }

    void hangingDialGetsTheVerdict()
    {
        Rig rig;
        QVERIFY(rig.started);
        SimWorldServer s = server(QStringLiteral("127.0.0.41"));
        // The server neither accepts nor refuses, so polling never yields a result and only the
        // engine's own time limit can end the dial.
        s.hang = true;
        rig.dialer().world().setServer(s);
        QSignalSpy failed(rig.engine.get(), &ConnectionEngine::connectFailed);
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1")));
        // Establishes that the dial was really under way; otherwise a connect refused at once
        // could pass for one that ran into the limit.
        QCOMPARE(rig.engine->phase(), ConnectionEngine::Phase::Dialling);
        QVERIFY(failed.wait(kDeadline));
        QCOMPARE(int(failed.first().first().value<ConnectFailure>().cause), int(ConnectFailure::Cause::NoVerdict));
        QCOMPARE(rig.engine->view().statuslabel, QStringLiteral("Unable to connect, please replace the other line retry"));
        QCOMPARE(rig.engine->phase(), ConnectionEngine::Phase::Idle);
        QVERIFY(rig.engine->view().btnConnEnabled);
        QVERIFY(!rig.engine->dialupcheck().isActive());
        QVERIFY(rig.dialer().entries().isEmpty());
        // The dialer keeps its record of past dials, so the old handle can still be queried. It
        // must read as disconnected, which shows that the engine hung up and did not merely stop
        // watching.
        QCOMPARE(rig.dialer().status(rig.dialer().dials().first().handle).state, int(DialState::Disconnected));
    }

    // Once the tunnel is up: the preset, else the servers the VPN server handed out, else the
    // warning that DNS is not protected, in the window's language. All of it ends with the
    // connection.
    void dnsOfTheTunnel_data()
    {
        QTest::addColumn<QString>("selectdnsindex");
        QTest::addColumn<QStringList>("handedOut");
        QTest::addColumn<int>("langmode");
        QTest::addColumn<DnsProtection>("protection");
        QTest::addColumn<QString>("eth0");
        QTest::addColumn<QString>("warning");
        const QStringList tunnel{QStringLiteral("10.64.0.53")};
        QTest::newRow("preset") << QStringLiteral("3") << tunnel << 2 << DnsProtection::Preset
                                << QStringLiteral("eth0=119.29.29.29") << QString();
        QTest::newRow("the server's") << QString() << tunnel << 2 << DnsProtection::Tunnel
                                      << QStringLiteral("eth0=10.64.0.53") << QString();
        QTest::newRow("none, English") << QString() << QStringList() << 2 << DnsProtection::NotProtected << QString()
                                       << QStringLiteral("DNS is not protected");
        // Index 1 selects no preset, just like the empty index in the row above: with no servers
        // handed out, both end unprotected and write nothing to the adapter.
        QTest::newRow("none, Simplified") << QStringLiteral("1") << QStringList() << 1 << DnsProtection::NotProtected
                                          << QString() << QStringLiteral("DNS 未受保护");
    }

    void dnsOfTheTunnel()
    {
        QFETCH(QString, selectdnsindex);
        QFETCH(QStringList, handedOut);
        QFETCH(QString, eth0);
        QFETCH(int, langmode);
        Rig rig;
        QVERIFY(rig.started);
        rig.app->session.langmode = langmode;
        SimWorldServer s = server(QStringLiteral("127.0.0.41"));
        s.dnsServers = handedOut;
        rig.dialer().world().setServer(s);
        // The second argument is the address the preset row expects on eth0. It is passed in every
        // row, so the index alone decides whether it is used.
        rig.network.dns().firstShow(selectdnsindex, QStringLiteral("119.29.29.29"));
        // Choosing a preset must not put it in force; protection begins with the tunnel.
        QCOMPARE(rig.engine->dnsInForce().protection, DnsProtection::Off);

        QVERIFY(rig.connectAndWait(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"))));
        // QTEST compares with the column of the given name in the current row, which is why
        // protection and warning are not fetched above.
        QTEST(rig.engine->dnsInForce().protection, "protection");
        QTEST(rig.engine->view().dnsWarning, "warning");
        SimNetworkAdapters &adapters = rig.platform->simulation()->adapters();
        // Compared while still connected, so that whatever the disconnect does to the adapter does
        // not count. The full list is compared, so a second write or one to another adapter would
        // fail too.
        QCOMPARE(adapters.writes(), eth0.isEmpty() ? QStringList() : QStringList{eth0});

        rig.engine->disconnectLine();
        QCOMPARE(rig.engine->dnsInForce().protection, DnsProtection::Off);
        QVERIFY(rig.engine->view().dnsWarning.isEmpty());
    }

    // Line credentials: the report (its eight fields in order), the expiry check and the current
    // IP after the longer wait. Own credentials: neither timer.
    void sessionReports()
    {
        Rig rig;
        QVERIFY(rig.started);
        SimWorldServer s = server(QStringLiteral("127.0.0.43"));
        // A recognisable tunnel address, looked for again as clientip in the report. It differs
        // from userpeerip, so swapping the two fields would be noticed.
        s.localAddress = QStringLiteral("10.9.8.7");
        rig.dialer().world().setServer(s);
        QVERIFY(rig.connectAndWait(Rig::target(QStringLiteral("127.0.0.43"), QStringLiteral("9"))));
        QVERIFY(rig.engine->statuscheck().isActive());
        QVERIFY(rig.engine->datecheck().isActive());
        QVERIFY(Wait::until([&] { return !rig.requests(QStringLiteral("statuscheck")).isEmpty(); }, kDeadline));
        const auto form = SimServer::form(rig.requests(QStringLiteral("statuscheck")).first());
        QStringList names;
        for (const auto &f : form)
            names << f.first;
        // The joined names fix the number, spelling and order of the fields in one comparison,
        // which also covers the indexes used below.
        QCOMPARE(names.join(QLatin1Char(',')),
                 QStringLiteral("serverip,userpeerip,clientip,uniqueid,username,xmitdata,recvdata,onlinetime"));
        QCOMPARE(form[0].second, QStringLiteral("127.0.0.43"));
        QCOMPARE(form[1].second, QStringLiteral("203.0.113.7"));
        QCOMPARE(form[2].second, QStringLiteral("10.9.8.7"));
        QCOMPARE(form[3].second, rig.engine->uniqueid());
        // The report names the account, although the tunnel itself was dialled as lu43.
        QCOMPARE(form[4].second, QStringLiteral("demo"));
        // Traffic and time change from run to run, so only their range is checked. A field that is
        // not a number converts to 0 and fails the first of these checks.
        QVERIFY(form[5].second.toULongLong() > 0);
        QVERIFY(form[7].second.toLongLong() >= 0);
        // The label stays empty until the current IP has been fetched, which happens later than
        // the first report. The address expected next is the currentip of the Rig's default
        // account.
        QVERIFY(Wait::until([&] { return !rig.engine->view().localiplabel.isEmpty(); }, kDeadline));
        QCOMPARE(rig.engine->view().localiplabel, QStringLiteral("Current IP：198.51.100.23"));
        QCOMPARE(rig.app->session.currentip, QStringLiteral("198.51.100.23"));

        // Disconnecting stops both timers and clears the label. Without this step the checks after
        // the second connect could be met, or broken, by what the first one left over.
        rig.engine->disconnectLine();
        QVERIFY(!rig.engine->statuscheck().isActive());
        QVERIFY(!rig.engine->datecheck().isActive());
        QVERIFY(rig.engine->view().localiplabel.isEmpty());
        QVERIFY(rig.connectAndWait(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"))));
        QVERIFY(!rig.engine->statuscheck().isActive());
        QVERIFY(!rig.engine->datecheck().isActive());
    }

    // The service cuts the account off: the connection is down before the user reads why.
    void serviceCutsOff_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("message");
        // The key and value are added to the service account. The first row is a flag and the
        // second the answer to the expiry check, so the two ways of being cut off share one test.
        QTest::newRow("too many online") << "toomanyonline" << QJsonValue(true)
                                         << "Your account has been beyond the online computer connection number, "
                                            "please check the previous connection is disconnected";
        QTest::newRow("expire") << "expiryanswer" << QJsonValue(QStringLiteral("expire"))
                                << "This account has expired, please recharge in time to use";
    }

    void serviceCutsOff()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, message);
        Rig rig({{key, value}});
        QVERIFY(rig.started);
        bool downWhenShown = false;
        QString statusWhenShown;
        // Set before connecting because the answer may arrive as soon as the tunnel is up. The
        // state is copied here since a check made after the wait could not tell whether the
        // hang-up came before or after the message.
        rig.messages.onShow = [&](const Message &) {
            downWhenShown = !rig.engine->connected() && rig.dialer().activeDial(nullptr) == 0;
            statusWhenShown = rig.engine->view().statuslabel;
        };
        QSignalSpy stopAutoChange(rig.engine.get(), &ConnectionEngine::autoChangeStopRequested);
        QVERIFY(rig.connectAndWait(Rig::target(QStringLiteral("127.0.0.43"), QStringLiteral("9"))));
        QVERIFY(Wait::until([&] { return !rig.messages.shown.isEmpty(); }, kDeadline));
        // Exact equality also means that the user is told once, even though the timers might have
        // asked the service again.
        QCOMPARE(rig.messages.texts(), QStringList{message});
        QVERIFY(downWhenShown);
        QCOMPARE(statusWhenShown, QStringLiteral("Disconnected"));
        QCOMPARE(rig.engine->phase(), ConnectionEngine::Phase::Idle);
        // The automatic change has to stop as well, or it would go on connecting an account the
        // service has just refused.
        QCOMPARE(stopAutoChange.size(), 1);
    }

    // At most two days-left reminders between two connections coming up.
    void daysLeftReminders()
    {
        Rig rig({{QStringLiteral("daysleft"), 3}});
        QVERIFY(rig.started);
        QSignalSpy balloons(rig.engine.get(), &ConnectionEngine::balloon);
        QVERIFY(rig.connectAndWait(Rig::target(QStringLiteral("127.0.0.43"), QStringLiteral("9"))));
        // Three queries are one more than the number of reminders allowed, so the limit is really
        // put to the test. The wait is three times as long because several check intervals must
        // pass.
        QVERIFY(Wait::until([&] { return rig.requests(QStringLiteral("datecheck")).size() >= 3; }, 3 * kDeadline));
        QStringList reminders;
        // Other balloons go through the same signal, so the reminders are picked out by title
        // before they are counted.
        for (const auto &b : balloons) {
            if (b[0].toString() == QLatin1String("Expired prompt"))
                reminders << b[1].toString();
        }
        QCOMPARE(reminders, QStringList(2, QStringLiteral("Your Account remaind day:3day,please top up in time")));
        QCOMPARE(rig.app->session.expirenotices, 2);
    }

    // A drop is told in the tray and redialled; from then on the watch checks at the redial
    // interval.
    void dropWithRedial()
    {
        Rig rig;
        QVERIFY(rig.started);
        ConnectionSettings settings;
        settings.redialcheck = true;
        settings.redialtime = QStringLiteral("30");
        // Applied before the connect, so the watch that starts with the tunnel already knows that
        // a drop is to be redialled.
        rig.engine->setSettings(settings);
        QSignalSpy balloons(rig.engine.get(), &ConnectionEngine::balloon);
        QSignalSpy drops(rig.engine.get(), &ConnectionEngine::connectionDropped);
        QVERIFY(rig.connectAndWait(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"))));
        QVERIFY(rig.engine->autodialstatus().isActive());
        // The first interval is a fixed one and does not come from redialtime. Only after the drop
        // is it expected to be 30 × 1000 ms, scaled.
        QCOMPARE(rig.engine->autodialstatus().interval(), Intervals::scaled(Intervals::autodialstatusFirst));
        // Cuts the tunnel on the simulated side. The engine is not told and has to notice at its
        // next check, hence the wait for the signal.
        rig.dialer().drop();
        QVERIFY(drops.wait(kDeadline));
        QVERIFY(Wait::until([&] { return rig.engine->connected(); }, kDeadline));
        // One dial by the user and one by the redial; a third would mean that a tick had dialled
        // while the first redial was still in progress.
        QCOMPARE(rig.dialer().dials().size(), 2);
        QCOMPARE(rig.engine->redialcount(), 1);
        QCOMPARE(rig.engine->autodialstatus().interval(), Intervals::scaled(30000));
        QVERIFY(rig.engine->autodialstatus().isActive());
        bool told = false;
        for (const auto &b : balloons)
            told = told || (b[0].toString() == QLatin1String("Status Info") &&
                            b[1].toString() == QLatin1String("vpn is disconnected"));
        QVERIFY(told);
    }

    // Without redial the drop is told again at every tick until the user acts.
    void dropWithoutRedial()
    {
        Rig rig;
        QVERIFY(rig.started);
        QSignalSpy drops(rig.engine.get(), &ConnectionEngine::connectionDropped);
        QVERIFY(rig.connectAndWait(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"))));
        rig.dialer().drop();
        // The second signal proves that the watch survived the first. The single dial checked
        // afterwards proves that it only reports and does not reconnect.
        QVERIFY(Wait::until([&] { return drops.size() >= 2; }, kDeadline));
        QCOMPARE(rig.dialer().dials().size(), 1);
        QCOMPARE(rig.engine->view().statuslabel, QStringLiteral("Disconnected"));
        QVERIFY(rig.engine->view().btnConnEnabled);
        // The user's disconnect ends the watch, although no connection is left to hang up at that
        // moment.
        rig.engine->disconnectLine();
        QVERIFY(!rig.engine->autodialstatus().isActive());
    }

    // After a drop the watch keeps looking, but a connect that fails afterwards never came up: its
    // reason stays on the status line and no drop is told again. With redial on, the line is
    // dialled again at the watch's ticks, quietly.
    void failedConnectAfterADropIsNoDrop_data()
    {
        QTest::addColumn<bool>("redial");
        QTest::newRow("without redial: the user's connect") << false;
        QTest::newRow("with redial: the redials") << true;
    }
    void failedConnectAfterADropIsNoDrop()
    {
        QFETCH(bool, redial);
        Rig rig;
        QVERIFY(rig.started);
        ConnectionSettings settings;
        settings.redialcheck = redial;
        settings.redialtime = QStringLiteral("15");
        rig.engine->setSettings(settings);
        QSignalSpy drops(rig.engine.get(), &ConnectionEngine::connectionDropped);
        QSignalSpy balloons(rig.engine.get(), &ConnectionEngine::balloon);
        QSignalSpy failures(rig.engine.get(), &ConnectionEngine::connectFailed);
        QVERIFY(rig.connectAndWait(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"))));
        // Forgets the balloons of the successful connect, so the count of 1 further down stands
        // for the drop alone.
        balloons.clear();
        SimWorldServer s = server(QStringLiteral("127.0.0.41"));
        s.failCode = 800;
        // The server is made to fail before the drop. In the other order the first redial could
        // still succeed, and there would be no failed connect to observe.
        rig.dialer().world().setServer(s);
        rig.dialer().drop();
        QVERIFY(drops.wait(kDeadline));
        QCOMPARE(balloons.size(), 1);
        // With redial on the engine dials by itself; without it the user's connect stands in for
        // that. Either way the next step waits for one failure.
        if (!redial)
            rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1")));
        QVERIFY(Wait::until([&] { return !failures.isEmpty(); }, kDeadline));

        QStringList statuses;
        // Records every status from here on, because a "Disconnected" that is shown and then
        // overwritten would escape a single look at the end.
        connect(rig.engine.get(), &ConnectionEngine::changed, this,
                [&] { statuses << rig.engine->view().statuslabel; });
        QSignalSpy ticks(&rig.engine->autodialstatus(), &QTimer::timeout);
        // Three ticks give the watch several chances to mistake the failed connect for another
        // drop. The counts below must still be 1.
        QVERIFY(Wait::until([&] { return ticks.size() >= 3; }, kDeadline));
        QCOMPARE(drops.size(), 1);
        QCOMPARE(balloons.size(), 1);
        QVERIFY2(!statuses.contains(QStringLiteral("Disconnected")), qPrintable(statuses.join(u'|')));
        if (redial) {
            // Redialling must go on after a failure, so there is more than one attempt; the
            // unchanged balloon count shows that these are not announced.
            QVERIFY(rig.engine->redialcount() >= 2);
        } else {
            QCOMPARE(rig.dialer().dials().size(), 2);
            QCOMPARE(rig.engine->view().statuslabel,
                     QStringLiteral("Error:800 May your network to limit or the line fault"));
        }
    }

    // The table follows the connection: made before the dial with the server and the service's
    // hosts let through, opened for the tunnel once it is up, closed again through a drop (the
    // status line says so and the user can end it), opened for the redialled tunnel, and gone with
    // the user's disconnect, from the journal too.
    void protectionFollowsTheConnection()
    {
        Rig rig;
        QVERIFY(rig.started);
        ConnectionSettings settings;
        settings.redialcheck = true;
        settings.redialtime = QStringLiteral("30");
        settings.killswitch = true;
        rig.engine->setSettings(settings);
        // A server of the catalogue that is not dialled: the speed tests still reach it.
        rig.engine->setCatalogueServers([] { return QStringList{QStringLiteral("198.51.100.200")}; });
        SimFirewall &firewall = rig.platform->simulation()->firewall();
        QSignalSpy drops(rig.engine.get(), &ConnectionEngine::connectionDropped);
        // The checks after this connect describe the table while the tunnel is up: it names the
        // tunnel's interface, and its list of hosts still holds what must be reachable outside the
        // tunnel.
        QVERIFY(rig.connectAndWait(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"))));
        QVERIFY(firewall.present());
        // The test sets only the kill switch. Blocking IPv6 is on by default in the settings, and
        // access to the local network is expected without being asked for.
        QVERIFY(firewall.policy().blockIpv6 && firewall.policy().killSwitch && firewall.policy().allowLan);
        QCOMPARE(firewall.policy().tunnelInterface, rig.dialer().projection(rig.engine->connhandle()).interfaceName);
        // In order: the server being dialled, the service's address without its port, the
        // session's directip, and the catalogue server given above. The last one is never dialled,
        // so it can only have come through the callback.
        for (const char *host : {"127.0.0.41", "127.0.0.1", "127.0.0.9", "198.51.100.200"})
            QVERIFY2(firewall.policy().allowedHosts.contains(QLatin1String(host)), host);
        // The table is noted in the journal while it exists, so that a later start could find and
        // remove it. The entry has to go together with the table, as the end of this test checks.
        QVERIFY(!rig.network.journal().entries(LeakProtection::kJournalKind).isEmpty());

        // Settings may change during a connection, and the drop that follows must obey the new
        // ones. The lambda works on a copy, so settings keeps redialcheck on.
        rig.engine->setSettings([&] {
            ConnectionSettings noRedial = settings;
            noRedial.redialcheck = false; // the drop stays a drop, so its state can be looked at
            return noRedial;
        }());
        rig.dialer().drop();
        QVERIFY(drops.wait(kDeadline));
        QVERIFY(firewall.present());
        // The table stays but no longer names an interface, so nothing is let through for a tunnel
        // that is gone.
        QVERIFY(firewall.policy().tunnelInterface.isEmpty());
        QCOMPARE(rig.engine->view().statuslabel, QStringLiteral("Blocked: waiting for the tunnel"));
        QVERIFY(rig.engine->view().btnDisconnEnabled);

        QVERIFY(rig.connectAndWait(Rig::target(QStringLiteral("127.0.0.45"), QStringLiteral("5"))));
        QVERIFY(!firewall.policy().tunnelInterface.isEmpty());
        QVERIFY(firewall.policy().allowedHosts.contains(QStringLiteral("127.0.0.45")));

        rig.engine->disconnectLine();
        QVERIFY(!firewall.present());
        QVERIFY(rig.network.journal().entries(LeakProtection::kJournalKind).isEmpty());
    }

    // Without the kill switch nothing is held once no connection is to come back: IPv6 protection
    // ends with a drop that is not redialled. The settings decide what the table holds.
    void protectionChoices_data()
    {
        QTest::addColumn<bool>("ipv6block");
        QTest::addColumn<bool>("killswitch");
        QTest::addColumn<bool>("heldAfterDrop");
        // With both options off no table may be made at all. This row also sets ipv6block
        // explicitly, since leaving it out would turn the protection on.
        QTest::newRow("neither") << false << false << false;
        QTest::newRow("IPv6 protection") << true << false << false;
        QTest::newRow("kill switch") << false << true << true;
    }

    void protectionChoices()
    {
        QFETCH(bool, ipv6block);
        QFETCH(bool, killswitch);
        QFETCH(bool, heldAfterDrop);
        Rig rig;
        QVERIFY(rig.started);
        ConnectionSettings settings;
        settings.ipv6block = ipv6block;
        settings.killswitch = killswitch;
        rig.engine->setSettings(settings);
        SimFirewall &firewall = rig.platform->simulation()->firewall();
        QSignalSpy drops(rig.engine.get(), &ConnectionEngine::connectionDropped);
        QVERIFY(rig.connectAndWait(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"))));
        // Either option alone is enough to need a table. The host list belongs to the kill switch:
        // blocking IPv6 does not restrict the hosts that can be reached, so the list stays empty
        // there.
        QCOMPARE(firewall.present(), ipv6block || killswitch);
        QCOMPARE(firewall.policy().blockIpv6, ipv6block);
        QCOMPARE(firewall.policy().killSwitch, killswitch);
        QCOMPARE(firewall.policy().allowedHosts.isEmpty(), !killswitch);
        rig.dialer().drop();
        QVERIFY(drops.wait(kDeadline));
        // No redial is set, so this is the state after a final drop. Only the kill switch keeps
        // its table, and it takes the user's disconnect to remove it.
        QCOMPARE(firewall.present(), heldAfterDrop);
        rig.engine->disconnectLine();
        QVERIFY(!firewall.present());
    }

    // A kill switch that cannot be made keeps the connect from dialling; IPv6 protection that
    // cannot be made is told and the connect goes on.
    void protectionThatCannotBeMade()
    {
        Rig rig;
        QVERIFY(rig.started);
        // The simulated firewall now rejects tables for the whole test, so the two halves differ
        // only in the setting: first with the kill switch, then with IPv6 protection alone.
        rig.platform->simulation()->firewall().setRefuse(true);
        ConnectionSettings settings;
        settings.killswitch = true;
        rig.engine->setSettings(settings);
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1")));
        QVERIFY(Wait::until([&] { return rig.engine->lastFailure().has_value(); }, kDeadline));
        QCOMPARE(int(rig.engine->lastFailure()->cause), int(ConnectFailure::Cause::ProtectionUnavailable));
        QVERIFY2(rig.engine->view().statuslabel.startsWith(QStringLiteral("The kill switch cannot be set up")),
                 qPrintable(rig.engine->view().statuslabel));
        // The protection is made before the dial, so its failure has to show as no dial at all,
        // not as one that was hung up.
        QVERIFY(rig.dialer().dials().isEmpty());
        QCOMPARE(rig.engine->phase(), ConnectionEngine::Phase::Idle);

        settings.killswitch = false;
        rig.engine->setSettings(settings);
        QVERIFY(rig.connectAndWait(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"))));
        QVERIFY(!rig.network.protection().ipv6Protected());
        // The connection is up although the protection failed. The reason must be kept, because
        // otherwise nothing would show that IPv6 is unprotected.
        QVERIFY(!rig.network.protection().problem().isEmpty());
        // No table was made, so the journal names none for a later start to remove.
        QVERIFY(rig.network.journal().entries(LeakProtection::kJournalKind).isEmpty());
    }

    // After a drop without redial the watch keeps ticking. Its ticks while the next connect waits
    // for the line authorisation leave that connect alone: no drop steps, the lock and the block's
    // host routes stay, and the connection comes up.
    void dropWatchLeavesAWaitingConnectAlone()
    {
        // Delays the authorisation's answer by 300 ms, which opens a gap in which the old watch
        // can tick while the new connect has not dialled yet. The first connect below uses kind 1
        // and never asks, so the delay does not touch it.
        Rig rig({}, QJsonArray{QJsonObject{{QStringLiteral("endpoint"), QStringLiteral("ipcheck")},
                                           {QStringLiteral("kind"), QStringLiteral("delay")},
                                           {QStringLiteral("ms"), 300}}});
        QVERIFY(rig.started);
        ConnectionSettings settings;
        settings.stoplocalcheck = true;
        rig.engine->setSettings(settings);
        QSignalSpy drops(rig.engine.get(), &ConnectionEngine::connectionDropped);
        QVERIFY(rig.connectAndWait(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"))));
        rig.dialer().drop();
        QVERIFY(drops.wait(kDeadline));
        QVERIFY(rig.engine->autodialstatus().isActive());

        // Taken immediately before the connect, since the watch may report the same drop more than
        // once until then. Only reports made during the call count.
        const qsizetype dropsBefore = drops.size();
        // For a line that asks, connectLine returns after the answer has been dealt with, so the
        // ticks in question fall inside this call. The phase is then already Dialling.
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.43"), QStringLiteral("9")));
        QCOMPARE(drops.size(), dropsBefore);
        QCOMPARE(rig.engine->phase(), ConnectionEngine::Phase::Dialling);
        QVERIFY(rig.engine->view().controlsLocked);
        // Both host routes belong to the block that stoplocalcheck turns on. Had a tick run the
        // steps for a drop, they would be gone by now.
        QVERIFY(rig.network.routes().serverrouteset() && rig.network.routes().dnsroutesset());
        QVERIFY(Wait::until([&] { return rig.engine->connected(); }, kDeadline));
        QVERIFY(rig.engine->view().controlsLocked);
        QVERIFY(rig.engine->view().btnDisconnEnabled);
        QCOMPARE(rig.dialer().dials().size(), 2);
    }

    // The user's disconnect while dialling hangs up, deletes the entry and stops the automatic
    // change; the IP change's variant leaves it running.
    void disconnectWhileDialling()
    {
        Rig rig;
        QVERIFY(rig.started);
        SimWorldServer s = server(QStringLiteral("127.0.0.41"));
        s.hang = true;
        rig.dialer().world().setServer(s);
        QSignalSpy stopAutoChange(rig.engine.get(), &ConnectionEngine::autoChangeStopRequested);
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1")));
        // The entry exists during the dial, in contrast to a connected tunnel, where it has
        // already been deleted. This makes the empty list further down meaningful.
        QCOMPARE(rig.dialer().entries().size(), 1);
        // Followed by a new connect without any wait, so this variant must also leave the engine
        // ready to dial. Only the signal that stops the automatic change is held back.
        rig.engine->disconnectForIpChange();
        QCOMPARE(stopAutoChange.size(), 0);
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1")));
        rig.engine->disconnectLine();
        QCOMPARE(stopAutoChange.size(), 1);
        QVERIFY(rig.dialer().entries().isEmpty());
        QCOMPARE(rig.dialer().activeDial(nullptr), DialHandle(0));
        QCOMPARE(rig.engine->phase(), ConnectionEngine::Phase::Idle);
        // The label and the first panel carry two different strings, and both are compared letter
        // by letter. A changed text in either one breaks this check.
        QCOMPARE(rig.engine->view().statuslabel, QStringLiteral("Disconected"));
        QCOMPARE(rig.engine->view().statusPanel1, QStringLiteral("Disconnected"));
        QVERIFY(!rig.engine->dialupcheck().isActive());
    }

    // The two entry points differ in the expired-account refusal and the automatic change start.
    void entryPoints()
    {
        Rig rig;
        QVERIFY(rig.started);
        // Only connectLine refuses an expired account. connectForIpChange below dials with the
        // same session, since the flag is cleared after that.
        rig.app->session.accountexpired = QStringLiteral("2");
        ConnectionSettings settings;
        settings.aclcheck = true;
        settings.acltime = QStringLiteral("30");
        rig.engine->setSettings(settings);
        QSignalSpy autoChange(rig.engine.get(), &ConnectionEngine::autoChangeStartRequested);
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1")));
        QCOMPARE(rig.messages.texts(),
                 QStringList{QStringLiteral("Your account has expired, please top up and log in again to connect")});
        QVERIFY(rig.dialer().dials().isEmpty());
        QCOMPARE(int(rig.engine->lastFailure()->cause), int(ConnectFailure::Cause::AccountExpired));

        QVERIFY(Wait::until([&] { return rig.engine->phase() == ConnectionEngine::Phase::Idle; }, kDeadline));
        rig.engine->connectForIpChange(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1")));
        QCOMPARE(rig.dialer().dials().size(), 1);
        // The automatic change is enabled in the settings, yet a connect made for an IP change
        // must not start it again.
        QCOMPARE(autoChange.size(), 0);

        rig.app->session.accountexpired.clear();
        rig.engine->disconnectLine();
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1")));
        QCOMPARE(autoChange.size(), 1);
        // acltime is 30 seconds, and the signal carries 30 × 1000 plus an extra 10000 ms, so 40000
        // before scaling.
        QCOMPARE(autoChange.first().first().toInt(), Intervals::scaled(40000));

        // One second below the value that worked above. The count stays at 1, so 30 is the
        // smallest acltime that starts the automatic change.
        settings.acltime = QStringLiteral("29");
        rig.engine->setSettings(settings);
        rig.engine->disconnectLine();
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1")));
        QCOMPARE(autoChange.size(), 1);
    }

    // Seconds from the settings become milliseconds in 64 bits: a value past 2,147,483 seconds
    // gives a long interval, never one that wrapped into a timer firing every millisecond.
    void hugeIntervals_data()
    {
        QTest::addColumn<QString>("seconds");
        // 2147483 seconds are 2,147,483,000 ms and still fit a 32-bit int, whose limit is
        // 2,147,483,647. One second more gives 2,147,484,000, which would wrap to -2,147,483,296.
        QTest::newRow("just past int") << "2147484";
        QTest::newRow("34 days") << "3000000";
    }

    void hugeIntervals()
    {
        QFETCH(QString, seconds);
        // Mirrors the engine's scaling but stays in 64 bits until the value has been scaled. At
        // 0.001, 2,147,484,000 ms become 2147484, which fits an int again.
        const auto scaled = [](qint64 ms) { return int(std::llround(double(ms) * Intervals::scale())); };
        const int expected = scaled(seconds.toLongLong() * 1000 + Intervals::autochangeExtra);
        // Checks the test's own figure: it has to lie beyond what the largest whole second in 32
        // bits would give, or the row would prove nothing.
        QVERIFY(expected > scaled(2147483000));
        Rig rig;
        QVERIFY(rig.started);
        ConnectionSettings settings;
        settings.aclcheck = true;
        settings.acltime = seconds;
        settings.redialcheck = true;
        settings.redialtime = seconds;
        rig.engine->setSettings(settings);
        QSignalSpy autoChange(rig.engine.get(), &ConnectionEngine::autoChangeStartRequested);
        QVERIFY(rig.connectAndWait(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"))));
        QCOMPARE(autoChange.size(), 1);
        QCOMPARE(autoChange.first().first().toInt(), expected);
        QSignalSpy drops(rig.engine.get(), &ConnectionEngine::connectionDropped);
        rig.dialer().drop();
        QVERIFY(drops.wait(kDeadline));
        // The redial interval gets no extra, so it is just the seconds times 1000, scaled. It is
        // set when the drop is noticed, hence the wait for the signal before this check.
        QCOMPARE(rig.engine->autodialstatus().interval(), scaled(seconds.toLongLong() * 1000));
        QVERIFY(rig.engine->autodialstatus().interval() > scaled(2147483000));
    }

    // A line address that cannot be a server, written or behind a host name, is refused with 868
    // before anything changes: no route, no block, no dial.
    // A connect refused before anything changed: nothing dialled, the routes as before, no block,
    // idle with the controls released.
    static void verifyNothingChanged(Rig &rig, const QList<RouteRow> &before)
    {
        // Takes parameters, so QTest does not run it as a test although it stands among the slots.
        // A failing check returns from this helper only, not from its caller, so callers use it as
        // their last step.
        QVERIFY(rig.dialer().dials().isEmpty());
        // Compares the complete route table with a copy taken before the connect, so an added
        // route and a removed one are both noticed.
        QCOMPARE(rig.platform->routes->routes(), before);
        QVERIFY(!rig.network.routes().localblocked());
        QCOMPARE(rig.engine->phase(), ConnectionEngine::Phase::Idle);
        QVERIFY(rig.engine->view().btnConnEnabled);
    }

    void unusableServersAreRefused_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("any") << "0.0.0.0";
        QTest::newRow("this network") << "0.1.2.3";
        QTest::newRow("multicast") << "224.0.0.1";
        QTest::newRow("broadcast") << "255.255.255.255";
        // Some parsers read a leading zero as octal, which would turn 010 into 8 and reach a
        // different address than the one written. Such a form is refused instead of being
        // interpreted.
        QTest::newRow("octal part") << "010.0.0.1";
        QTest::newRow("one number") << "2130706433";
        QTest::newRow("loopback") << "127.0.0.1";
        // Not an address at all until it is resolved, so the check has to cover the result of the
        // lookup as well as the text.
        QTest::newRow("loopback by name") << "localhost";
    }

    void unusableServersAreRefused()
    {
        QFETCH(QString, server);
        Rig rig;
        QVERIFY(rig.started);
        // The Rig's own lines are loopback addresses, which the simulated dialer accepts by
        // default. With that left on, the last rows would not be refused.
        rig.dialer().setAcceptsLoopbackServers(false); // as a real dialer
        ConnectionSettings settings;
        // Turned on so that there would be routes and a block to find if the refusal came too
        // late.
        settings.stoplocalcheck = true;
        rig.engine->setSettings(settings);
        const QList<RouteRow> before = rig.platform->routes->routes();
        QSignalSpy failed(rig.engine.get(), &ConnectionEngine::connectFailed);
        rig.engine->connectLine(Rig::target(server, QStringLiteral("1")));
        // Read without waiting: the refusal must come before connectLine returns.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().value<ConnectFailure>().code, 868);
        QCOMPARE(rig.engine->view().statuslabel, QStringLiteral("Error:868 Unable to connect, please replace the line"));
        verifyNothingChanged(rig, before);
    }

    // A missing line and an unusable authorisation answer end the connect with their message.
    void connectRefusals()
    {
        Rig rig;
        QVERIFY(rig.started);
        ConnectionTarget missing = Rig::target(QStringLiteral("x"), QStringLiteral("1"));
        // Everything else in the target is usable, so the refusal can only come from this flag.
        missing.lineFound = false;
        rig.engine->connectLine(missing);
        QCOMPARE(rig.messages.texts().value(0), QStringLiteral("Error occurred, please close the program to run"));
        // An address the service does not know: it answers "error".
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.99"), QStringLiteral("2")));
        QCOMPARE(rig.messages.texts().value(1),
                 QStringLiteral("Unable to query the server line information, please try connecting again or try "
                                "again later."));
        QVERIFY(rig.dialer().dials().isEmpty());
        QCOMPARE(rig.engine->phase(), ConnectionEngine::Phase::Idle);
        // Both refusals must leave the window ready for another attempt; here that is checked
        // after the second one.
        QVERIFY(rig.engine->view().btnConnEnabled);

        QSignalSpy focus(rig.engine.get(), &ConnectionEngine::lineChoiceMissing);
        // An address of spaces counts as no choice. It emits a signal instead of showing a
        // message, so the number of messages stays at the two from before.
        rig.engine->connectLine(Rig::target(QStringLiteral("  "), QStringLiteral("1")));
        QCOMPARE(focus.size(), 1);
        QCOMPARE(rig.messages.shown.size(), 2);
    }

    // A user who may not change the network (not root and no network helper, or a helper that
    // refuses them) is told why before anything changes: no route, no block, no dial.
    void withoutNetworkAccessNothingChanges_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("told");
        // The kind travels as an int and is turned back into the enum in the test. This row gives
        // no reason, and its text has no place for one; the next row expects the reason inside the
        // brackets.
        QTest::newRow("no helper") << int(NetworkAccess::Kind::HelperMissing) << QString()
                                   << "Connecting changes the network, which needs the Kelvo network helper "
                                      "(kelvo-netd), and it does not answer. Install the Kelvo package, or start the "
                                      "helper: sudo systemctl start kelvo-netd";
        QTest::newRow("refused") << int(NetworkAccess::Kind::HelperRefused) << "uid 1000 may not change the network"
                                 << "The Kelvo network helper (kelvo-netd) does not let this user change the network "
                                    "(uid 1000 may not change the network). Members of the group kelvo may: sudo "
                                    "adduser $USER kelvo, then log in again.";
    }

    void withoutNetworkAccessNothingChanges()
    {
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QFETCH(QString, told);
        Rig rig;
        QVERIFY(rig.started);
        // Set before the connect and before the routes are copied, so the comparison at the end
        // covers only what the connect itself did.
        rig.platform->simulation()->setNetworkAccess({NetworkAccess::Kind(kind), reason});
        ConnectionSettings settings;
        settings.stoplocalcheck = true;
        rig.engine->setSettings(settings);
        const QList<RouteRow> before = rig.platform->routes->routes();
        QSignalSpy failed(rig.engine.get(), &ConnectionEngine::connectFailed);
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1")));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().value<ConnectFailure>().cause, ConnectFailure::Cause::NetworkAccess);
        // The user sees one message with the complete advice, and it appears even though the
        // failure is also reported by signal.
        QCOMPARE(rig.messages.texts(), QStringList{told});
        verifyNothingChanged(rig, before);
    }

    // Connects that end after the preparation, before anything is dialled: the failure with its
    // code, the status line the user is left with, the controls released and no entry left behind.
    void endsBeforeTheDial_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("loginuser");
        QTest::addColumn<bool>("serviceDown");
        QTest::addColumn<int>("cause");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("told"); // the failure's text came as a message
        // The authorisation's status replaces the disconnect's.
        QTest::newRow("authorisation unanswered")
            << "2" << "demo" << true << int(ConnectFailure::Cause::AuthorisationNoAnswer) << 0
            << "network quality is poor, please try connecting again or try again later" << false;
        // An empty user name cannot go to the tunnel: the entry, written first, is deleted again.
        QTest::newRow("credentials not written")
            << "1" << "" << false << int(ConnectFailure::Cause::EntryNotWritten) << 691 << "Disconected" << true;
    }

    void endsBeforeTheDial()
    {
        QFETCH(QString, kind);
        QFETCH(QString, loginuser);
        QFETCH(bool, serviceDown);
        QFETCH(int, cause);
        QFETCH(int, code);
        QFETCH(QString, status);
        QFETCH(bool, told);
        Rig rig;
        QVERIFY(rig.started);
        // Changed in every row, although only the second differs from the default. An empty string
        // replaces demo here and so reaches the credentials.
        rig.app->session.loginuser = loginuser;
        if (serviceDown)
            rig.app->session.accounthost = QStringLiteral("127.0.0.1:%1").arg(SimServer::closedPort());
        QSignalSpy failed(rig.engine.get(), &ConnectionEngine::connectFailed);
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), kind));
        // Both endings happen within connectLine, including the one that waits for an answer, so
        // the signal is already there.
        QCOMPARE(failed.size(), 1);
        const auto failure = failed.first().first().value<ConnectFailure>();
        QCOMPARE(int(failure.cause), cause);
        QCOMPARE(failure.code, code);
        QCOMPARE(rig.engine->view().statuslabel, status);
        QCOMPARE(rig.messages.texts(), told ? QStringList{failure.text} : QStringList{});
        QVERIFY(rig.dialer().dials().isEmpty());
        // Goes further than the check for dials: the entry is written before the credentials, so a
        // failure between the two could leave it behind.
        QVERIFY(rig.dialer().entries().isEmpty());
        QCOMPARE(rig.engine->phase(), ConnectionEngine::Phase::Idle);
        QVERIFY(rig.engine->view().btnConnEnabled);
    }

    // First L2TP use: message, red status, restart, then the dial; later connects go straight on.
    // Without L2TP support nothing is dialled.
    void l2tpPreparation()
    {
        Rig rig;
        QVERIFY(rig.started);
        rig.l2tp().setReadiness(L2tpSupport::Readiness::NeedsPreparation);
        QStringList statuses;
        // Connected before the dial because the preparation's status is replaced by later ones by
        // the time connectLine returns.
        connect(rig.engine.get(), &ConnectionEngine::changed, this,
                [&] { statuses << rig.engine->view().statuslabel; });
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"), DialProtocol::L2tp));
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY(rig.messages.texts().first().startsWith(QStringLiteral("1、Setting L2TP parameters")));
        QVERIFY(statuses.contains(QStringLiteral("Setting L2TP parameters, please wait for 10 seconds...")));
        // The preparation runs to its end inside connectLine: message, restart and dial can all be
        // counted right after the call.
        QCOMPARE(rig.l2tp().restarts(), 1);
        QCOMPARE(rig.dialer().dials().size(), 1);

        rig.engine->disconnectLine();
        // The readiness is not set again here. The first preparation has to be remembered, so
        // neither the message nor the restart may happen a second time.
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"), DialProtocol::L2tp));
        QCOMPARE(rig.messages.shown.size(), 1);
        QCOMPARE(rig.l2tp().restarts(), 1);

        rig.engine->disconnectLine();
        rig.l2tp().setReadiness(L2tpSupport::Readiness::Unsupported);
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"), DialProtocol::Pptp));
        QCOMPARE(rig.messages.shown.size(), 1); // PPTP never asks
        rig.engine->disconnectLine();
        rig.engine->connectLine(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"), DialProtocol::L2tp));
        QCOMPARE(rig.messages.texts().last(),
                 QStringLiteral("System error, does not support L2TP, will be linked with PPTP"));
        // Two L2TP dials and the PPTP one. The last attempt adds none: its message mentions PPTP,
        // but the engine does not dial and returns to idle.
        QCOMPARE(rig.dialer().dials().size(), 3);
        QCOMPARE(rig.engine->phase(), ConnectionEngine::Phase::Idle);
    }

    // The traffic line once the tunnel is up: kilobytes rounded, the online time without days.
    void trafficLine()
    {
        Rig rig;
        QVERIFY(rig.started);
        QDateTime now = QDateTime::currentDateTime();
        // The clock is read through a reference to now, so moving that variable moves the engine's
        // time. It is installed before the connect so that the start of the connection is taken
        // from it too.
        rig.engine->setClock([&] { return now; });
        QVERIFY(rig.connectAndWait(Rig::target(QStringLiteral("127.0.0.41"), QStringLiteral("1"))));
        // Chosen on either side of a rounding limit: 1499 / 1000 rounds to 1 and 1501 / 1000 to 2.
        // Division by 1024 would give 1 for both, so the values also fix the unit.
        rig.dialer().setRawCounters(rig.engine->connhandle(), {1499, 1501});
        // 25 hours are one day and one hour, and the line shows 01:00:00. Since the clock stands
        // still apart from this jump, the time can be compared exactly.
        now = now.addSecs(25 * 3600);
        // The label is refreshed by a timer, so the wait looks for the new time before the whole
        // text is compared.
        QVERIFY(Wait::until([&] { return rig.engine->view().datalabel.endsWith(QLatin1String("01:00:00")); },
                            kDeadline));
        QCOMPARE(rig.engine->view().datalabel, QStringLiteral("Data:1KB/2KB  Time:01:00:00"));
        QCOMPARE(rig.engine->view().statusPanel2, rig.engine->view().datalabel);
        QVERIFY(rig.engine->view().datalabelRed && rig.engine->view().linelabelRed);
        rig.engine->disconnectLine();
        QVERIFY(!rig.engine->view().datalabelRed);
        QVERIFY(!rig.engine->rast12().isActive());
    }

    // The demo's world: the service hands out the line credentials the world's servers accept.
    void demoWorld()
    {
        SimServer sim;
        // The service and the platform below get the same world file. The credentials one hands
        // out must be those the other accepts, so giving the file to only one of them would break
        // the match. A Rig cannot be used because it builds its account in code.
        sim.setWorldFile(SimServer::demoWorldPath());
        QString error;
        QVERIFY2(sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &error), qPrintable(error));
        QTemporaryDir dir;
        const ServiceProfile profile = ServiceProfile::builtIn();
        auto platform = createPlatform({PlatformKind::Sim, dir.path(), SimServer::demoWorldPath()});
        WatchingPresenter messages;
        AppContext app(profile, *platform, messages);
        app.session.langmode = 2;
        app.session.loginuser = QStringLiteral("demo");
        app.session.loginpass = QStringLiteral("demo123");
        app.session.accounthost = sim.host();
        app.session.ipshowhost = sim.host();
        applyLoginTokens(app.session, app.session.loginuser, app.session.loginpass, profile);
        NetworkConfig network(*platform);
        // Declared after everything it refers to, and therefore destroyed first, in the same order
        // as in Rig.
        ConnectionEngine engine(app, network);
        QSignalSpy failed(&engine, &ConnectionEngine::connectFailed);

        engine.connectLine(Rig::target(QStringLiteral("127.0.0.15"), QStringLiteral("9")));
        QVERIFY(Wait::until([&] { return engine.connected(); }, kDeadline));
        QVERIFY(!engine.ownaccount());
        engine.disconnectLine();

        // The server turns down the credentials dialled for this line, which ends in 691. No
        // disconnect is needed before the next connect, as a failed dial leaves the engine idle.
        engine.connectLine(Rig::target(QStringLiteral("127.0.0.12"), QStringLiteral("2")));
        QVERIFY(failed.wait(kDeadline));
        QCOMPARE(failed.last().first().value<ConnectFailure>().code, 691);
        engine.connectLine(Rig::target(QStringLiteral("127.0.0.13"), QStringLiteral("1")));
        QVERIFY(failed.wait(kDeadline));
        // Uses last() because the spy still holds the 691 from the attempt before; first() would
        // read that one again.
        QCOMPARE(failed.last().first().value<ConnectFailure>().code, 800);
    }
};

// Timers, signals and sockets need an event loop but no window, so an application object without a
// GUI is enough and the test runs without a display. The include after it is required because a
// class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(ConnectionEngineTest)
#include "tst_connectionengine.moc"
