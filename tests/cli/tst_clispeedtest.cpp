#include "core/RegistryKey.h"
#include "core/SettingNames.h"
#include "platform/factory/PlatformFactory.h"
#include "platform/sim/SimPinger.h"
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
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVO_TIME_SCALE"), QStringLiteral("0.05")); // the simulated pings wait less
        cli.setProcessEnvironment(env);
        cli.start(TestSupport::programPath("KELVO_CLI"), args);
        cli.write("demo123\n");
        cli.closeWriteChannel();
        if (!cli.waitForFinished(60000))
            return {};
        return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
                QString::fromUtf8(cli.readAllStandardError())};
    }

    // The demo area's lines as "name\tdelay\tonline rate\tL2TP", ranked as the window ranks them:
    // by the shown delay, lines without a reply last, ties in catalogue order.
    static QStringList expectedRanking(const QString &areaName)
    {
        QFile file(SimServer::demoConfigPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject demo =
            QJsonDocument::fromJson(file.readAll()).object()[u"accounts"_qs].toArray().first().toObject();
        struct Line {
            qint64 key;
            QString text;
        };
        QList<Line> lines;
        for (const QJsonValue &area : demo[u"areas"_qs].toArray()) {
            if (area[u"name_en"_qs].toString() != areaName)
                continue;
            for (const QJsonValue &l : area[u"lines"_qs].toArray()) {
                const int rtt = SimPinger::builtInLatency(l[u"server"_qs].toString());
                const QString delay = rtt < 0 ? u"Unknown"_qs : QString::number(rtt * 9 / 10);
                lines.append({rtt < 0 ? 37000000 : rtt * 9 / 10,
                              QStringList{l[u"name_en"_qs].toString(), delay, l[u"onlinerate"_qs].toString(),
                                          l[u"l2tp"_qs].toInt() == 1 ? u"yes"_qs : u"-"_qs}
                                  .join(u'\t')});
            }
        }
        std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.key < b.key; });
        QStringList out;
        for (const Line &l : lines)
            out << l.text;
        return out;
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
        const QStringList expected = expectedRanking(area);
        QVERIFY(expected.size() >= 4);
        QVERIFY(
            std::any_of(expected.begin(), expected.end(), [](const QString &l) { return l.contains(u"Unknown"_qs); }));
        QCOMPARE(run.out.mid(1), expected);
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
            key.selectvalue(SettingNames::areaIndex);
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
                                      << u"no area \"Mars\"; the account has: Telecom, Netcom, Overseas, Gaming"_qs;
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
