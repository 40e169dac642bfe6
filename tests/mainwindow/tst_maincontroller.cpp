#include "account/LoginFlow.h"
#include "core/Helpers.h"
#include "core/RegistryKey.h"
#include "core/SettingNames.h"
#include "mainwindow/MainController.h"
#include "support/EngineFixture.h"
#include "support/TestScrambler.h"

#include <QSignalSpy>
#include <QTest>

class TestMainController : public QObject
{
    Q_OBJECT

    static CatalogueData catalogue(const ServiceProfile &profile, const QString &suffix = {})
    {
        auto e = [&](const QString &name, const QString &ip) {
            return CatalogueEntry{name + suffix, TestScrambler::address(ip, profile) + u",90%,1,1"_qs};
        };
        return {{u"电信线路"_qs, {e(u"上海01"_qs, u"127.0.0.11"_qs), e(u"上海02"_qs, u"127.0.0.12"_qs)}},
                {u"网通线路"_qs, {e(u"北京01"_qs, u"127.0.0.21"_qs), e(u"北京02"_qs, u"127.0.0.22"_qs)}}};
    }

    static void saveIndexes(Platform &p, const QString &area, const QString &line)
    {
        RegistryKey key(*p.registry);
        key.openmachinekey();
        key.selectvalue(SettingNames::areaIndex);
        key.writestr(area);
        key.selectvalue(SettingNames::lineIndex);
        key.writestr(line);
    }

    static void logIn(MainController &main)
    {
        QVERIFY(main.FormCreate([](LoginFlow &login) {
            login.setUser(u"demo"_qs);
            login.setPassword(u"demo123"_qs);
            login.btn_loginClick();
        }));
    }

private Q_SLOTS:
    void initTestCase() { qputenv("KELVO_TIME_SCALE", "0.01"); }

    void firstShowRestoresTheSavedLine()
    {
        EngineFixture f;
        f.service.lines = catalogue(f.profile);
        saveIndexes(*f.platform, u"1"_qs, u"1"_qs);
        MainController main(*f.app, f.service, f.settings);
        logIn(main);
        main.FormShow();
        QTRY_VERIFY(main.firstShowDone());
        LineCatalogue &c = main.catalogue();
        QCOMPARE(c.currentArea(), u"网通线路"_qs);
        QCOMPARE(c.currentLine(), u"北京02"_qs);
        QCOMPARE(main.table().rowCount(), 2);
        QCOMPARE(main.table().row(0)->name, u"北京01"_qs);
        QCOMPARE(main.linelabel(), u"当前节点：北京02"_qs);
        const Session &s = f.app->session;
        QCOMPARE(main.authchain1(), md5hex(s.usertoken + s.passtoken + f.profile.chainWord1));
        QCOMPARE(main.authchain2(), md5hex(main.authchain1() + f.profile.chainWord2));
        QCOMPARE(main.web1Url(), u"http://127.0.0.1:1/kelvoclient/maintop.htm"_qs);
        QCOMPARE(main.web2Url(), u"http://127.0.0.1:1/kelvoclient/news.htm"_qs);

        // Restoring from the tray shows the window again without a second first-show step.
        c.chooseArea(0);
        main.FormShow();
        QTest::qWait(20);
        QCOMPARE(c.currentArea(), u"电信线路"_qs);
    }

    void speedTestsFromTheMainWindow()
    {
        EngineFixture f;
        f.service.lines = catalogue(f.profile);
        MainController main(*f.app, f.service, f.settings);
        logIn(main);
        main.FormShow();
        QTRY_VERIFY(main.firstShowDone());

        main.btn_speedClick();
        QCOMPARE(main.captions().value(u"btn_speed"_qs), u"暂停测速"_qs);
        // Every row gets its delay from the (simulated) pinger.
        QTRY_VERIFY_WITH_TIMEOUT(main.table().row(0)->delay() != u"NA"_qs && main.table().row(1)->delay() != u"NA"_qs,
                                 10000);
        // While the test runs the area cannot change under it.
        const int shownBefore = int(f.messages.shown.size());
        main.catalogue().chooseArea(1);
        QCOMPARE(f.messages.shown.size(), shownBefore + 1);
        QCOMPARE(main.table().row(0)->name.left(2), u"上海"_qs);
        main.btn_speedClick();
        QCOMPARE(main.captions().value(u"btn_speed"_qs), u"批量测速"_qs);
        main.catalogue().chooseArea(0); // the combo still showed the refused area

        // The single test lists seven replies; cesu is off while it runs.
        bool cesuOffWhileRunning = false;
        connect(&main.singleTest(), &SingleSpeedTest::changed, this,
                [&] { cesuOffWhileRunning |= main.singleTest().running() && !main.cesuEnabled(); });
        main.cesuClick();
        QCOMPARE(main.singleTest().ListBox1().size(), 7);
        QVERIFY(cesuOffWhileRunning);
        QVERIFY(main.cesuEnabled());
    }

