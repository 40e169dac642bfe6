#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <unistd.h>

// kelvo-cli holds the account password in memory: it keeps that memory out of core dumps.
class CliCoreDumpTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A process that is not dumpable has its /proc files owned by root whoever runs it. Running
    // kelvo-cli as nobody tells the two apart; it is looked at while it waits for the password.
    void passwordWaitIsNotDumpable()
    {
        if (geteuid() != 0)
            QSKIP("needs root to run kelvo-cli as another user");
        QProcess cli;
        cli.setChildProcessModifier([] {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(127);
        });
        cli.start(qEnvironmentVariable("KELVO_CLI"),
                  {u"--platform"_qs, u"sim"_qs, u"--state-dir"_qs, u"/nonexistent/kelvo"_qs, u"lines"_qs, u"--user"_qs,
                   u"demo"_qs, u"--password-stdin"_qs});
        QVERIFY(cli.waitForStarted());
        const QString proc = QStringLiteral("/proc/%1").arg(cli.processId());
        // Blocked in read(0, ...): main has long passed its first lines.
        const auto readingStdin = [&] {
            QFile syscall(proc + u"/syscall"_qs);
            return syscall.open(QIODevice::ReadOnly) && syscall.readAll().startsWith("0 0x0 ");
        };
        QVERIFY2(QTest::qWaitFor(readingStdin, 20000), "kelvo-cli never waited for the password");
        const QFileInfo status(proc + u"/status"_qs);
        QCOMPARE(status.ownerId(), 0u);
        cli.kill();
        cli.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(CliCoreDumpTest)
#include "tst_clicoredump.moc"
