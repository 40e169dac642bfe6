#include "support/SimServer.h"
#include "support/TerminalProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// kelvo-cli used from a terminal: secrets are asked for and typed without echo, and a speed test
// shows how far it is while it runs.
class CliTerminalTest : public QObject
{
    Q_OBJECT

    SimServer m_sim;
    QTemporaryDir m_dir;
    QString m_profile;

    QStringList global() const
    {
        return {u"--profile"_qs, m_profile, u"--platform"_qs, u"sim"_qs, u"--state-dir"_qs, m_dir.path()};
    }

    static QProcessEnvironment environment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"KELVO_TIME_SCALE"_qs, u"0.05"_qs);
        return env;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &error),
                 qPrintable(error));
        m_profile = m_dir.filePath(u"client.profile"_qs);
        QFile file(m_profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_sim.clientProfile().toText().toUtf8());
    }

    // --password-stdin from a terminal: a prompt on stderr, the typed password not shown, and the
    // terminal's echo back on afterwards.
    void passwordFromATerminalIsAskedForWithoutEcho()
    {
        TerminalProcess cli;
        QVERIFY(cli.start(global() + QStringList{u"lines"_qs, u"--user"_qs, u"demo"_qs, u"--password-stdin"_qs,
                                                 u"--lang"_qs, u"en"_qs},
                          environment()));
        QVERIFY2(cli.waitForScreen(u"kelvo-cli: password of demo: "_qs, 20000), qPrintable(cli.screen()));
        cli.type("demo123\n");
        QCOMPARE(cli.finish(30000), 0);
        QVERIFY2(!cli.screen().contains(u"demo123"_qs), qPrintable(cli.screen()));
        QVERIFY2(cli.out().contains(u"Shanghai 01"_qs), qPrintable(cli.out()));
    }

    // On a terminal the speed test shows its progress on stderr and clears it before the table.
    void speedtestShowsProgressOnATerminal()
    {
        TerminalProcess cli;
        QVERIFY(cli.start(global() + QStringList{u"speedtest"_qs, u"--user"_qs, u"demo"_qs, u"--password-stdin"_qs,
                                                 u"--lang"_qs, u"en"_qs, u"--passes"_qs, u"2"_qs},
                          environment()));
        QVERIFY(cli.waitForScreen(u"password of demo"_qs, 20000));
        cli.type("demo123\n");
        QVERIFY2(cli.waitForScreen(u"kelvo-cli: speed test of Telecom: pass "_qs, 30000), qPrintable(cli.screen()));
        QCOMPARE(cli.finish(60000), 0);
        QVERIFY2(cli.screen().contains(u"lines answered"_qs), qPrintable(cli.screen()));
        QVERIFY2(cli.screen().endsWith(u"\r\x1b[K"_qs), qPrintable(cli.screen())); // cleared at the end
        QVERIFY(cli.out().startsWith(u"[Telecom]\n"_qs));
    }

    // Last: the change may take demo's password for the run of the simulator.
    void passwordChangeAsksForEachSecret()
    {
        TerminalProcess cli;
        QVERIFY(cli.start(global() + QStringList{u"password-change"_qs, u"--user"_qs, u"demo"_qs,
                                                 u"--passwords-stdin"_qs, u"--lang"_qs, u"en"_qs},
                          environment()));
        for (const QString &prompt : {u"current password of demo: "_qs, u"new password: "_qs,
                                      u"new password again: "_qs}) {
            QVERIFY2(cli.waitForScreen(prompt, 20000), qPrintable(cli.screen()));
            cli.type(prompt.startsWith(u"current"_qs) ? "demo123\n" : "secret-1\n");
        }
        cli.finish(30000);
        QVERIFY2(!cli.screen().contains(u"demo123"_qs) && !cli.screen().contains(u"secret-1"_qs),
                 qPrintable(cli.screen()));
    }
};

QTEST_GUILESS_MAIN(CliTerminalTest)
#include "tst_cliterminal.moc"
