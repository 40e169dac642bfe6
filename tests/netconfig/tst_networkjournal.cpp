// The recovery journal itself: its owner, a damaged file, leftovers of killed writes and kinds of
// entries that other pieces record.
#include "core/AtomicFile.h"
#include "netconfig/NetworkJournal.h"
#include "netconfig/NetworkRecovery.h"
#include "platform/linux/LinuxProcessLiveness.h"
#include "platform/linux/LinuxServiceControl.h"
#include "platform/linux/ResolvConfFileDnsWriter.h"
#include "platform/sim/SimRouteTable.h"
#include "support/CliProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The id of a process that has ended and been collected.
qint64 endedPid()
{
    // The child leaves through _exit, so none of the parent's exit handlers or buffered output run
    // twice. Collecting it with waitpid removes its entry from the process table; without that it
    // would remain as a zombie.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Gives the one-letter state from /proc, or an empty string if the process has no entry there, as
// after it has been collected.
QString stateOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    // The program name stands in parentheses and may itself contain spaces or parentheses, so the
    // search is for the last one. In "4242 (a) b) Z 1" that is at position 10, and 10 + 2 = 12 is
    // the Z.
    return QString::fromLatin1(stat.mid(stat.lastIndexOf(')') + 2, 1));
}

} // namespace

