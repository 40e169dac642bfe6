#include "account/LoginFlow.h"
#include "app/ShutdownSequence.h"
#include "mainwindow/MainController.h"
#include "netconfig/NetworkConfig.h"
#include "settings/RegistryKey.h"
#include "settings/Settings.h"
#include "support/EngineFixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

LineList lineList(const QString &suffix = {})
{
    auto e = [&](const QString &name, const QString &ip) {
        return LineEntry{name + suffix, ip, u"90%"_qs, true, u"1"_qs, true};
    };
    return {{u"电信线路"_qs, {e(u"上海01"_qs, u"127.0.0.11"_qs), e(u"上海02"_qs, u"127.0.0.12"_qs)}},
            {u"网通线路"_qs, {e(u"北京01"_qs, u"127.0.0.21"_qs), e(u"北京02"_qs, u"127.0.0.22"_qs)}}};
}

// The main controller of one run with the account's two areas, logged in as demo.
struct LoggedIn : EngineFixture {
    MainController main{*app, service, *settings, *lines, engine->connection(), engine->network()};

    explicit LoggedIn(const QString &savedArea = {}, const QString &savedLine = {})
    {
        service.lines = lineList();
        if (!savedArea.isNull())
            settings->saveLineChoice({savedArea, savedLine});
    }
    bool logIn()
    {
        return main.createWithLogin([](LoginFlow &login) {
            login.setUser(u"demo"_qs);
            login.setPassword(u"demo123"_qs);
            login.logIn();
        });
    }
    // Logged in and shown: the first-show step has run.
    bool logInAndShow()
    {
        if (!logIn())
            return false;
        main.onShown();
        return QTest::qWaitFor([&] { return main.firstShowDone(); }, 5000);
    }
    QString storedMachineValue(const QString &name) const
    {
        const auto v = platform->registry->value(Hive::LocalMachine, RegistryKey::machineKey, name);
        return v ? v->text : QString();
    }
};

} // namespace

