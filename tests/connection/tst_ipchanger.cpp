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
#include "support/TestSupport.h"
#include "app/ConnectionControl.h"
#include "control/ControlServer.h"
#include "control/ControlSocketPath.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {

constexpr int kDeadline = 10000;

QString address(int i)
{
    return QStringLiteral("127.0.0.%1").arg(50 + i);
}

// Lines L0, L1, … of one area A on the addresses above, into a line panel as the window fills it;
// dialled with the account's own credentials, except lines whose world entry (below) is "auth":
// those ask the line authorisation, which nothing answers.
void loadLines(LinePanel &panel, int lineCount, const QStringList &lineKinds = {})
{
    LineArea area{QStringLiteral("A"), {}};
    for (int i = 0; i < lineCount; ++i)
        area.lines << LineEntry(QStringLiteral("L%1").arg(i), address(i), {}, false,
                                lineKinds.value(i) == QLatin1String("auth") ? u"2" : u"1", true);
    panel.load({area}, {}, {});
    panel.catalogue().showSelectedArea();
}

// A world whose servers either have an exit address or fail their dial, one per line: "198.51.100.1"
// is the exit of a server that connects, "691" the code of one that refuses. The same world goes
// to the simulated dialer and to the service simulator, which answers the current-IP request with
// the exit of the server the dialer is connected through.
struct ServedWorld {
    bool start(const QStringList &lineKinds, SimDialer &dialer, Session &session, const QString &dir)
    {
        QJsonArray servers;
        for (int i = 0; i < lineKinds.size(); ++i) {
            QJsonObject server{{QStringLiteral("address"), address(i)}};
            if (lineKinds[i].contains(QLatin1Char('.')))
                server.insert(QStringLiteral("exit"), lineKinds[i]);
            else if (lineKinds[i] != QLatin1String("auth"))
                server.insert(QStringLiteral("fail"), lineKinds[i].toInt());
            servers.append(server);
        }
        const QJsonObject world{{QStringLiteral("servers"), servers}};
        const QString path = dir + QStringLiteral("/world.json");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(world).toJson()) < 0)
            return false;
        file.close();
        dialer.world() = *SimWorld::fromJson(world, nullptr);
        // A board left by an earlier run names no tunnel of this one.
        SimTunnelBoard::publish({});
        const QJsonObject config{
            {QStringLiteral("accounts"),
             QJsonArray{QJsonObject{{QStringLiteral("user"), QStringLiteral("demo")},
                                    {QStringLiteral("password"), QStringLiteral("demo123")},
                                    {QStringLiteral("currentip"), QStringLiteral("203.0.113.99")}}}}};
        sim.setWorldFile(path);
        QString error;
        if (!sim.start(config, ServiceProfile::builtIn(), &error)) {
            qWarning() << error;
            return false;
        }
        session.ipshowhost = sim.host();
        return true;
    }
    // A server that refuses its dials from now on (in the dialer's world).
    static void failFromNow(SimDialer &dialer, int line)
    {
        SimWorldServer server = dialer.world().server(address(line));
        server.failCode = 800;
        dialer.world().setServer(server);
    }
    SimServer sim;
};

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
        loadLines(panel, lineCount);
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

    // The user's connect to a line of a served world, once the service has told its address.
    bool connectRowWithIp(int row, const QString &ip)
    {
        return connectRow(row) && Wait::until([&] { return app.session.currentip == ip; }, kDeadline);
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

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs kelvo-cli while this thread's event loop keeps serving the control socket.
CliRun runCli(const QStringList &args)
{
    QProcess cli;
    QSignalSpy finished(&cli, &QProcess::finished);
    cli.start(TestSupport::programPath("KELVO_CLI"), args);
    if (!cli.waitForStarted() || !finished.wait(60000)) {
        cli.kill();
        cli.waitForFinished();
        return {};
    }
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
            QString::fromUtf8(cli.readAllStandardError())};
}

} // namespace

class IpChangerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_board;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("KELVO_TIME_SCALE", "0.01");
        // The simulated dialer and the service simulators of this run share the tunnel board.
        QVERIFY(m_board.isValid());
        qputenv("KELVO_SIM_TUNNEL_FILE", QFile::encodeName(m_board.filePath(QStringLiteral("tunnel"))));
    }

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
        QSignalSpy ended(&rig.changer, &IpChanger::changeEnded);
        const IpChangeOutcome outcome = rig.changer.oneKeyChange();
        QVERIFY(outcome.done);
        QVERIFY(!rig.engine.connected()); // hung up in every case
        if (expected < 0) {
            QCOMPARE(rig.dialer().dials().size(), dialsBefore);
            QCOMPARE(ended.count(), 1); // nothing to dial: not changed, the lock follows
            QVERIFY(rig.changer.locked());
            return;
        }
        QCOMPARE(rig.dialer().dials().size(), dialsBefore + 1);
        QCOMPARE(rig.dialled().last(), address(expected));
        // The dial comes after the notice and the 2-second pause before dialling.
        QVERIFY(clock.elapsed() >= Intervals::scaled(Intervals::oneKeyNotice + Intervals::nextLineDial));
        QCOMPARE(rig.panel.table().focusedRow(), expected);
        QCOMPARE(rig.panel.catalogue().currentLine(), QStringLiteral("L%1").arg(expected));
        QVERIFY(Wait::until([&] { return rig.engine.connected(); }, kDeadline));
        // The lock starts when the change has ended.
        QVERIFY(ended.count() == 1 || ended.wait(kDeadline));
        QVERIFY(rig.changer.locked());
    }

    // The hot key runs the change; a second press while the lock holds warns and changes nothing;
    // the lock outlasts onechangetime's own interval by its tail, then a press changes again.
    void hotKeyAndLock()
    {
        Rig rig;
        QVERIFY(rig.connectRow(0));
        QVERIFY(rig.hotKeys().registerKey(QStringLiteral("F6")));
        QSignalSpy finished(&rig.changer, &IpChanger::changeEnded);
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
        QSignalSpy finished(&rig.changer, &IpChanger::changeEnded);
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
        QSignalSpy ended(&rig.changer, &IpChanger::changeEnded);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(Wait::until([&] { return rig.dialer().dials().size() == 2; }, kDeadline));
        QVERIFY(clock.elapsed() >= Intervals::scaled(Intervals::immediateChange));
        QCOMPARE(rig.dialled().last(), address(1));
        QVERIFY(Wait::until([&] { return rig.engine.connected(); }, kDeadline));
        // The interval starts again when the change has ended.
        QVERIFY(!rig.changer.autochangeline().isActive());
        QVERIFY(ended.wait(kDeadline));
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
        QSignalSpy finished(&rig.changer, &IpChanger::changeEnded);
        // What was dialled when the change ended: the automatic change's next turn may follow at
        // once on a busy machine, and is a change of its own.
        QStringList dialledAtEnd;
        connect(&rig.changer, &IpChanger::changeEnded, this, [&] {
            if (dialledAtEnd.isEmpty())
                dialledAtEnd = rig.dialled();
        });
        IpChangeOutcome nested;
        QTimer::singleShot(Intervals::scaled(500), this, [&] { nested = rig.changer.oneKeyChange(); });
        QVERIFY(rig.changer.oneKeyChange().done);
        QVERIFY(!nested.done);
        QCOMPARE(nested.text, tooFrequent);
        QVERIFY(finished.wait(kDeadline));
        QCOMPARE(dialledAtEnd, (QStringList{address(0), address(1)}));
        Q_EMIT rig.engine.autoChangeStopRequested();

        // A disconnect while the automatic change waits before its dial: nothing is dialled.
        Rig other;
        other.enableAutoChange(QStringLiteral("30"));
        QVERIFY(other.connectRow(0));
        connect(&other.engine, &ConnectionEngine::changed, this, [&] {
            if (other.engine.view().statuslabel == QStringLiteral("ready to connect next line..."))
                QTimer::singleShot(0, &other.engine, [&] { other.engine.disconnectLine(); });
        });
        QSignalSpy otherFinished(&other.changer, &IpChanger::changeEnded);
        QVERIFY(otherFinished.wait(kDeadline));
        QCOMPARE(other.dialer().dials().size(), 1);
        QVERIFY(!other.changer.autochangeline().isActive());
    }

    // A change steps past lines whose dial fails and lines with the address of before, once round
    // the table, and says how it ended on the status line and the current-IP label.
    void changeOutcomes_data()
    {
        QTest::addColumn<QStringList>("world");  // per line: its exit, or the code its dial fails with
        QTest::addColumn<bool>("automatic");     // the automatic change, or the one-key change
        QTest::addColumn<QString>("meanwhile");  // what else happens
        QTest::addColumn<int>("kind");           // IpChangeResult::Kind
        QTest::addColumn<QList<int>>("dialled"); // the lines dialled, the user's connect first
        QTest::addColumn<bool>("connected");     // at the end
        QTest::addColumn<QString>("text");       // the outcome shown; empty: none
        using K = IpChangeResult::Kind;
        const QString e1 = QStringLiteral("198.51.100.1"), e2 = QStringLiteral("198.51.100.2"),
                      e3 = QStringLiteral("198.51.100.3");
        const QString changed13 = QStringLiteral("IP changed: 198.51.100.1 → 198.51.100.3");
        QTest::newRow("good → failing → good, one-key")
            << QStringList{e1, QStringLiteral("691"), e3} << false << QStringLiteral("second change")
            << int(K::Changed) << QList<int>{0, 1, 2} << true << changed13;
        QTest::newRow("good → failing → good, automatic")
            << QStringList{e1, QStringLiteral("691"), e3} << true << QString() << int(K::Changed)
            << QList<int>{0, 1, 2} << true << changed13;
        // The connect gives up before its dial; the automatic change goes on all the same.
        QTest::newRow("a line without its line credentials")
            << QStringList{e1, QStringLiteral("auth"), e3} << true << QString() << int(K::Changed)
            << QList<int>{0, 2} << true << changed13;
        QTest::newRow("the same exit is skipped")
            << QStringList{e1, e1, e3} << false << QString() << int(K::Changed) << QList<int>{0, 1, 2} << true
            << changed13;
        QTest::newRow("every line failing")
            << QStringList{e1, QStringLiteral("691"), QStringLiteral("800")} << true << QStringLiteral("first fails")
            << int(K::NotChanged) << QList<int>{0, 1, 2, 0} << false
            << QStringLiteral("IP not changed after trying 3 lines");
        QTest::newRow("every other line with the same exit")
            << QStringList{e1, e1} << false << QString() << int(K::NotChanged) << QList<int>{0, 1, 0} << true
            << QStringLiteral("IP not changed after trying 2 lines");
        QTest::newRow("current IP not answered")
            << QStringList{e1, e2} << false << QStringLiteral("no answer") << int(K::NotVerified) << QList<int>{0, 1}
            << true << QStringLiteral("IP not verified");
        QTest::newRow("the user disconnects after a failed line")
            << QStringList{e1, QStringLiteral("691"), e3} << false << QStringLiteral("disconnect") << int(K::Stopped)
            << QList<int>{0, 1} << false << QString();
    }
    void changeOutcomes()
    {
        QFETCH(QStringList, world);
        QFETCH(bool, automatic);
        QFETCH(QString, meanwhile);
        QFETCH(QList<int>, dialled);
        Rig rig(int(world.size()));
        loadLines(rig.panel, int(world.size()), world);
        ServedWorld served;
        QVERIFY(served.start(world, rig.dialer(), rig.app.session, rig.dir.path()));
        if (automatic)
            rig.enableAutoChange(QStringLiteral("100"));
        QVERIFY(rig.connectRowWithIp(0, world.first()));
        if (meanwhile == QLatin1String("first fails"))
            ServedWorld::failFromNow(rig.dialer(), 0);
        if (meanwhile == QLatin1String("no answer"))
            rig.app.session.ipshowhost = QStringLiteral("127.0.0.1:%1").arg(SimServer::closedPort());
        // At the first failed dial of the change: a second change, or the user's disconnect.
        std::optional<IpChangeOutcome> second;
        connect(&rig.engine, &ConnectionEngine::connectFailed, this, [&] {
            QTimer::singleShot(0, this, [&] {
                if (meanwhile == QLatin1String("second change") && !second)
                    second = rig.changer.oneKeyChange();
                if (meanwhile == QLatin1String("disconnect"))
                    rig.engine.disconnectLine();
            });
        });

        QSignalSpy ended(&rig.changer, &IpChanger::changeEnded);
        if (!automatic)
            QVERIFY(rig.changer.oneKeyChange().done);
        QVERIFY(ended.count() == 1 || ended.wait(kDeadline));
        QCOMPARE(ended.count(), 1);
        const IpChangeResult result = *rig.changer.lastResult();
        QTEST(int(result.kind), "kind");
        QStringList expected;
        for (int line : dialled)
            expected << address(line);
        QCOMPARE(rig.dialled(), expected);
        QTEST(rig.engine.connected(), "connected");
        QFETCH(QString, text);
        if (!text.isEmpty()) {
            QCOMPARE(result.text, text);
            QCOMPARE(rig.engine.view().statuslabel, text);
            QCOMPARE(rig.engine.view().localiplabel, text);
        }
        if (second) {
            QVERIFY(!second->done);
            QCOMPARE(second->text, tooFrequent);
        }
        if (!rig.engine.connected()) {
            // Nothing is dialled after the end, and the automatic change has stopped.
            QVERIFY(!Wait::until([&] { return rig.dialer().dials().size() > dialled.size(); },
                                 Intervals::scaled(5000)));
            QVERIFY(!rig.changer.autochangeline().isActive());
        } else if (automatic) {
            QVERIFY(rig.changer.autochangeline().isActive());
        }
    }

    // Lines that fail with a message (here: the line authorisation hands out nothing) are stepped
    // past without a box each, also while nobody watches the automatic change: the status line names
    // each as it happens, and one message at the end lists them.
    void refusedLinesToldOnceAtTheEnd_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("one-key") << false;
        QTest::newRow("automatic") << true;
    }
    void refusedLinesToldOnceAtTheEnd()
    {
        QFETCH(bool, automatic);
        const QStringList world = {QStringLiteral("198.51.100.1"), QStringLiteral("auth"), QStringLiteral("auth"),
                                   QStringLiteral("198.51.100.3")};
        Rig rig(int(world.size()));
        loadLines(rig.panel, int(world.size()), world);
        ServedWorld served;
        QVERIFY(served.start(world, rig.dialer(), rig.app.session, rig.dir.path()));
        rig.app.session.accounthost = served.sim.host();
        if (automatic)
            rig.enableAutoChange(QStringLiteral("100"));
        QVERIFY(rig.connectRowWithIp(0, world.first()));
        QStringList statuses;
        connect(&rig.engine, &ConnectionEngine::changed, this, [&] { statuses << rig.engine.view().statuslabel; });

        QSignalSpy ended(&rig.changer, &IpChanger::changeEnded);
        if (!automatic)
            QVERIFY(rig.changer.oneKeyChange().done);
        QVERIFY(ended.count() == 1 || ended.wait(kDeadline));
        QCOMPARE(int(rig.changer.lastResult()->kind), int(IpChangeResult::Kind::Changed));
        QCOMPARE(rig.dialled(), (QStringList{address(0), address(3)}));
        const QString reason = QStringLiteral("Unable to query the server line information, please try connecting "
                                              "again or try again later.");
        QCOMPARE(rig.messages.texts(),
                 QStringList{QStringLiteral("These lines could not be dialled during the IP change:\r\n\r\nL1, L2: ") +
                             reason});
        QCOMPARE(rig.messages.shown.first().kind, Message::Kind::Information);
        QVERIFY(statuses.contains(QStringLiteral("L1: ") + reason));
        QVERIFY(statuses.contains(QStringLiteral("L2: ") + reason));
    }

    // The outcome texts in the three interface languages (Traditional in Taiwan's forms).
    void outcomeTexts()
    {
        const QString a = QStringLiteral("198.51.100.1"), b = QStringLiteral("198.51.100.2");
        QCOMPARE(IpChangeTexts::changed(0, a, b), QStringLiteral("IP已更换：198.51.100.1 → 198.51.100.2"));
        QCOMPARE(IpChangeTexts::changed(3, a, b), QStringLiteral("IP已更換：198.51.100.1 → 198.51.100.2"));
        QCOMPARE(IpChangeTexts::changed(2, {}, b), QStringLiteral("IP changed: ? → 198.51.100.2"));
        QCOMPARE(IpChangeTexts::notChanged(2, 1), QStringLiteral("IP not changed after trying 1 line"));
        QCOMPARE(IpChangeTexts::notChanged(1, 4), QStringLiteral("已尝试4条线路，IP未更换"));
        QCOMPARE(IpChangeTexts::notChanged(3, 4), QStringLiteral("已嘗試4條線路，IP未更換"));
        QCOMPARE(IpChangeTexts::notVerified(3), QStringLiteral("IP未能驗證"));
    }

    // kelvo-cli change-ip waits for the outcome of the running client's change and exits with it.
    void cliExitStatuses_data()
    {
        QTest::addColumn<QStringList>("world");
        QTest::addColumn<QString>("before"); // what happens before the command
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("printed"); // stdout for 0, stderr otherwise
        const QString e1 = QStringLiteral("198.51.100.1"), e2 = QStringLiteral("198.51.100.2");
        QTest::newRow("verified change")
            << QStringList{e1, QStringLiteral("691"), e2} << QString() << 0
            << QStringLiteral("IP changed: 198.51.100.1 → 198.51.100.2\nOld IP: 198.51.100.1\n"
                              "New IP: 198.51.100.2\nLine: L2\nLines tried: 2\n");
        QTest::newRow("every line tried")
            << QStringList{e1, QStringLiteral("691")} << QStringLiteral("first fails") << int(ChangeIpStatus::notChanged)
            << QStringLiteral("kelvo-cli: IP not changed after trying 2 lines\nOld IP: 198.51.100.1\nNew IP: \n"
                              "Line: \nLines tried: 2\n");
        QTest::newRow("not verified") << QStringList{e1, e2} << QStringLiteral("no answer")
                                      << int(ChangeIpStatus::notVerified) << QStringLiteral("IP not verified");
        QTest::newRow("no line connected")
            << QStringList{e1, e2} << QStringLiteral("disconnect") << 1 << QStringLiteral("No line is connected");
        QTest::newRow("a change runs already")
            << QStringList{e1, e2} << QStringLiteral("change runs") << 1
            << QStringLiteral("An IP change is already running");
        QTest::newRow("the lock holds") << QStringList{e1, e2} << QStringLiteral("changed") << 1 << tooFrequent;
        QTest::newRow("a line refused on the way")
            << QStringList{e1, QStringLiteral("auth"), e2} << QStringLiteral("auth refused") << 0
            << QStringLiteral("Lines tried: 2\nThese lines could not be dialled during the IP change:\n\nL1: Unable to "
                              "query the server line information");
    }
    void cliExitStatuses()
    {
        QFETCH(QStringList, world);
        QFETCH(QString, before);
        EngineFixture f;
        Session &session = f.engine->session();
        session.langmode = 2;
        session.loginuser = QStringLiteral("demo");
        session.loginpass = QStringLiteral("demo123");
        loadLines(f.engine->lines(), int(world.size()), world);
        f.engine->sessionSettings().shortcutkeycheck = true;
        SimDialer &dialer = f.platform->simulation()->dialer();
        ServedWorld served;
        QVERIFY(served.start(world, dialer, session, f.dir.path()));
        ConnectionEngine &connection = f.engine->connection();
        f.engine->ipChangeLines().selectRow(f.lines->table().row(0));
        connection.connectLine(f.engine->ipChangeLines().selectedTarget());
        QVERIFY(Wait::until([&] { return session.currentip == world.first(); }, kDeadline));
        ConnectionControl control(*f.engine);
        ControlServer server(control);
        QString error;
        QCOMPARE(server.listen(controlSocketPath(f.platform->options), &error), ControlServer::Listen::Listening);
        const auto changeIp = [&](const QStringList &options = {}) {
            return runCli(QStringList{QStringLiteral("--platform"), QStringLiteral("sim"), QStringLiteral("--state-dir"),
                                      f.dir.path(), QStringLiteral("change-ip")} +
                          options);
        };

        if (before == QLatin1String("first fails"))
            ServedWorld::failFromNow(dialer, 0);
        if (before == QLatin1String("auth refused"))
            session.accounthost = served.sim.host();
        if (before == QLatin1String("no answer"))
            session.ipshowhost = QStringLiteral("127.0.0.1:%1").arg(SimServer::closedPort());
        if (before == QLatin1String("disconnect"))
            connection.disconnectLine();
        if (before == QLatin1String("changed")) {
            QCOMPARE(changeIp().status, 0);
            // The lock runs on the scaled clock, which a slow build's kelvo-cli start outlasts:
            // held for the next command here.
            const_cast<QTimer &>(f.engine->ipChanger().onechangetime()).start(kDeadline);
        }
        // Takes the change's current-IP request and never answers: the change runs until the
        // request's time-out (30 s, not scaled).
        QTcpServer silent;
        if (before == QLatin1String("change runs")) {
            QVERIFY(silent.listen(QHostAddress::LocalHost));
            session.ipshowhost = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
            const CliRun started = changeIp({QStringLiteral("--no-wait")});
            QCOMPARE(started.status, 0);
            QVERIFY(f.engine->ipChanger().changeRunning());
        }

        const CliRun run = changeIp();
        QTEST(run.status, "status");
        QFETCH(QString, printed);
        const QString shown = run.status == 0 ? run.out : run.err;
        QVERIFY2(shown.contains(printed), qPrintable(shown));
        // kelvo-cli status tells the last change's outcome.
        if (const auto &last = f.engine->ipChanger().lastResult()) {
            const CliRun status = runCli({QStringLiteral("--platform"), QStringLiteral("sim"),
                                          QStringLiteral("--state-dir"), f.dir.path(), QStringLiteral("status")});
            QVERIFY2(status.out.contains(QStringLiteral("Last IP change: ") + last->text), qPrintable(status.out));
        }
    }

    // The assembly builds the changer with the connection engine: the hot key reaches it.
    void assembledWithTheEngine()
    {
        EngineFixture f;
        f.engine->sessionSettings().shortcutkeycheck = true;
        QVERIFY(f.platform->hotKeys->registerKey(QStringLiteral("F6")));
        QSignalSpy finished(&f.engine->ipChanger(), &IpChanger::changeEnded);
        f.platform->simulation()->hotKeys().press(QStringLiteral("F6"));
        QVERIFY(finished.wait(kDeadline));
        QVERIFY(f.engine->ipChanger().locked());
    }
};

QTEST_GUILESS_MAIN(IpChangerTest)
#include "tst_ipchanger.moc"
