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
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// kelvo-cli speedtest on the simulated platform against the simulator with the demo account: the
// lines of one area, ranked by the simulated pinger's fixed round trips.
class CliSpeedtestTest : public QObject
{
    Q_OBJECT

private:
    struct Run {
        int status = -1;
        QStringList out;
        QString err;
    };

    QTemporaryDir m_dir;
    SimServer m_sim;
    QString m_profilePath;

    Run speedtest(const QStringList &options, const QString &stateDir = QString())
    {
        QStringList args{QStringLiteral("--profile"), m_profilePath, QStringLiteral("--platform"),
                         QStringLiteral("sim")};
        if (!stateDir.isEmpty())
            args << QStringLiteral("--state-dir") << stateDir;
        args << QStringLiteral("speedtest") << QStringLiteral("--user") << QStringLiteral("demo")
             << QStringLiteral("--password-stdin") << options;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVO_TIME_SCALE"), QStringLiteral("0.05")); // the simulated pings wait less
        const CliResult r = runKelvoCli(args, "demo123\n", env);
        return {r.status, r.outLines(), r.err};
    }

    // The rank of an output line: its delay, or the sort key of the texts that are no number.
    static int rankOf(const QString &line)
    {
        bool ok = false;
        const int delay = line.section(u'\t', 1, 1).toInt(&ok);
        return ok ? delay : 37000000;
    }

    // The demo area's lines as the speed test should show them, "name\tdelay\tonline rate\tL2TP",
    // in catalogue order.
    static QStringList expectedLines(const QString &areaName)
    {
        QFile file(SimServer::demoConfigPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject demo =
            QJsonDocument::fromJson(file.readAll()).object()[u"accounts"_qs].toArray().first().toObject();
        QStringList lines;
        for (const QJsonValue &area : demo[u"areas"_qs].toArray()) {
            if (area[u"name_en"_qs].toString() != areaName)
                continue;
            for (const QJsonValue &l : area[u"lines"_qs].toArray()) {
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
        QTest::newRow("chosen area, two passes")
            << QStringList{u"--lang"_qs, u"en"_qs, u"--area"_qs, u"Overseas"_qs, u"--passes"_qs, u"2"_qs}
            << u"Overseas"_qs;
    }

    void ranksTheArea()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, area);
        const Run run = speedtest(options);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.out.value(0), u"[%1]"_qs.arg(area));
        QStringList expected = expectedLines(area);
        QVERIFY(expected.size() >= 4);
        QVERIFY(
            std::any_of(expected.begin(), expected.end(), [](const QString &l) { return l.contains(u"Unknown"_qs); }));
        // Ranked by delay, lines without a reply last; lines of equal delay may come in either order.
        QStringList ranked = run.out.mid(1);
        const auto byRank = [](const QString &a, const QString &b) { return rankOf(a) < rankOf(b); };
        QVERIFY2(std::is_sorted(ranked.begin(), ranked.end(), byRank), qPrintable(ranked.join(u'\n')));
        // Every line of the area, each with its own delay.
        ranked.sort();
        expected.sort();
        QCOMPARE(ranked, expected);
    }

    void restoredAreaAndChineseText()
    {
        QTemporaryDir state;
        {
            PlatformOptions options;
            options.kind = PlatformKind::Sim;
            options.stateDir = state.path();
            const auto platform = createPlatform(options);
            RegistryKey key(*platform->registry);
            key.openmachinekey();
            key.selectvalue(QStringLiteral("AREACombobox2"));
            key.writestr(u"3"_qs);
        }
        const Run run = speedtest({u"--lang"_qs, u"zh"_qs}, state.path());
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.out.value(0), u"[游戏专线]"_qs);
        QCOMPARE(run.out.size(), 1 + 4);
        // Lines without a reply show the Chinese text and rank last.
        const qsizetype firstLost = run.out.indexOf(QRegularExpression(u"\t禁ping\t"_qs));
        for (qsizetype i = 1; i < run.out.size(); ++i)
            QCOMPARE(run.out[i].contains(u"\t禁ping\t"_qs), firstLost > 0 && i >= firstLost);
    }

    void errors_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown area") << QStringList{u"--lang"_qs, u"en"_qs, u"--area"_qs, u"Mars"_qs}
                                      << u"no area \"Mars\"; the areas are: Telecom, Netcom, Overseas, Gaming"_qs;
        QTest::newRow("zero passes") << QStringList{u"--passes"_qs, u"0"_qs} << u"--passes takes a count"_qs;
        QTest::newRow("passes not a number") << QStringList{u"--passes"_qs, u"many"_qs} << u"--passes takes a count"_qs;
        QTest::newRow("area without value") << QStringList{u"--area"_qs} << u"--area needs a value"_qs;
        QTest::newRow("unknown option") << QStringList{u"--fast"_qs} << u"unknown option \"--fast\""_qs;
    }

    void errors()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        const Run run = speedtest(options);
        QVERIFY(run.status != 0);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }
};

QTEST_MAIN(CliSpeedtestTest)
#include "tst_clispeedtest.moc"
