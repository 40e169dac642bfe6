// The control socket of a running client, driven by the real kelvo-cli.
#include "control/ControlServer.h"
#include "control/ControlSocketPath.h"
#include "control/ControlTarget.h"
#include "control/InstanceLock.h"
#include "control/SingleInstance.h"
#include "core/Wait.h"
#include "support/NetNamespace.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <future>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Stands in for the client behind the socket: fixed answers go out, and counters record which
// calls came through. A test reads the counters after the CLI has exited, so a refusal shows up as
// a counter still at 0.
class FakeTarget : public ControlTarget
{
public:
    ControlStatus status() override
    {
        // The status row of commands_data() spells these five values out again as the CLI's
        // printed lines, so a change here needs the same change there.
        ControlStatus status;
        status.state = QStringLiteral("connected");
        status.line = QStringLiteral("HK 01");
        status.currentIp = QStringLiteral("203.0.113.5");
        status.traffic = QStringLiteral("1.2 MB");
        status.onlineTime = QStringLiteral("00:01:02");
        return status;
    }
    void changeIp(bool wait, std::function<void(const ControlAnswer &)> answer) override
    {
        // Counted at the call rather than at the answer, so a refused change still counts as one
        // that reached the target.
        ++changes;
        waited = wait;
        // The outcome comes later, from the event loop, as a real change's does.
        QTimer::singleShot(0, [answer, reply = changeAnswer] { answer(reply); });
    }
    ControlAnswer disconnect() override
    {
        ++disconnects;
        return {};
    }
    ControlAnswer showWindow() override
    {
        ++shows;
        return {};
    }

    // What changeIp() replies with. It is copied into the timer's lambda at the call, so setting
    // it afterwards does not alter an answer already on its way.
    ControlAnswer changeAnswer;
    int changes = 0;
    bool waited = false;
    int disconnects = 0;
    int shows = 0;
};

struct Run {
    // Stays -1 when the CLI did not start or ran out of time, a value no normal exit gives, since
    // those lie between 0 and 255.
    int status = -1;
    QString out;
    QString err;
};

// Runs kelvo-cli while this thread's event loop keeps serving the socket.
Run runCli(const QStringList &args, const std::function<void()> &inChild = {})
{
    QProcess cli;
    // The modifier has to be set before start(), because it runs in the child between fork and
    // exec.
    if (inChild)
        cli.setChildProcessModifier(inChild);
    // The spy's wait() spins this thread's event loop, which is where the ControlServer under test
    // does its work. QProcess::waitForFinished() in its place would leave the CLI waiting for an
    // answer that nobody sends.
    QSignalSpy finished(&cli, &QProcess::finished);
    cli.start(TestSupport::programPath("KELVO_CLI"), args);
    if (!cli.waitForStarted())
        return {-1, {}, cli.errorString()};
    if (!finished.wait(60000)) {
        // On a timeout the child is killed and reaped here, and the caller gets a default Run with
        // status -1 and both texts empty.
        cli.kill();
        cli.waitForFinished();
        return {};
    }
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
            QString::fromUtf8(cli.readAllStandardError())};
}

// A socket file with nobody listening, as a crashed run leaves it.
void leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // qstrncpy stops at the size of sun_path and ends the text with a zero, so an overlong path is
    // cut short instead of running past the field.
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    // bind() creates the socket file and close() does not remove it. As listen() is not called, a
    // connect to the file is refused. bind() also fails if the path exists, so the servers of
    // earlier tests must have taken their socket file away.
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    ::close(fd);
}

} // namespace

