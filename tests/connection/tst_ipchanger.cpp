#include "connection/ConnectionEngine.h"
#include "connection/IpChanger.h"
#include "connection/LinePanelChangeLines.h"
#include "core/AppContext.h"
#include "core/Intervals.h"
#include "core/Wait.h"
#include "lines/LinePanel.h"
#include "netconfig/NetworkConfig.h"
#include "platform/factory/PlatformFactory.h"
#include "platform/sim/SimBrowserData.h"
#include "platform/sim/SimDialer.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimulationControl.h"
#include "service/ServiceProfile.h"
#include "settings/SessionSettings.h"
#include "support/EngineFixture.h"
#include "support/RecordingPresenter.h"
#include "support/SimServer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int kDeadline = 10000;

QString address(int i)
{
    return QStringLiteral("127.0.0.%1").arg(50 + i);
}

// One run on the simulated platform: the connection engine, a line panel with one area of
// `lines` lines (L0, L1, … on 127.0.0.50, .51, …), and the changer, logged in in English mode.
struct Rig {
    explicit Rig(int lineCount = 3)
    {
        Session &s = app.session;
        s.langmode = 2;
        s.loginuser = QStringLiteral("demo");
        s.loginpass = QStringLiteral("demo123");
        s.ipshowhost = QStringLiteral("127.0.0.1:%1").arg(SimServer::closedPort());
        LineArea area{QStringLiteral("A"), {}};
        for (int i = 0; i < lineCount; ++i) {
            area.lines << LineEntry(QStringLiteral("L%1").arg(i), address(i), {}, false, u"1", true);
        }
        panel.load({area}, {}, {});
        panel.catalogue().showSelectedArea(); // the table, as the window fills it
        lines.setProtocol(DialProtocol::Pptp, false);
        settings.shortcutkeycheck = true;
    }

    SimDialer &dialer() { return platform->simulation()->dialer(); }
    SimBrowserData &browser() { return platform->simulation()->browser(); }
    SimHotKeys &hotKeys() { return platform->simulation()->hotKeys(); }
    QStringList dialled()
    {
        QStringList out;
        for (const auto &d : dialer().dials())
            out << d.entry.server;
        return out;
    }
    // The automatic change as the settings window would set it, for the changer and the engine.
    void enableAutoChange(const QString &acltime)
    {
        settings.aclcheck = true;
        settings.acltime = acltime;
        ConnectionSettings c = engine.settings();
        c.aclcheck = true;
        c.acltime = acltime;
        engine.setSettings(c);
    }
    // The user's connect to the line of a row.
    bool connectRow(int row)
    {
        lines.selectRow(panel.table().row(row));
        engine.connectLine(lines.selectedTarget());
        return Wait::until([&] { return engine.connected(); }, kDeadline);
    }

    QTemporaryDir dir;
    ServiceProfile profile = ServiceProfile::builtIn();
    std::unique_ptr<Platform> platform = createPlatform({PlatformKind::Sim, dir.path()});
    RecordingPresenter messages;
    AppContext app{profile, *platform, messages};
    NetworkConfig network{*platform};
    ConnectionEngine engine{app, network};
    LinePanel panel{*platform->pinger, messages};
    LinePanelChangeLines lines{panel};
    SessionSettings settings;
    IpChanger changer{app, engine, lines, *platform->browser, *platform->hotKeys, settings};
};

const QString tooFrequent = IpChanger::tooFrequentEnglish();

} // namespace

class IpChangerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("KELVO_TIME_SCALE", "0.01"); }

    // The next line in display order: after the current line, the first after the last, the same
    // line when the table holds one, nothing at all when it is empty.
    void nextLine_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("focused"); // the row connected first; -1: none
        QTest::addColumn<int>("expected"); // the row dialled by the change; -1: nothing
        QTest::newRow("middle row → next") << 3 << 1 << 2;
        QTest::newRow("last row → first") << 3 << 2 << 0;
        QTest::newRow("no focused row → first") << 3 << -1 << 0;
        QTest::newRow("one row → same") << 1 << 0 << 0;
        QTest::newRow("empty table → nothing") << 0 << -1 << -1;
    }
    void nextLine()
    {
        QFETCH(int, lineCount);
        QFETCH(int, focused);
        QFETCH(int, expected);
        Rig rig(lineCount);
        if (focused >= 0)
            QVERIFY(rig.connectRow(focused));
        else
            rig.panel.table().setFocusedRow(-1);
        const int dialsBefore = int(rig.dialer().dials().size());

        QElapsedTimer clock;
        clock.start();
        const IpChangeOutcome outcome = rig.changer.oneKeyChange();
        QVERIFY(outcome.done);
        QVERIFY(rig.changer.locked());
        QVERIFY(!rig.engine.connected()); // hung up in every case
        if (expected < 0) {
            QCOMPARE(rig.dialer().dials().size(), dialsBefore);
            return;
        }
        QCOMPARE(rig.dialer().dials().size(), dialsBefore + 1);
        QCOMPARE(rig.dialled().last(), address(expected));
        // The dial comes after the notice and the 2-second pause before dialling.
        QVERIFY(clock.elapsed() >= Intervals::scaled(Intervals::oneKeyNotice + Intervals::nextLineDial));
        QCOMPARE(rig.panel.table().focusedRow(), expected);
        QCOMPARE(rig.panel.catalogue().currentLine(), QStringLiteral("L%1").arg(expected));
        QVERIFY(Wait::until([&] { return rig.engine.connected(); }, kDeadline));
    }

    // The hot key runs the change; a second press while the lock holds warns and changes nothing;
    // the lock outlasts onechangetime's own interval by its tail, then a press changes again.
    void hotKeyAndLock()
    {
        Rig rig;
        QVERIFY(rig.connectRow(0));
        QVERIFY(rig.hotKeys().registerKey(QStringLiteral("F6")));
        QSignalSpy finished(&rig.changer, &IpChanger::changeFinished);
        rig.hotKeys().press(QStringLiteral("F6"));
        QVERIFY(finished.wait(kDeadline));
        QCOMPARE(rig.dialled(), (QStringList{address(0), address(1)}));
        QVERIFY(rig.messages.shown.isEmpty());

        rig.hotKeys().press(QStringLiteral("F6"));
        QVERIFY(Wait::until([&] { return !rig.messages.shown.isEmpty(); }, kDeadline));
        QCOMPARE(rig.messages.shown.first().kind, Message::Kind::Warning);
        QCOMPARE(rig.messages.shown.first().text, tooFrequent);
        const IpChangeOutcome refused = rig.changer.oneKeyChange();
        QVERIFY(!refused.done);
        QCOMPARE(refused.text, tooFrequent);
        QCOMPARE(rig.dialer().dials().size(), 2);

        QVERIFY(QSignalSpy(&rig.changer.onechangetime(), &QTimer::timeout).wait(kDeadline));
        QVERIFY(rig.changer.locked()); // still locked for the tail after the interval
        QVERIFY(Wait::until([&] { return !rig.changer.locked(); }, kDeadline));
        QVERIFY(rig.changer.oneKeyChange().done);
        QCOMPARE(rig.dialled().last(), address(2));
    }

    // With the one-key switch off the command only starts the lock; the refusal says why.
    void oneKeySwitchOff()
    {
        Rig rig;
        rig.settings.shortcutkeycheck = false;
        QVERIFY(rig.connectRow(0));
        const IpChangeOutcome outcome = rig.changer.oneKeyChange();
        QVERIFY(!outcome.done);
        QVERIFY(!outcome.text.isEmpty());
        QVERIFY(rig.engine.connected());
        QVERIFY(rig.changer.locked());
    }

    // Cleaning before the change: a browser left running is named on the status line and the
    // change goes on; a failed cleaning ends the command before the hang-up and without the lock.
    void cleaning()
    {
        for (const bool fails : {false, true}) {
            Rig rig;
            rig.settings.shortcutdelcheck = true;
            QVERIFY(rig.connectRow(0));
            rig.browser().cookiesAnswer.leftRunning = {QStringLiteral("Firefox")};
            if (fails)
                rig.browser().cacheAnswer.failures = {QStringLiteral("/home/u/.cache: denied")};
            QStringList statuses;
            connect(&rig.engine, &ConnectionEngine::changed, this, [&] {
                if (statuses.isEmpty() || statuses.last() != rig.engine.view().statuslabel)
                    statuses << rig.engine.view().statuslabel;
            });
            const IpChangeOutcome outcome = rig.changer.oneKeyChange();
            QCOMPARE(rig.browser().calls, (QStringList{QStringLiteral("clearCookies"), QStringLiteral("clearCache")}));
            QVERIFY(statuses.contains(QStringLiteral("cleaning IE cache and cookies")));
            const QString note = QStringLiteral("Firefox is running: its cookies and cache were left alone");
            if (fails) {
                QVERIFY(!outcome.done);
                QVERIFY(rig.engine.connected());
                QCOMPARE(rig.dialer().dials().size(), 1);
                QVERIFY(!rig.changer.locked());
                QVERIFY(!statuses.contains(note));
            } else {
                QVERIFY(outcome.done);
                QCOMPARE(outcome.text, note);
                QVERIFY(statuses.contains(note));
                QCOMPARE(rig.dialled().last(), address(1));
            }
        }
    }

    // The user's connect starts the automatic change and its ticks rotate the lines; the changes'
    // own disconnects and connects leave it running; the user's disconnect stops it.
    void automaticChange()
    {
        Rig rig;
        rig.enableAutoChange(QStringLiteral("30"));
        QVERIFY(rig.connectRow(0));
        QVERIFY(rig.changer.autochangeline().isActive());
        QCOMPARE(rig.changer.autochangeline().interval(), Intervals::scaled(40000));
        QSignalSpy finished(&rig.changer, &IpChanger::changeFinished);
        QVERIFY(finished.wait(kDeadline));
        QCOMPARE(rig.dialled(), (QStringList{address(0), address(1)}));
        QVERIFY(rig.changer.autochangeline().isActive());
        QVERIFY(Wait::until([&] { return rig.engine.connected(); }, kDeadline));

        rig.engine.disconnectForIpChange();
        QVERIFY(rig.changer.autochangeline().isActive());
        rig.engine.disconnectLine();
        QVERIFY(!rig.changer.autochangeline().isActive());
        // The changes' connect never starts it.
        rig.engine.connectForIpChange(rig.lines.selectedTarget());
        QVERIFY(!rig.changer.autochangeline().isActive());
    }

    // A dial that fails while the automatic change runs: after a second the next line is dialled,
    // long before the interval, and the change keeps running.
    void failedDialChangesAtOnce()
    {
        Rig rig;
        SimWorldServer failing;
        failing.address = address(0);
        failing.failCode = 800;
        rig.dialer().world().setServer(failing);
        rig.enableAutoChange(QStringLiteral("3000")); // about 30 s at this scale
        rig.lines.selectRow(rig.panel.table().row(0));
        rig.engine.connectLine(rig.lines.selectedTarget());
        QVERIFY(rig.changer.autochangeline().isActive());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(Wait::until([&] { return rig.dialer().dials().size() == 2; }, kDeadline));
        QVERIFY(clock.elapsed() >= Intervals::scaled(Intervals::immediateChange));
        QCOMPARE(rig.dialled().last(), address(1));
        QVERIFY(Wait::until([&] { return rig.engine.connected(); }, kDeadline));
        QVERIFY(rig.changer.autochangeline().isActive());
    }

    // Requests that come while a change runs are refused, so two changes never interleave; the
    // user's disconnect during a change ends it before it dials.
    void noInterleaving()
    {
        Rig rig;
        rig.enableAutoChange(QStringLiteral("30"));
        QVERIFY(rig.connectRow(0));
        // Automatic ticks every few milliseconds while the one-key change waits.
        Q_EMIT rig.engine.autoChangeStartRequested(5);
        QSignalSpy finished(&rig.changer, &IpChanger::changeFinished);
        IpChangeOutcome nested;
        QTimer::singleShot(Intervals::scaled(500), this, [&] { nested = rig.changer.oneKeyChange(); });
        QVERIFY(rig.changer.oneKeyChange().done);
        QVERIFY(!nested.done);
        QCOMPARE(nested.text, tooFrequent);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(rig.dialled(), (QStringList{address(0), address(1)}));
        Q_EMIT rig.engine.autoChangeStopRequested();

        // A disconnect while the automatic change waits before its dial: nothing is dialled.
        Rig other;
        other.enableAutoChange(QStringLiteral("30"));
        QVERIFY(other.connectRow(0));
        connect(&other.engine, &ConnectionEngine::changed, this, [&] {
            if (other.engine.view().statuslabel == QStringLiteral("ready to connect next line..."))
                QTimer::singleShot(0, &other.engine, [&] { other.engine.disconnectLine(); });
        });
        QSignalSpy otherFinished(&other.changer, &IpChanger::changeFinished);
        QVERIFY(otherFinished.wait(kDeadline));
        QCOMPARE(other.dialer().dials().size(), 1);
        QVERIFY(!other.changer.autochangeline().isActive());
    }

    // The assembly builds the changer with the connection engine: the hot key reaches it.
    void assembledWithTheEngine()
    {
        EngineFixture f;
        f.engine->sessionSettings().shortcutkeycheck = true;
        QVERIFY(f.platform->hotKeys->registerKey(QStringLiteral("F6")));
        QSignalSpy finished(&f.engine->ipChanger(), &IpChanger::changeFinished);
        f.platform->simulation()->hotKeys().press(QStringLiteral("F6"));
        QVERIFY(finished.wait(kDeadline));
        QVERIFY(f.engine->ipChanger().locked());
    }
};

QTEST_GUILESS_MAIN(IpChangerTest)
#include "tst_ipchanger.moc"
