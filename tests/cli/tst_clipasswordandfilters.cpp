/*
 * Runs kelvo-cli against one simulator and checks the exit status, stdout and stderr of the line
 * filters and the password change. initTestCase starts the simulator and writes its client profile
 * to a temporary file, which cli() then names in each run; passwords go in through stdin.
 * requestsTo() reads the simulator's request log to tell a refusal made by the client from one
 * that came back from the server. Qt Test runs the slots in declaration order, so the listings log
 * in with demo123 before passwordChange asks for a new password.
 */
#include "support/CliProcess.h"
#include "support/SimServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The line filters of kelvo-cli lines and kelvo-cli password-change, against the simulator.
class CliPasswordAndFiltersTest : public QObject
{
    Q_OBJECT

    SimServer m_sim;
    // Holds the profile and is also the state directory, so the runs of this class share whatever
    // kelvo-cli keeps there.
    QTemporaryDir m_dir;
    QString m_profile;

    CliResult cli(const QStringList &args, const QByteArray &input)
    {
        return runKelvoCli(
            QStringList{u"--profile"_qs, m_profile, u"--platform"_qs, u"sim"_qs, u"--state-dir"_qs, m_dir.path()} + args, input);
    }

    // Compares only the end of the path, so the script's directory does not matter. The total
    // includes requests of earlier runs, so callers compare it with a count taken before.
    int requestsTo(const QString &script) const
    {
        int n = 0;
        for (const QJsonObject &r : m_sim.requests())
            n += r.value(u"path"_qs).toString().endsWith(script);
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &error), qPrintable(error));
        m_profile = m_dir.filePath(u"client.profile"_qs);
        QFile file(m_profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The local QFile closes when the slot returns, which flushes the profile before the first
        // run reads it.
        file.write(m_sim.clientProfile().toText().toUtf8());
    }

    void linesOfOneAreaAndASearch()
    {
        const QStringList login{u"lines"_qs, u"--user"_qs, u"demo"_qs, u"--password-stdin"_qs};
        CliResult run = cli(login + QStringList{u"--area"_qs, u"网通线路"_qs}, "demo123\n");
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.outLines().value(0), u"[网通线路]"_qs);
        // The area name and the column header come first, then the area's six lines.
        QCOMPARE(run.outLines().size(), 2 + 6);

        // The search is case-sensitive and keeps the area's order.
        run = cli(login + QStringList{u"--area"_qs, u"网通线路"_qs, u"--search"_qs, u"北京"_qs}, "demo123\n");
        QCOMPARE(run.outLines(), (QStringList{u"[网通线路]"_qs, u"Line    Online rate  L2TP  Kind"_qs,
                                              u"北京01  55%          支持  2"_qs, u"北京02  95%          支持  2"_qs}));
        run = cli(login + QStringList{u"--lang"_qs, u"en"_qs, u"--search"_qs, u"tokyo"_qs}, "demo123\n");
        QVERIFY(!run.out.contains(u"Tokyo"_qs));
        run = cli(login + QStringList{u"--lang"_qs, u"en"_qs, u"--search"_qs, u"Tokyo"_qs}, "demo123\n");
        QCOMPARE(run.outLines().filter(u"Tokyo"_qs).size(), 2);
        // A search that matches nothing says so rather than printing empty tables.
        run = cli(login + QStringList{u"--lang"_qs, u"en"_qs, u"--search"_qs, u"zzz"_qs}, "demo123\n");
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, u"kelvo-cli: no line name contains \"zzz\"\n"_qs);
        run = cli(login + QStringList{u"--area"_qs, u"网通线路"_qs, u"--search"_qs, u"zzz"_qs}, "demo123\n");
        QCOMPARE(run.err, u"kelvo-cli: no line name of the area \"网通线路\" contains \"zzz\"\n"_qs);

        run = cli(login + QStringList{u"--area"_qs, u"火星"_qs}, "demo123\n");
        QCOMPARE(run.status, 1);
        QVERIFY(run.err.contains(u"火星"_qs));
    }

    void passwordChange()
    {
        const QStringList args{u"password-change"_qs, u"--user"_qs, u"demo"_qs, u"--passwords-stdin"_qs};
        const int before = requestsTo(u"mypass_savekelvo20204.php"_qs);
        CliResult run = cli(args, "demo123\n12345\n12345\n");
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(u"新密码至少6位"_qs), qPrintable(run.err));
        // The repeated password ends in a space: "123456 " against "123456" must count as a
        // mismatch, so the input may not be trimmed before the comparison.
        run = cli(args + QStringList{u"--lang"_qs, u"en"_qs}, "demo123\n123456\n123456 \n");
        QVERIFY2(run.err.contains(u"The two input password do not match"_qs), qPrintable(run.err));
        QCOMPARE(requestsTo(u"mypass_savekelvo20204.php"_qs), before); // nothing sent

        run = cli(args, "wrong\n123456\n123456\n");
        QCOMPARE(run.status, 4); // refused
        QVERIFY2(run.err.contains(u"用户名或密码不对，请核对后再试"_qs), qPrintable(run.err));
        run = cli(args, "demo123\n123456\n123456\n");
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY(run.err.contains(u"修改成功"_qs));
        // The run with the wrong current password and the accepted one each reached the script;
        // the two refusals before them added nothing.
        QCOMPARE(requestsTo(u"mypass_savekelvo20204.php"_qs), before + 2);
    }
};

QTEST_GUILESS_MAIN(CliPasswordAndFiltersTest)
#include "tst_clipasswordandfilters.moc"