    void refresh()
    {
        EngineFixture f;
        f.service.lines = catalogue(f.profile);
        MainController main(*f.app, f.service, f.settings);
        logIn(main);
        main.mainshowTimer(); // not armed: nothing happens
        QVERIFY(!main.firstShowDone());
        main.FormShow();
        QTRY_VERIFY(main.firstShowDone());
        LineCatalogue &c = main.catalogue();
        c.chooseArea(1);
        c.chooseLine(1);

        // A failed refresh keeps the list, the combos and the rows.
        main.N14Click();
        QCOMPARE(f.messages.texts(), QStringList{u"无法更新服务器列表，请稍后再试"_qs});
        QCOMPARE(c.currentArea(), u"网通线路"_qs);
        QCOMPARE(c.currentLine(), u"北京02"_qs);
        QCOMPARE(main.table().rowCount(), 2);
        QCOMPARE(f.app->linelist, catalogue(f.profile));

        // A refresh replaces the list and rebuilds from the saved indexes (none: the first area).
        f.service.refreshAnswer = catalogue(f.profile, u"-new"_qs);
        main.N14Click();
        QCOMPARE(f.service.calls.last(), u"refresh demo"_qs);
        QCOMPARE(c.currentArea(), u"电信线路"_qs);
        QCOMPARE(c.currentLine(), u"上海01-new"_qs);
        QCOMPARE(main.table().row(0)->name, u"上海01-new"_qs);
        QCOMPARE(f.messages.shown.size(), 1);
    }

    void shutdownSavesTheChoiceAndCopyTakesTheLineName()
    {
        EngineFixture f;
        f.service.lines = catalogue(f.profile);
        MainController main(*f.app, f.service, f.settings);
        logIn(main);
        main.FormShow();
        QTRY_VERIFY(main.firstShowDone());
        main.catalogue().chooseArea(1);
        main.catalogue().vt1Click(1);
        QCOMPARE(main.linelabel(), u"当前节点：北京02"_qs);
        main.N19Click();
        QCOMPARE(f.desktop().clipboard, u"北京02"_qs);
        main.saveLineChoice();
        auto stored = [&](const QString &name) {
            return f.platform->registry->value(Hive::LocalMachine, RegistryKey::machineKey, name)->text;
        };
        QCOMPARE(stored(SettingNames::areaIndex), u"1"_qs);
        QCOMPARE(stored(SettingNames::lineIndex), u"1"_qs);
    }

    void closingWhileConnectedAsksFirst()
    {
        EngineFixture f;
        f.service.lines = catalogue(f.profile);
        MainController main(*f.app, f.service, f.settings);
        logIn(main);
        main.FormShow();
        QTRY_VERIFY(main.firstShowDone());
        main.catalogue().chooseArea(1);
        auto stored = [&] {
            auto v = f.platform->registry->value(Hive::LocalMachine, RegistryKey::machineKey, SettingNames::areaIndex);
            return v ? v->text : QString();
        };
        main.setConnected(true);
        f.messages.answers = {false};
        QVERIFY(!main.FormCloseQuery()); // "No": the window stays, nothing is saved
        QCOMPARE(f.messages.shown.last().kind, Message::Kind::Question);
        QCOMPARE(stored(), QString());
        f.messages.answers = {true};
        QVERIFY(main.FormCloseQuery());
        QCOMPARE(stored(), u"1"_qs);
        main.setConnected(false);
        const qsizetype asked = f.messages.shown.size();
        QVERIFY(main.FormCloseQuery()); // not connected: no question
        QCOMPARE(f.messages.shown.size(), asked);
    }

    void updateReminderShowsTwoBalloons()
    {
        EngineFixture f;
        f.service.latestversion = u"2020.5"_qs;
        MainController main(*f.app, f.service, f.settings);
        QSignalSpy balloons(&main, &MainController::balloon);
        logIn(main);
        QVERIFY(main.vercheck().isActive());
        for (int i = 0; i < 4; ++i)
            main.vercheckTimer();
        QCOMPARE(balloons.size(), 2);
        QCOMPARE(balloons.first().first().toString(), u"更新提示"_qs);
        QVERIFY(!main.vercheck().isActive());
    }

    void trayExitDisconnectsFirst()
    {
        EngineFixture f;
        MainController main(*f.app, f.service, f.settings);
        QStringList order;
        connect(&main, &MainController::disconnectRequested, this, [&] { order << u"disconnect"_qs; });
        connect(&main, &MainController::closeRequested, this, [&] { order << u"close"_qs; });
        main.N7Click();
        main.setConnected(true);
        main.N7Click();
        QCOMPARE(order, (QStringList{u"close"_qs, u"disconnect"_qs, u"close"_qs}));
    }
};

QTEST_GUILESS_MAIN(TestMainController)
#include "tst_maincontroller.moc"