class TestMainController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("KELVO_TIME_SCALE", "0.01"); }

    void firstShowRestoresTheSavedLine()
    {
        LoggedIn f(u"1"_qs, u"1"_qs);
        MainController &main = f.main;
        QVERIFY(f.logInAndShow());
        LineCatalogue &c = main.catalogue();
        QCOMPARE(c.currentArea(), u"网通线路"_qs);
        QCOMPARE(c.currentLine(), u"北京02"_qs);
        QCOMPARE(main.table().rowCount(), 2);
        QCOMPARE(main.table().row(0)->name, u"北京01"_qs);
        QCOMPARE(main.linelabel(), u"当前节点：北京02"_qs);
        // demo / demo123 with the built-in profile.
        QCOMPARE(main.authchain1(), u"093301ce86e552914bedc7d2ed0f1670"_qs);
        QCOMPARE(main.authchain2(), u"d8b1cdeb8335b5ebf33161f98df24a9f"_qs);
        QCOMPARE(main.web1Url(), u"http://127.0.0.1:1/kelvoclient/maintop.htm"_qs);
        QCOMPARE(main.web2Url(), u"http://127.0.0.1:1/kelvoclient/news.htm"_qs);

        // Restoring from the tray shows the window again without a second first-show step.
        c.chooseArea(0);
        main.onShown();
        QVERIFY(!main.mainshow().isActive());
        QCOMPARE(c.currentArea(), u"电信线路"_qs);
    }

    // A line index of the wrong type ends the reads of the group; the area read before it stays.
    void wrongTypedLineIndexKeepsTheSavedArea()
    {
        LoggedIn f(u"1"_qs, u"1"_qs);
        f.platform->registry->setValue(Hive::LocalMachine, RegistryKey::machineKey, u"IPCombobox2"_qs,
                                       RegistryValue::fromInteger(1));
        QVERIFY(f.logInAndShow());
        QCOMPARE(f.main.catalogue().currentArea(), u"网通线路"_qs);
        QCOMPARE(f.main.catalogue().currentLine(), u"北京01"_qs);
    }

    void speedTestsFromTheMainWindow()
    {
        LoggedIn f;
        MainController &main = f.main;
        QVERIFY(f.logInAndShow());

        main.startOrPauseBatchTest();
        QCOMPARE(main.captions().value(u"btn_speed"_qs), u"暂停测速"_qs);
        // Every row gets its delay from the (simulated) pinger.
        QTRY_VERIFY_WITH_TIMEOUT(main.table().row(0)->delay() != u"NA"_qs && main.table().row(1)->delay() != u"NA"_qs,
                                 10000);
        // While the test runs the area cannot change under it.
        const int shownBefore = int(f.messages.shown.size());
        main.catalogue().chooseArea(1);
        QCOMPARE(f.messages.shown.size(), shownBefore + 1);
        QCOMPARE(main.table().row(0)->name.left(2), u"上海"_qs);
        main.startOrPauseBatchTest();
        QCOMPARE(main.captions().value(u"btn_speed"_qs), u"批量测速"_qs);
        main.catalogue().chooseArea(0); // the combo still showed the refused area

        // The single test lists seven replies; cesu is off while it runs.
        bool cesuOffWhileRunning = false;
        connect(&main.singleTest(), &SingleSpeedTest::changed, this,
                [&] { cesuOffWhileRunning |= main.singleTest().running() && !main.cesuEnabled(); });
        main.runSingleTest();
        QCOMPARE(main.singleTest().ListBox1().size(), 7);
        QVERIFY(cesuOffWhileRunning);
        QVERIFY(main.cesuEnabled());
    }

    void refresh()
    {
        LoggedIn f;
        MainController &main = f.main;
        QVERIFY(f.logIn());
        main.runFirstShowStep(); // not armed: nothing happens
        QVERIFY(!main.firstShowDone());
        main.onShown();
        QTRY_VERIFY(main.firstShowDone());
        LineCatalogue &c = main.catalogue();
        c.chooseArea(1);
        c.chooseLine(1);

        // A failed refresh keeps the list, the combos and the rows.
        main.refreshLineList();
        QCOMPARE(f.messages.texts(), QStringList{u"无法更新服务器列表，请稍后再试"_qs});
        QCOMPARE(c.currentArea(), u"网通线路"_qs);
        QCOMPARE(c.currentLine(), u"北京02"_qs);
        QCOMPARE(main.table().rowCount(), 2);
        QCOMPARE(c.lineList(), lineList());

        // A refresh replaces the list and rebuilds from the saved indexes (none: the first area).
        f.service.refreshAnswer = lineList(u"-new"_qs);
        main.refreshLineList();
        QCOMPARE(f.service.calls.last(), u"refresh demo"_qs);
        QCOMPARE(c.currentArea(), u"电信线路"_qs);
        QCOMPARE(c.currentLine(), u"上海01-new"_qs);
        QCOMPARE(main.table().row(0)->name, u"上海01-new"_qs);
        QCOMPARE(f.messages.shown.size(), 1);
    }

    void shutdownSavesTheChoiceAndCopyTakesTheLineName()
    {
        LoggedIn f;
        MainController &main = f.main;
        QVERIFY(f.logInAndShow());
        main.catalogue().chooseArea(1);
        main.catalogue().chooseRow(1);
        QCOMPARE(main.linelabel(), u"当前节点：北京02"_qs);
        main.copyLineName();
        QCOMPARE(f.desktop().clipboard, u"北京02"_qs);
        ShutdownSequence::run(*f.engine);
        QCOMPARE(f.storedMachineValue(u"AREACombobox2"_qs), u"1"_qs);
        QCOMPARE(f.storedMachineValue(u"IPCombobox2"_qs), u"1"_qs);
    }

    // The connect builds its target from the selected line, the protocol and the 128-bit choice;
    // while connected, closing asks first.
    void connectsTheSelectedLineAndAsksBeforeClosing()
    {
        LoggedIn f;
        MainController &main = f.main;
        QVERIFY(f.logInAndShow());
        main.catalogue().chooseArea(1);
        main.catalogue().chooseRow(1);
        QCOMPARE(main.protocollabel(), u"协议: L2TP"_qs); // the checked button, not the design's "PPTP"
        main.chooseProtocol(DialProtocol::Pptp);
        QCOMPARE(main.protocollabel(), u"协议: PPTP"_qs);
        main.setEncrypt128(true);
        main.requestConnect();
        const ConnectionTarget &t = main.connection().target();
        QCOMPARE(t.lineName, u"北京02"_qs);
        QCOMPARE(t.server, u"127.0.0.22"_qs);
        QCOMPARE(t.kind, u"1"_qs);
        QCOMPARE(t.protocol, DialProtocol::Pptp);
        QVERIFY(t.encrypt128);
        QVERIFY(main.controlsLocked());
        QTRY_VERIFY(main.connected());
        QCOMPARE(main.statuslabel(), u"连接成功"_qs);

        f.messages.answers = {false};
        QVERIFY(!main.mayClose()); // "No": the window stays connected
        QCOMPARE(f.messages.shown.last().kind, Message::Kind::Question);
        QVERIFY(main.connected());
        f.messages.answers = {true};
        QVERIFY(main.mayClose());
        main.requestDisconnect();
        QVERIFY(!main.connected());
        QCOMPARE(main.statuslabel(), u"连接已经断开"_qs);
        const qsizetype asked = f.messages.shown.size();
        QVERIFY(main.mayClose()); // not connected: no question
        QCOMPARE(f.messages.shown.size(), asked);
    }

    // The first show records the computer's own DNS and reads the preset list.
    void firstShowRecordsTheDns()
    {
        LoggedIn f;
        f.settings->setText(Settings::Text::selectdnsindex, u"2"_qs);
        f.settings->setText(Settings::Text::selectdnsvalue, u"119.29.29.29,182.254.116.116"_qs);
        QVERIFY(f.logInAndShow());
        const DnsManager &dns = f.engine->network().dns();
        QCOMPARE(dns.dnschanged(), u"1"_qs);
        QCOMPARE(dns.presetdns(), u"119.29.29.29,182.254.116.116"_qs);
        QVERIFY(!dns.localadapter().isEmpty());
    }

    void updateReminderShowsTwoBalloons()
    {
        LoggedIn f;
        f.service.latestversion = u"2020.5"_qs;
        MainController &main = f.main;
        QSignalSpy balloons(&main, &MainController::balloon);
        QVERIFY(f.logIn());
        QVERIFY(main.vercheck().isActive());
        for (int i = 0; i < 4; ++i)
            main.remindOfUpdate();
        QCOMPARE(balloons.size(), 2);
        QCOMPARE(balloons.first().first().toString(), u"更新提示"_qs);
        QVERIFY(!main.vercheck().isActive());
    }

    void trayExitDisconnectsFirst()
    {
        LoggedIn f;
        MainController &main = f.main;
        QVERIFY(f.logInAndShow());
        QStringList order;
        connect(&main.connection(), &ConnectionEngine::phaseChanged, this, [&](ConnectionEngine::Phase p) {
            if (p == ConnectionEngine::Phase::Disconnecting)
                order << u"disconnect"_qs;
        });
        connect(&main, &MainController::closeRequested, this, [&] { order << u"close"_qs; });
        main.exitFromTray();
        main.requestConnect();
        QTRY_VERIFY(main.connected());
        main.exitFromTray();
        QCOMPARE(order, (QStringList{u"close"_qs, u"disconnect"_qs, u"close"_qs}));
        QVERIFY(!main.connected());
    }
};

QTEST_GUILESS_MAIN(TestMainController)
#include "tst_maincontroller.moc"