class TestControlChannel : public QObject
{
    Q_OBJECT

private:
    // One directory serves the whole test object, so the tests that use socketPath() share one
    // socket. Each server is a local of its test and must be gone before the next test listens
    // there.
    QTemporaryDir m_state;
    PlatformOptions options() const { return {PlatformKind::Sim, m_state.path()}; }
    QString socketPath() const { return controlSocketPath(options()); }
    // Puts the platform and state directory ahead of the command, matching options(), so the CLI
    // is pointed at the same place as socketPath(). For status the result is --platform sim
    // --state-dir <dir> status.
    QStringList cliArgs(const QStringList &command) const
    {
        return QStringList{QStringLiteral("--platform"), QStringLiteral("sim"), QStringLiteral("--state-dir"),
                           m_state.path()} +
               command;
    }
    // Passes the text as a single argument without splitting it, so it suits one-word commands;
    // commands() splits its rows itself.
    QStringList cliArgs(const QString &command) const { return cliArgs(QStringList{command}); }

private Q_SLOTS:
    void socketPathRule()
    {
        QCOMPARE(socketPath(), m_state.path() + QStringLiteral("/control/kelvo-sim.sock"));
        QCOMPARE(controlSocketPath({PlatformKind::Linux, m_state.path()}),
                 m_state.path() + QStringLiteral("/control/kelvo.sock"));
        // With an empty state directory the path comes from XDG_RUNTIME_DIR instead, under a kelvo
        // subdirectory rather than control.
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        QCOMPARE(controlSocketPath({PlatformKind::Linux, {}}), runtime.path() + QStringLiteral("/kelvo/kelvo.sock"));
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void commands_data()
    {
        // The printed column holds standard output for rows that exit 0 and standard error for the
        // others.
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("changeStatus"); // the target's answer to a change: 0 done, else refused
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("disconnects");
        const auto s = [](const char *text) { return QString::fromUtf8(text); };
        const QString warning = s("You replace the IP too much, do not tired, please wait a moment");
        QTest::newRow("status")
            << s("status") << 0 << 0
            << s("State: connected\nLine: HK 01\nIP: 203.0.113.5\nTraffic: 1.2 MB\nOnline: 00:01:02\n") << 0 << 0;
        QTest::newRow("change-ip") << s("change-ip") << 0 << 0 << s("changed\n") << 1 << 0;
        QTest::newRow("change-ip --no-wait") << s("change-ip --no-wait") << 0 << 0 << s("changed\n") << 1 << 0;
        QTest::newRow("change-ip too soon") << s("change-ip") << 1 << 1 << s("kelvo-cli: ") + warning + s("\n") << 1 << 0;
        // An outcome's own status reaches the caller.
        QTest::newRow("change-ip not verified")
            << s("change-ip") << int(ChangeIpStatus::notVerified) << int(ChangeIpStatus::notVerified)
            << s("kelvo-cli: ") + warning + s("\n") << 1 << 0;
        // The fake returns a default ControlAnswer here, which must come out as exit status 0 with
        // nothing printed.
        QTest::newRow("disconnect") << s("disconnect") << 0 << 0 << QString() << 0 << 1;
    }
    void commands()
    {
        QFETCH(QString, command);
        QFETCH(int, changeStatus);
        FakeTarget target;
        target.changeAnswer = {true, QStringLiteral("changed")};
        if (changeStatus != 0)
            target.changeAnswer = {
                false, QStringLiteral("You replace the IP too much, do not tired, please wait a moment"), changeStatus};
        // Declared after the target it refers to, so it is destroyed first and does not outlive
        // it.
        ControlServer server(target);
        QString error;
        QCOMPARE(server.listen(socketPath(), &error), ControlServer::Listen::Listening);

        // Splitting at spaces turns "change-ip --no-wait" into two arguments, as a shell would.
        const Run run = runCli(cliArgs(command.split(QLatin1Char(' '))));
        QTEST(run.status, "status");
        QTEST(run.status == 0 ? run.out : run.err, "printed");
        QTEST(target.changes, "changes");
        QTEST(target.disconnects, "disconnects");
        // The wait flag means something only if a change arrived; in the other rows it still has
        // its initial value.
        if (target.changes)
            QCOMPARE(target.waited, !command.contains(QStringLiteral("--no-wait")));
    }

    void noRunningClient()
    {
        const Run run = runCli(cliArgs(QStringLiteral("change-ip")));
        // A refused change also exits with 1, so the message is checked as well to tell the two
        // cases apart.
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(QStringLiteral("no running Kelvo client")), qPrintable(run.err));
    }

