/*
 * Runs kelvo-cli speedtest for the demo account and compares the printed table with one computed
 * from the simulator's configuration and SimPinger's built-in latencies. speedtest() builds the
 * command line, tableRows() turns the output into tab-joined cells, and expectedLines() produces
 * rows in the same form, so the two can be compared as strings. Ranking is checked separately
 * through rankOf(). The other slots cover an area restored from the registry, command-line errors,
 * and an area where no server replies, for which a second simulator is started.
 */
#include "settings/RegistryKey.h"
#include "platform/factory/PlatformFactory.h"
#include "platform/sim/SimPinger.h"
#include "support/CliProcess.h"
#include "support/SimServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// kelvo-cli speedtest on the simulated platform against the simulator with the demo account: the
// lines of one area, ranked by the simulated pinger's fixed round trips.
class CliSpeedtestTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    SimServer m_sim;
    QString m_profilePath;

    // An empty stateDir leaves --state-dir out, and an empty profilePath falls back to the shared
    // profile. The options go last, so a test can end the command line with an option that lacks
    // its value.
    CliResult speedtest(const QStringList &options, const QString &stateDir = QString(),
                        const QString &profilePath = QString())
    {
        QStringList args{QStringLiteral("--profile"), profilePath.isEmpty() ? m_profilePath : profilePath, QStringLiteral("--platform"),
                         QStringLiteral("sim")};
        if (!stateDir.isEmpty())
            args << QStringLiteral("--state-dir") << stateDir;
        args << QStringLiteral("speedtest") << QStringLiteral("--user") << QStringLiteral("demo")
             << QStringLiteral("--password-stdin") << options;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVO_TIME_SCALE"), QStringLiteral("0.05")); // the simulated pings wait less
        return runKelvoCli(args, "demo123\n", env);
    }

    // The rows of the printed table (after the area line and the header), cells joined by tabs.
    static QStringList tableRows(const CliResult &run)
    {
        // Columns are at least two spaces apart while names may contain single spaces, so the
        // split needs two or more: "A 01  27  95%  yes" gives the four cells "A 01", "27", "95%"
        // and "yes".
        QStringList rows;
        for (const QString &line : run.outLines().mid(2))
            rows << line.split(QRegularExpression(u" {2,}"_qs)).join(u'\t');
        return rows;
    }

    // The rank of an output line: its delay, or the sort key of the texts that are no number.
    static int rankOf(const QString &line)
    {
        bool ok = false;
        // Cell 1 is the delay. "A\t27\t95%\tyes" ranks as 27, while "Unknown" fails the conversion
        // and gets the large key, which puts it after the numeric delays.
        const int delay = line.section(u'\t', 1, 1).toInt(&ok);
        return ok ? delay : 37000000;
    }

    // The demo area's lines as the speed test should show them, "name\tdelay\tonline rate\tL2TP",
    // in catalogue order.
    static QStringList expectedLines(const QString &areaName)
    {
        // An unreadable configuration gives an empty list, which ranksTheArea turns into a failure
        // by asking for at least four rows.
        QFile file(SimServer::demoConfigPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject demo =
            QJsonDocument::fromJson(file.readAll()).object()[u"accounts"_qs].toArray().first().toObject();
        QStringList lines;
        for (const QJsonValue &area : demo[u"areas"_qs].toArray()) {
            // Areas are matched by their English name, and the rows below use English texts, so
            // the result fits only runs with --lang en.
            if (area[u"name_en"_qs].toString() != areaName)
                continue;
            for (const QJsonValue &l : area[u"lines"_qs].toArray()) {
                // A negative latency means that the simulated server never replies, shown as
                // "Unknown". Otherwise the table shows nine tenths of the round trip in whole
                // milliseconds: 35 gives 35 * 9 / 10 = 31. Multiplying first matters, as 35 / 10 *
                // 9 would give 27.
                const int rtt = SimPinger::builtInLatency(l[u"server"_qs].toString());
                lines << QStringList{l[u"name_en"_qs].toString(),
                                     rtt < 0 ? u"Unknown"_qs : QString::number(rtt * 9 / 10),
                                     l[u"onlinerate"_qs].toString(), l[u"l2tp"_qs].toInt() == 1 ? u"yes"_qs : u"-"_qs}
                             .join(u'\t');
            }
        }
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &error),
                 qPrintable(error));
        m_profilePath = m_dir.filePath(QStringLiteral("client.profile"));
        QFile file(m_profilePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(m_sim.clientProfile().toText().toUtf8()) > 0);
    }

    void ranksTheArea_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("area");
        QTest::newRow("first area by default") << QStringList{u"--lang"_qs, u"en"_qs} << u"Telecom"_qs;
        // expectedLines() takes no account of the passes, so two passes must show the same delays
        // as one.
        QTest::newRow("chosen area, two passes")
            << QStringList{u"--lang"_qs, u"en"_qs, u"--area"_qs, u"Overseas"_qs, u"--passes"_qs, u"2"_qs}
            << u"Overseas"_qs;
    }

    void ranksTheArea()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, area);
        const CliResult run = speedtest(options);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.outLines().value(0), u"[%1]"_qs.arg(area));
        QCOMPARE(run.outLines().value(1).split(QRegularExpression(u" {2,}"_qs)),
                 (QStringList{u"Line"_qs, u"Delay(ms)"_qs, u"Online rate"_qs, u"L2TP"_qs}));
        QStringList expected = expectedLines(area);
        QVERIFY(expected.size() >= 4);
        // At least one line must be without a reply, or the rule that such lines rank last would
        // go untested.
        QVERIFY(
            std::any_of(expected.begin(), expected.end(), [](const QString &l) { return l.contains(u"Unknown"_qs); }));
        // Ranked by delay, lines without a reply last; lines of equal delay may come in either order.
        QStringList ranked = tableRows(run);
        const auto byRank = [](const QString &a, const QString &b) { return rankOf(a) < rankOf(b); };
        QVERIFY2(std::is_sorted(ranked.begin(), ranked.end(), byRank), qPrintable(ranked.join(u'\n')));
        // Every line of the area, each with its own delay.
        ranked.sort();
        // expectedLines() is in catalogue order and the ranking has been checked already, so both
        // lists are sorted as text and only their contents are compared.
        expected.sort();
        QCOMPARE(ranked, expected);
    }

    void restoredAreaAndChineseText()
    {
        QTemporaryDir state;
        {
            // Stores the area choice in-process. The block destroys the key and the platform
            // before kelvo-cli opens the same state directory.
            PlatformOptions options;
            options.kind = PlatformKind::Sim;
            options.stateDir = state.path();
            const auto platform = createPlatform(options);
            RegistryKey key(*platform->registry);
            key.openmachinekey();
            key.selectvalue(QStringLiteral("AREACombobox2"));
            // The position counts from zero: in Telecom, Netcom, Overseas, Gaming, 3 is Gaming,
            // whose Chinese name is expected below.
            key.writestr(u"3"_qs);
        }
        const CliResult run = speedtest({u"--lang"_qs, u"zh"_qs}, state.path());
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.outLines().value(0), u"[游戏专线]"_qs);
        const QStringList rows = tableRows(run);
        QCOMPARE(rows.size(), 4);
        // Lines without a reply show the Chinese text and rank last.
        const qsizetype firstLost = rows.indexOf(QRegularExpression(u".*\t禁ping\t.*"_qs));
        // With firstLost at 2 in four rows, rows 0 and 1 must have a delay and rows 2 and 3 must
        // not. If no row is lost, firstLost is -1, and without the >= 0 test every row would be
        // expected to show the text.
        for (qsizetype i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i].contains(u"\t禁ping\t"_qs), firstLost >= 0 && i >= firstLost);
    }

    void errors_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        // An unknown area can only be found out after the catalogue is known and exits with 1; the
        // mistakes in the command line itself exit with 2.
        QTest::newRow("unknown area") << QStringList{u"--lang"_qs, u"en"_qs, u"--area"_qs, u"Mars"_qs}
                                      << u"no area \"Mars\"; the areas are: Telecom, Netcom, Overseas, Gaming"_qs << 1;
        QTest::newRow("zero passes") << QStringList{u"--passes"_qs, u"0"_qs} << u"--passes takes a count"_qs << 2;
        QTest::newRow("passes not a number") << QStringList{u"--passes"_qs, u"many"_qs} << u"--passes takes a count"_qs
                                             << 2;
        QTest::newRow("area without value") << QStringList{u"--area"_qs} << u"--area needs a value"_qs << 2;
        QTest::newRow("unknown option") << QStringList{u"--fast"_qs} << u"unknown option \"--fast\""_qs << 2;
    }

    void errors()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        const CliResult run = speedtest(options);
        QTEST(run.status, "status");
        QVERIFY(run.out.isEmpty());
        // Only the start of stderr is compared, so the messages in the data rows may leave out
        // whatever follows.
        QVERIFY2(run.err.startsWith(u"kelvo-cli: "_qs + message), qPrintable(run.err));
    }

    // When no line of the area answers, the command says so and fails.
    void everyPingFailing()
    {
        QStringList silent; // servers the simulated pinger never answers
        for (int host = 2; silent.size() < 2 && host < 255; ++host)
            if (SimPinger::builtInLatency(u"127.0.0.%1"_qs.arg(host)) < 0)
                silent << u"127.0.0.%1"_qs.arg(host);
        QCOMPARE(silent.size(), 2);
        QFile file(SimServer::demoConfigPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject config = QJsonDocument::fromJson(file.readAll()).object();
        QJsonArray accounts = config[u"accounts"_qs].toArray();
        QJsonObject demo = accounts.first().toObject();
        QJsonArray lines;
        for (const QString &server : silent)
            lines.append(QJsonObject{{u"name"_qs, server}, {u"server"_qs, server}, {u"onlinerate"_qs, u"1%"_qs},
                                     {u"l2tp"_qs, 0}, {u"kind"_qs, u"1"_qs}});
        // Silent replaces the whole area list, so it is the first area and the run needs no
        // --area. It has no name_en, yet the English message is expected to show its plain name.
        demo.insert(u"areas"_qs, QJsonArray{QJsonObject{{u"name"_qs, u"Silent"_qs}, {u"lines"_qs, lines}}});
        // The Qt JSON getters return copies, so each changed level has to be put back into its
        // parent: the areas into demo, demo into accounts, accounts into config.
        accounts[0] = demo;
        config.insert(u"accounts"_qs, accounts);
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(config, ServiceProfile::builtIn(), &error), qPrintable(error));
        // A separate file name keeps the shared client.profile pointing at m_sim for the other
        // slots.
        const QString profile = m_dir.filePath(u"silent.profile"_qs);
        QFile out(profile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(out.write(sim.clientProfile().toText().toUtf8()) > 0);
        // Closed by hand because the object outlives the run below, which needs the complete
        // profile on disk.
        out.close();
        const CliResult run = speedtest({u"--lang"_qs, u"en"_qs}, {}, profile);
        QCOMPARE(run.status, 5);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(run.err, u"kelvo-cli: no line of the area \"Silent\" answered the ping\n"_qs);
    }
};

QTEST_MAIN(CliSpeedtestTest)
#include "tst_clispeedtest.moc"
