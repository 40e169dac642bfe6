// kelvo-cli run by an ordinary user, as after installing the package: no root, the network helper
// (kelvo-netd) asked for what needs root, and ICMP only as far as the system allows this user.
// The test runs as root in a private network namespace and starts each kelvo-cli as another uid.
#include "support/CliProcess.h"
#include "support/NetNamespace.h"
#include "support/NetdTestBed.h"
#include "support/SimServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

constexpr gid_t kGroup = 4252; // the helper's group in this test
constexpr uid_t kUser = 4253;  // not in it

} // namespace

class CliAsUserTest : public QObject
{
    Q_OBJECT

    QString m_skip;
    QTemporaryDir m_dir;
    QString m_bin;
    SimServer m_sim;
    QString m_profile;
    QProcess m_helper;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The user's environment: a home of their own, and the helper's socket at socket.
    QProcessEnvironment userEnvironment(const QString &socket) const
    {
        const QString home = path(QStringLiteral("home"));
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
        env.insert(QStringLiteral("KELVO_NETD_SOCKET"), socket);
        env.insert(QStringLiteral("KELVO_TIME_SCALE"), QStringLiteral("0.05"));
        return env;
    }

    CliResult cliAsUser(const QString &socket, const QStringList &args)
    {
        return runKelvoCliAs({kUser, {}}, QStringList{QStringLiteral("--profile"), m_profile} + args, "demo123\n",
                             userEnvironment(socket));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        m_bin = QDir(qEnvironmentVariable("KELVO_BUILD_DIR")).absoluteFilePath(QStringLiteral("bin"));
        if (!QFileInfo(m_bin + QStringLiteral("/kelvo-netd")).isExecutable())
            m_skip = QStringLiteral("kelvo-netd is not built (run through ctest)");
        else if (!NetNamespace::enterPrivateNetwork(&why))
            m_skip = why;
        if (!m_skip.isEmpty())
            return;
        // The user reaches the profile and a home of their own below the test's directory.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                                QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        const QString home = path(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/run")));
        for (const QString &dir : {home, home + QStringLiteral("/run")})
            QVERIFY(::chown(QFile::encodeName(dir).constData(), kUser, kUser) == 0);
        QFile::setPermissions(home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QVERIFY2(m_sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &why), qPrintable(why));
        m_profile = path(QStringLiteral("client.profile"));
        QFile profile(m_profile);
        QVERIFY(profile.open(QIODevice::WriteOnly));
        profile.write(m_sim.clientProfile().toText().toUtf8());
        profile.close();
        QFile::setPermissions(m_profile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);

        // The helper as root, letting in its group only (no login session here).
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVO_RUNTIME_DIR"), path(QStringLiteral("netd-run")));
        QByteArray log;
        QVERIFY2(NetdTestBed::startListening(m_helper, m_bin,
                                             {QStringLiteral("--socket"), path(QStringLiteral("netd/socket")),
                                              QStringLiteral("--state-dir"), path(QStringLiteral("netd-state")),
                                              QStringLiteral("--group"), QString::number(kGroup)},
                                             env, &log),
                 log.constData());
    }

    void init()
    {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
    }

    void cleanupTestCase()
    {
        if (m_helper.state() != QProcess::NotRunning) {
            m_helper.terminate();
            m_helper.waitForFinished(10000);
        }
    }

    // Without choosing a platform, a user the helper refuses is told the helper's reason and how
    // to be let in, not that the helper does not answer.
    void refusedUserGetsTheHelpersReason()
    {
        const CliResult r =
            cliAsUser(path(QStringLiteral("netd/socket")),
                      {QStringLiteral("--state-dir"), path(QStringLiteral("home/state")), QStringLiteral("connect"),
                       QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--password-stdin"),
                       QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("--area"),
                       QStringLiteral("Telecom"), QStringLiteral("--line"), QStringLiteral("Shanghai 01")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("does not let this user change the network (uid %1 may not change "
                                               "the network")
                                    .arg(kUser)),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("sudo adduser $USER kelvo, then log in again")), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("does not answer")), qPrintable(r.err));
    }

    // A user who may not open an ICMP socket (ping_group_range leaves them out, no CAP_NET_RAW):
    // the speed test fails as "no line answered the ping" and names the setting that lets them.
    void speedTestWithoutIcmpPermission()
    {
        QFile range(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
        QVERIFY(range.open(QIODevice::WriteOnly));
        range.write("1 0\n"); // nobody (this namespace only)
        range.close();
        const CliResult r =
            cliAsUser(path(QStringLiteral("nobody-listens")),
                      {QStringLiteral("--state-dir"), path(QStringLiteral("home/state")), QStringLiteral("speedtest"),
                       QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--password-stdin"),
                       QStringLiteral("--lang"), QStringLiteral("en")});
        QCOMPARE(r.status, 5);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.startsWith(QStringLiteral("kelvo-cli: no line could be pinged: this user may not send ICMP "
                                                 "echo requests")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("sudo sysctl -w net.ipv4.ping_group_range=")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(CliAsUserTest)
#include "tst_cliasuser.moc"