// Most of the journals here are written by hand as JSON, so that a test can choose the owner's
// process id and start mark. The replays run on a simulated route table, either in this process or
// through the command line program, and so never touch the machine's routes.
class TestNetworkJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A crashed owner that nobody has collected yet (a zombie) has ended: its changes are undone.
    void zombieOwnerHasEnded()
    {
        // The pipe keeps the child alive: its read returns only when no write end is open any
        // more. The child therefore closes its own copy of the write end first, or it would wait
        // for itself.
        int gate[2];
        QVERIFY(::pipe(gate) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            char c;
            ::close(gate[1]);
            (void)::read(gate[0], &c, 1);
            ::_exit(0);
        }
        ::close(gate[0]);
        LinuxServiceControl processes;
        LinuxProcessLiveness owners;
        // Read while the child still lives. The journal names its owner by process id and start
        // mark together, since an id alone can be given to another process later.
        const QString mark = owners.startMark(child);
        QVERIFY(!mark.isEmpty());

        QTemporaryDir dir;
        NetworkJournal journal(dir.path(), &processes, &owners);
        // One deleted default route, recorded in the name of the child. The journal object is told
        // to load it afterwards, just as if another program had written it.
        QVERIFY(writeAll(journal.path(), QStringLiteral(R"({"version": 1, "owner": {"pid": %1, "start": "%2"},
            "deletedRoutes": [{"destination": "0.0.0.0", "mask": "0.0.0.0", "nextHop": "192.168.1.1",
                               "interfaceIndex": 2, "metric": 100, "protocol": 16}]})")
                                             .arg(child)
                                             .arg(mark)
                                             .toUtf8()));
        QVERIFY(journal.load());
        // The counterpart to the check after the child's end: the same journal, id and mark count
        // as running while the child still waits at the pipe.
        QVERIFY(journal.ownerRuns());

        ::close(gate[1]); // the child ends and stays a zombie: nobody collects it yet
        // Closing the pipe only allows the child to end. The test waits until the kernel reports
        // the state Z, so the next check surely meets a zombie and not a process still on its way
        // out.
        QVERIFY(QTest::qWaitFor([&] { return stateOf(child) == QLatin1String("Z"); }, 10000));
        QVERIFY(!journal.ownerRuns());
        SimRouteTable table;
        // With an empty table the recorded route cannot be found already present, so the replay
        // has to add it, and the count of 1 below comes from real work.
        table.setRows({});
        const NetworkRecovery::Result result = NetworkRecovery::replay(journal, table, nullptr);
        QVERIFY(!result.ownerRunning);
        QCOMPARE(result.routesRestored, 1);
        ::waitpid(child, nullptr, 0);
    }

    // Whether the journal's writer lives is asked of the real system on the simulated platform
    // too: a second command must neither call a running client's journal a crashed one's nor
    // undo it.
    void secondCommandSeesTheRealOwner_data()
    {
        QTest::addColumn<bool>("ownerRuns");
        QTest::newRow("owner runs") << true;
        QTest::newRow("owner has ended") << false;
    }

    // One journal is shown to two commands in turn. The first only reports on it, the second tries
    // to undo it, and both must give the same verdict about the owner.
    void secondCommandSeesTheRealOwner()
    {
        QFETCH(bool, ownerRuns);
        int gate[2];
        QVERIFY(::pipe(gate) == 0);
        pid_t owner = 0;
        if (ownerRuns) {
            owner = ::fork();
            if (owner == 0) {
                char c;
                ::close(gate[1]);
                (void)::read(gate[0], &c, 1);
                ::_exit(0);
            }
        } else {
            owner = pid_t(endedPid());
        }
        ::close(gate[0]);
        // Runs on each way out, including a failed check. The pipe has to be closed before the
        // wait, because the child ends only then; the other order would hang. An ended owner was
        // already collected by endedPid.
        const auto release = qScopeGuard([&] {
            ::close(gate[1]);
            if (ownerRuns)
                ::waitpid(owner, nullptr, 0);
        });
        // A process that has ended has no start left to read, so that row uses an invented mark.
        // It only has to be present, as the id no longer belongs to the process.
        const QString mark = ownerRuns ? LinuxProcessLiveness().startMark(owner) : QStringLiteral("12345");
        QVERIFY(!mark.isEmpty());

        QTemporaryDir dir;
        const QString journal = QDir(dir.path()).filePath(NetworkJournal::fileName());
        QVERIFY(writeAll(journal, QStringLiteral(R"({"version": 1, "owner": {"pid": %1, "start": "%2"},
            "deletedRoutes": [{"destination": "0.0.0.0", "mask": "0.0.0.0", "nextHop": "192.168.1.1",
                               "interfaceIndex": 2, "metric": 100, "protocol": 16}]})")
                                      .arg(owner)
                                      .arg(mark)
                                      .toUtf8()));
        const QStringList sim{QStringLiteral("--platform"), QStringLiteral("sim"), QStringLiteral("--state-dir"),
                              dir.path()};

        // Showing the journal succeeds in both cases and must leave the file in place, since the
        // next command works on it.
        const CliResult routes = runKelvoCli(sim + QStringList{QStringLiteral("routes")});
        QCOMPARE(routes.status, 0);
        const QString said = QStringLiteral("written by process %1, which %2")
                                 .arg(owner)
                                 .arg(ownerRuns ? QStringLiteral("still runs") : QStringLiteral("has ended"));
        QVERIFY2(routes.out.contains(said), qPrintable(routes.out));

        const CliResult restore = runKelvoCli(sim + QStringList{QStringLiteral("restore-network")});
        // While the owner runs, the command refuses with status 1 and the journal stays for the
        // owner's use. After its end the command succeeds with 0 and the file is gone.
        QCOMPARE(restore.status, ownerRuns ? 1 : 0);
        QCOMPARE(QFile::exists(journal), ownerRuns);
        if (ownerRuns)
            QVERIFY2(restore.err.contains(QStringLiteral("process %1, which still runs").arg(owner)),
                     qPrintable(restore.err));
    }

    void damagedJournalFailsTheCommand()
    {
        QTemporaryDir dir;
        // JSON that breaks off inside the first entry, so no part of it can be taken as a list of
        // routes.
        QVERIFY(writeAll(QDir(dir.path()).filePath(NetworkJournal::fileName()), "{\"deletedRoutes\": [ {"));
        const CliResult r = runKelvoCli({QStringLiteral("--platform"), QStringLiteral("sim"),
                                         QStringLiteral("--state-dir"), dir.path(), QStringLiteral("restore-network")});
        QCOMPARE(r.status, 1);
        // Nothing may appear on standard output, where a report of restored routes would go; the
        // complaint belongs on standard error.
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
        // The damaged content is kept under a second name, and the message has to give that path
        // so that the user can find it.
        const QString bad = QDir(dir.path()).filePath(NetworkJournal::fileName() + QStringLiteral(".bad"));
        QVERIFY2(r.err.startsWith(QStringLiteral("kelvo-cli: the recovery journal")) && r.err.contains(bad),
                 qPrintable(r.err));
        QVERIFY(QFile::exists(bad));
    }

    // Temporary files of writes whose process was killed go; a running writer's, and files that
    // are not ours, stay. In the state directory and next to resolv.conf.
    void leftoversOfKilledWrites()
    {
        QTemporaryDir dir;
        const QString ended = QString::number(endedPid());
        // The test's own id serves as the running writer, since it surely lives for as long as the
        // checks do.
        const QString running = QString::number(QCoreApplication::applicationPid());
        const QString resolv = dir.filePath(QStringLiteral("resolv.conf"));
        const QString journal = dir.filePath(NetworkJournal::fileName());
        // A temporary name is the target's name, ".tmp-", the writer's process id and a random
        // part. The order matters below: entry 0 belongs to the journal and entry 1 to
        // resolv.conf.
        const QStringList gone{journal + QStringLiteral(".tmp-%1-aB3xYz").arg(ended),
                               resolv + QStringLiteral(".tmp-%1-Qw12er").arg(ended)};
        // The first two differ from the files that go only in the process id. The third has no id
        // in its name, and the last is the real target of the writes.
        const QStringList kept{journal + QStringLiteral(".tmp-%1-aB3xYz").arg(running),
                               resolv + QStringLiteral(".tmp-%1-Qw12er").arg(running),
                               dir.filePath(QStringLiteral("notes.tmp-abc")), resolv};
        for (const QString &f : gone + kept)
            QVERIFY(writeAll(f, "x"));

        ResolvConfFileDnsWriter(resolv).removeLeftovers();
        QVERIFY(!QFile::exists(gone.at(1)));
        QVERIFY(QFile::exists(gone.at(0))); // only resolv.conf's own
        SimRouteTable table;
        NetworkJournal leftover(dir.path(), nullptr, nullptr);
        // There is no journal file here, only leftovers beside its path. The replay must count
        // that as success and still clear them away.
        QVERIFY(NetworkRecovery::replay(leftover, table, nullptr).ok());
        QVERIFY(!QFile::exists(gone.at(0)));
        for (const QString &f : kept)
            QVERIFY2(QFile::exists(f), qPrintable(f));
    }

    // Another piece records its own kind; a program that does not know it keeps it, and the
    // replay that knows it undoes it.
    void otherKindsAreKeptAndUndone()
    {
        QTemporaryDir dir;
        const QJsonObject dial{{QStringLiteral("pid"), 4242}, {QStringLiteral("link"), QStringLiteral("ppp0")}};
        {
            // The inner block ends this journal object before the others open the directory, so
            // they can learn of the entry only from the file.
            NetworkJournal journal(dir.path(), nullptr, nullptr);
            QVERIFY(journal.record(QStringLiteral("dial"), dial));
        }
        SimRouteTable table;
        NetworkJournal unaware(dir.path(), nullptr, nullptr);
        // No kind is passed for "dial", so this replay cannot undo the entry. It must report
        // itself incomplete and leave the entry for a program that can.
        const NetworkRecovery::Result partial = NetworkRecovery::replay(unaware, table, nullptr);
        QVERIFY(!partial.ok());
        QCOMPARE(unaware.entries(QStringLiteral("dial")), QList<QJsonObject>{dial});

        QList<QJsonObject> undone;
        // A kind pairs the name used in the journal with a function that undoes one entry.
        // Returning true reports the entry as undone, which allows the journal to drop it.
        const NetworkRecovery::EntryKind kind{QStringLiteral("dial"), [&](const QJsonObject &e, QString *) {
                                                  undone << e;
                                                  return true;
                                              }};
        // Reads the file again after the incomplete replay, which shows that the entry was kept on
        // disk and not just in memory.
        NetworkJournal aware(dir.path(), nullptr, nullptr);
        const NetworkRecovery::Result result = NetworkRecovery::replay(aware, table, nullptr, false, {kind});
        QCOMPARE(undone, QList<QJsonObject>{dial});
        QCOMPARE(result.otherUndone, 1);
        QVERIFY(result.ok());
        // Once the last entry is undone nothing remains to be recorded, and the file itself goes.
        QVERIFY(!QFile::exists(aware.path()));
    }
};

QTEST_GUILESS_MAIN(TestNetworkJournal)
#include "tst_networkjournal.moc"