    // The lock file names its holder for a second start, over whatever a longer id of an earlier
    // run left there.
    void lockNamesItsHolder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kelvo.lock"));
        QFile old(path);
        // These 20 bytes are longer than any process id with its newline. Were the file not cut
        // when the new id is written, old digits would remain behind it.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("1234567890123456789\n") > 0);
        old.close();
        InstanceLock::Result result;
        qint64 holder = -1;
        QString error;
        // The result is kept in a named variable so that the lock is still held when the second
        // acquire() tries for it.
        const auto lock = InstanceLock::acquire(path, &result, &holder, &error);
        QVERIFY2(lock && result == InstanceLock::Result::Locked, qPrintable(error));
        // flock locks per opening: a second one in this process is refused like another process.
        const auto second = InstanceLock::acquire(path, &result, &holder, &error);
        QVERIFY(!second);
        QVERIFY(result == InstanceLock::Result::HeldByOther);
        // Both openings belong to this process, so the holder reported to the refused one is our
        // own id.
        QCOMPARE(holder, qint64(::getpid()));
    }

    void crashedRunIsReplaced()
    {
        // A directory left too open, and the socket and lock file of a run that crashed.
        const QString dir = QFileInfo(socketPath()).path();
        QVERIFY(QDir().mkpath(dir));
        // An explicit chmod is needed because mkpath() is subject to the umask and leaves a
        // directory from an earlier test as it is.
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
        leaveStaleSocket(socketPath());
        // The file names a process but nobody holds a flock on it, so its text alone must not keep
        // a new server out.
        QFile lockFile(socketPath() + QStringLiteral(".lock"));
        QVERIFY(lockFile.open(QIODevice::WriteOnly));
        lockFile.write("999999\n");
        lockFile.close();
        // Before a server takes over, the leftover socket file must count as no running client,
        // not as a hang or a success.
        QCOMPARE(runCli(cliArgs(QStringLiteral("status"))).status, 1);

        FakeTarget target;
        ControlServer server(target);
        QString error;
        // Listening here means that neither the old socket file nor the old lock file stood in the
        // way.
        QCOMPARE(server.listen(socketPath(), &error), ControlServer::Listen::Listening);
        QCOMPARE(QFileInfo(dir).permissions() & 0x0077, 0); // no group or other bits
        QCOMPARE(runCli(cliArgs(QStringLiteral("status"))).status, 0);
    }

    void secondStartShowsTheFirst()
    {
        FakeTarget first;
        ControlServer server(first);
        QString error;
        QCOMPARE(server.listen(socketPath(), &error), ControlServer::Listen::Listening);

        FakeTarget second;
        ControlServer other(second);
        // Both servers live in one process, yet the second is turned away, because the lock
        // belongs to the opening of the file and not to the process.
        QCOMPARE(other.listen(socketPath(), &error), ControlServer::Listen::AlreadyRunning);
        QVERIFY2(error.contains(QStringLiteral("already running (process %1)").arg(::getpid())), qPrintable(error));

        // The call goes to another thread because the first server answers from this thread's
        // event loop. Made here, it would hold up the very loop it waits for.
        auto shown =
            std::async(std::launch::async, [path = socketPath()] { return SingleInstance::showRunning(path); });
        // Polls with a zero timeout, so this thread does not block inside the future while the
        // server still has to answer.
        QVERIFY(
            Wait::until([&] { return shown.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
        QVERIFY(shown.get());
        QCOMPARE(first.shows, 1);

        // Once the server is closed nobody has to answer, so showRunning() can be called directly
        // and must report false.
        server.close();
        QVERIFY(!SingleInstance::showRunning(socketPath()));
        // The server that was refused earlier can listen now, which shows that close() gave up the
        // lock and that a refusal does not spoil the object for another try.
        QCOMPARE(other.listen(socketPath(), &error), ControlServer::Listen::Listening);
    }

    void anotherUserIsRefused()
    {
        if (!TestSupport::isRoot())
            QSKIP("needs root to run the client as another user");
        FakeTarget target;
        ControlServer server(target);
        QString error;
        QCOMPARE(server.listen(socketPath(), &error), ControlServer::Listen::Listening);
        // Open the way for the other user, so the server's own check is what stops it.
        for (const QString &path : {m_state.path(), QFileInfo(socketPath()).path()})
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
        // Connecting to a Unix socket takes write permission on its file. This comes after
        // listen(), which creates the file and tightens its directory.
        QVERIFY(::chmod(QFile::encodeName(socketPath()).constData(), 0777) == 0);

        const Run run = runCli(cliArgs(QStringLiteral("disconnect")), [] {
            // The order matters: after setuid() the process no longer has the right to change its
            // groups. If any step fails the child leaves at once, so the CLI does not run as root.
            // _exit() skips the exit handlers inherited from the test process.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        });
        QVERIFY2(run.status == int(ControlServer::NotAllowed), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("belongs to another user")), qPrintable(run.err));
        // The refusal must come before the command reaches the target, not merely be reported
        // afterwards.
        QCOMPARE(target.disconnects, 0);
    }

    // Without a runtime directory the socket and its lock go where only this user can create
    // anything: another user's directory at <tmp>/kelvo-<uid> keeps neither the guard nor the
    // control channel away. Last: it moves this process into a mount namespace of its own.
    void fallbackIsTheUsersOwn()
    {
        if (!TestSupport::isRoot())
            QSKIP("needs root to plant a directory of another user");
        QString why;
        if (!NetNamespace::enterPrivateMounts(&why))
            QSKIP(qPrintable(why));
        // Fresh directories over the home and /run/user, so nothing real is touched.
        QTemporaryDir home;
        QTemporaryDir runUser;
        QTemporaryDir tmp;
        // The home directory is taken from the user database, not from HOME. getpwuid() returns
        // null for a user without an entry, hence the check before pw_dir is used.
        const passwd *me = ::getpwuid(::geteuid());
        QVERIFY(me && me->pw_dir);
        QVERIFY2(NetNamespace::bindMount(home.path(), QFile::decodeName(me->pw_dir), &why), qPrintable(why));
        // A bind mount needs an existing directory to cover, and not every system has this one.
        if (QFileInfo::exists(QStringLiteral("/run/user")))
            QVERIFY2(NetNamespace::bindMount(runUser.path(), QStringLiteral("/run/user"), &why), qPrintable(why));
        const QByteArray planted = QFile::encodeName(tmp.filePath(QStringLiteral("kelvo-%1").arg(::geteuid())));
        // For root the planted name is kelvo-0. It is created first and then handed to user 65534,
        // which makes it a directory the tested user does not own.
        QVERIFY(::mkdir(planted.constData(), 0777) == 0 && ::chown(planted.constData(), 65534, 65534) == 0);

        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray tmpdir = qgetenv("TMPDIR");
        // Set up before the variables change, so they are put back even when a failed check
        // returns early. A null value means the variable was unset, which differs from set but
        // empty.
        const auto restore = qScopeGuard([&] {
            runtime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtime);
            tmpdir.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmpdir);
        });
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));

        const QString path = controlSocketPath({PlatformKind::Linux, {}});
        // A usable path must still come back, and it must lie outside the temporary directory that
        // holds the planted one.
        QVERIFY2(!path.isEmpty() && !path.startsWith(tmp.path()), qPrintable(path));
        FakeTarget first;
        FakeTarget second;
        ControlServer server(first);
        ControlServer other(second);
        QString error;
        QVERIFY2(server.listen(path, &error) == ControlServer::Listen::Listening, qPrintable(error));
        // The single-instance guard has to work at the fallback path too, not just the socket.
        QCOMPARE(other.listen(path, &error), ControlServer::Listen::AlreadyRunning);
    }
};

QTEST_GUILESS_MAIN(TestControlChannel)
#include "tst_controlchannel.moc"
