// Processes of the machine through /proc.
#include "platform/linux/LinuxServiceControl.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

// Follows one real child process from start to termination, then checks that odd service names are
// refused.
class TestLinuxServiceControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void processesAndCommandLines()
    {
        QProcess child;
        // Two arguments, so the test sees that the command line is joined with spaces. The sleep
        // far outlasts the test.
        child.start(QStringLiteral("sleep"), {QStringLiteral("300"), QStringLiteral("1")});
        QVERIFY(child.waitForStarted());
        const qint64 pid = child.processId();
        LinuxServiceControl services;
        // The child may not have reached exec yet.
        QVERIFY(
            QTest::qWaitFor([&] { return services.commandLine(pid).endsWith(QStringLiteral("sleep 300 1")); }, 5000));

        // Without this flag the loop would pass on a list that lacks the child.
        bool listed = false;
        for (const ProcessInfo &p : services.processes()) {
            if (p.pid == pid) {
                listed = true;
                QCOMPARE(p.executable, QStringLiteral("sleep"));
                QVERIFY(p.commandLine.endsWith(QStringLiteral("sleep 300 1")));
            }
        }
        QVERIFY(listed);
        // The mark must be the same on every reading while the process lives.
        const QString mark = services.startMark(pid);
        QVERIFY(!mark.isEmpty());
        QCOMPARE(services.startMark(pid), mark);
        QVERIFY(services.startMark(QCoreApplication::applicationPid()) != QString());

        QVERIFY(services.terminate(pid));
        // Also reaps the child; until then its /proc entry would remain and the checks below could
        // still find it.
        QVERIFY(child.waitForFinished());
        // CrashExit means a signal ended it, not the sleep running out.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // An ended process has no command line and no start mark.
        QVERIFY(services.commandLine(pid).isEmpty());
        QVERIFY(services.startMark(pid).isEmpty());
        // To kill(), pid 0 means the caller's whole process group, this test included.
        QVERIFY(!services.terminate(0));
    }

    void unknownServiceDoesNotStart()
    {
        LinuxServiceControl services;
        QVERIFY(!services.startService(QStringLiteral("kelvo-no-such-service")));
        // A name with leading dashes could be read as an option by a command-line tool.
        QVERIFY(!services.startService(QStringLiteral("--now")));
    }
};

QTEST_GUILESS_MAIN(TestLinuxServiceControl)
#include "tst_linuxservicecontrol.moc"
