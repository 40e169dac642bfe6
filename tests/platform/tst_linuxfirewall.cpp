// The program's nftables table on this machine's kernel, in private network and mount namespaces
// with a peer namespace behind a veth pair: what each policy lets out, the rest of the ruleset
// untouched, and a killed client's table removed by restore-network.
#include "core/LoadableModule.h"
#include "core/Wait.h"
#include "modules/nftables/NftablesModule.h"
#include "platform/linux/LinuxFirewall.h"
#include "support/NetNamespace.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using NetNamespace::run;

namespace {

// Drives the real firewall against a miniature internet and checks the result by trying
// connections. One peer namespace plays every remote host, and reachNow() probes four addresses in
// it, which are compared with what a policy should let out. The set-up proves that all four are
// reachable, adds a foreign table and records the ruleset, and cleanup() compares the ruleset with
// that record after a test. Some tests call LinuxFirewall directly, while others run a client
// process, sending commands on its standard input and reading one-line answers.
const QString kPeer = QStringLiteral("kfwpeer");
const QString kLanPeer = QStringLiteral("192.168.77.1");
const QString kServer = QStringLiteral("203.0.113.10"); // a VPN server
const QString kOther = QStringLiteral("198.51.100.20"); // any host on the internet
const QString kPeer6 = QStringLiteral("2001:db8:77::1");
const QString kPassword = QStringLiteral("Pa55-w0rd!");
const QString kTunnel = QStringLiteral("kelvoppp0");

// The arguments are split at every single space, so none may contain a space itself, and a doubled
// space would pass an empty argument.
bool ip(const QString &args)
{
    return run(QStringLiteral("ip"), args.split(QLatin1Char(' ')));
}

// A TCP connect to a closed port: the peer answers with a reset, so "refused" means the packet
// left and arrived; any other end (our table's refusal, silence) means it did not.
bool reaches(const QString &address)
{
    sockaddr_storage to{};
    socklen_t length = 0;
    const bool v6 = address.contains(QLatin1Char(':'));
    if (v6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&to);
        a->sin6_family = AF_INET6;
        // Nothing may listen on port 9 in the peer: a connect that succeeds leaves error at 0 and
        // counts as not reached.
        a->sin6_port = htons(9);
        inet_pton(AF_INET6, address.toLatin1().constData(), &a->sin6_addr);
        length = sizeof *a;
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&to);
        a->sin_family = AF_INET;
        a->sin_port = htons(9);
        inet_pton(AF_INET, address.toLatin1().constData(), &a->sin_addr);
        length = sizeof *a;
    }
    // Non-blocking, so that a silently dropped packet costs at most the 3 seconds of the poll
    // below and not the kernel's much longer connect timeout.
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int error = 0;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), length) != 0)
        error = errno;
    if (error == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        // Stands if the poll runs out; otherwise SO_ERROR replaces it with the real outcome of the
        // connect. An error that connect() returned at once skips this block and is judged as it
        // is.
        error = ETIMEDOUT;
        if (::poll(&p, 1, 3000) > 0) {
            socklen_t size = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        }
    }
    ::close(fd);
    return error == ECONNREFUSED;
}

// The listing is compared as text, so any change in a table, a rule or their order shows up as a
// difference.
QString ruleset()
{
    QString out;
    run(QStringLiteral("nft"), {QStringLiteral("list"), QStringLiteral("ruleset")}, &out);
    return out;
}

// Feeds a batch to nftables without going through LinuxFirewall. If the function cannot be
// resolved the result is false and error is not written.
bool nftables(const QByteArray &commands, QString *error)
{
    auto *nft = LoadableModule::function<NftablesModule::Run>(NftablesModule::name, NftablesModule::run);
    return nft && nft(commands, error);
}

// True means reachable. The field order matters, because the tests fill it by position: {false,
// true, false, true} is IPv6 closed, server open, other closed, LAN open.
struct Reach {
    bool ipv6, server, other, lan;
    bool operator==(const Reach &) const = default;
};

// The probes run one after the other, so four silent addresses take about 12 seconds.
Reach reachNow()
{
    return {reaches(kPeer6), reaches(kServer), reaches(kOther), reaches(kLanPeer)};
}

// Comparing this text instead of the structs lets a failed QCOMPARE show each value, such as "ipv6
// 0, server 1, other 0, lan 1".
QString describe(const Reach &r)
{
    return QStringLiteral("ipv6 %1, server %2, other %3, lan %4").arg(r.ipv6).arg(r.server).arg(r.other).arg(r.lan);
}

// Here ipv6 = true means blocked, the opposite of Reach::ipv6. kServer is always an allowed host,
// which is why the server stays reachable in the kill switch cases.
FirewallPolicy policy(bool ipv6, bool killSwitch, bool lan, const QString &tunnel = {})
{
    FirewallPolicy p;
    p.blockIpv6 = ipv6;
    p.killSwitch = killSwitch;
    p.allowLan = lan;
    p.tunnelInterface = tunnel;
    p.allowedHosts = {kServer};
    return p;
}

} // namespace

// Needed to carry a policy through a test data column; it has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(FirewallPolicy)

class LinuxFirewallTest : public QObject
{
    Q_OBJECT

    QString m_skip;
    QTemporaryDir m_dir;
    QString m_before; // the ruleset with somebody else's table

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Its directory is also where startClient() looks for kelvo-dial-holder and fake-pppd.
    QString m_cli;
    QString m_clientSkip; // why no client can run here

    // kelvo-dial-holder with the fake pppd, dialling kServer as alice with the protection options.
    void startClient(QProcess &client, const QString &stateDir, const QStringList &protection)
    {
        const QDir bin = QFileInfo(m_cli).dir();
        QFile fixture(path(QStringLiteral("fixture")));
        QVERIFY(fixture.open(QIODevice::WriteOnly | QIODevice::Truncate));
        fixture.write(QStringLiteral("account alice %1\ninterface %2\n").arg(kPassword, kTunnel).toUtf8());
        // Closed before the client starts, so that the buffered text is in the file when it is
        // read.
        fixture.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAKE_PPPD_FIXTURE"), fixture.fileName());
        env.insert(QStringLiteral("KELVO_PPPD"), bin.filePath(QStringLiteral("fake-pppd")));
        env.insert(QStringLiteral("KELVO_PPTP"), QStringLiteral("/bin/true"));
        env.insert(QStringLiteral("KELVO_RUNTIME_DIR"), path(QStringLiteral("run")));
        client.setProcessEnvironment(env);
        client.start(bin.filePath(QStringLiteral("kelvo-dial-holder")),
                     QStringList{QStringLiteral("--state-dir"), stateDir, QStringLiteral("--entry"),
                                 QStringLiteral("1218060000"), QStringLiteral("--server"), kServer,
                                 QStringLiteral("--user"), QStringLiteral("alice")} +
                         protection);
        // A failing QVERIFY returns only from this helper, so callers must check
        // currentTestFailed() before they go on.
        QVERIFY(client.waitForStarted());
        // The password is the first line on standard input and stays off the command line; the
        // later commands "drop" and "release" use the same channel.
        client.write(kPassword.toUtf8() + '\n');
    }

    static QString answer(QProcess &client)
    {
        // The wait also ends when the client does, so after a crash the caller compares whatever
        // output is left and fails without sitting out the timeout.
        Wait::until([&] { return client.canReadLine() || client.state() != QProcess::Running; }, 20000);
        return QString::fromUtf8(client.readLine()).trimmed();
    }

    bool verifyOpen() const
    {
        const Reach open{true, true, true, true};
        return Wait::until([&] { return reachNow() == open; }, 3000);
    }

private Q_SLOTS:
    // Two levels of skipping: m_skip stops every test, m_clientSkip only those that start a
    // client. The private namespaces must be entered before the first ip command, or the set-up
    // would change the machine's own network.
    void initTestCase()
    {
        QString why;
        if (!QFileInfo::exists(QStringLiteral("/usr/sbin/nft")))
            m_skip = QStringLiteral("the nft program (package nftables) is not there to look at the ruleset");
        else if (!NetNamespace::enterPrivateNetwork(&why) || !NetNamespace::enterPrivateMounts(&why))
            m_skip = why;
        if (!m_skip.isEmpty())
            return;
        // Named namespaces are mounts under /run/netns, so this relies on the private mount
        // namespace entered above.
        QVERIFY(ip(QStringLiteral("netns add %1").arg(kPeer)));
        QVERIFY(ip(QStringLiteral("link add veth0 type veth peer name veth1 netns %1").arg(kPeer)));
        QVERIFY(ip(QStringLiteral("link set veth0 up")));
        QVERIFY(ip(QStringLiteral("addr add 192.168.77.2/24 dev veth0")));
        // nodad makes the address usable at once, without the wait for duplicate address
        // detection.
        QVERIFY(ip(QStringLiteral("-6 addr add 2001:db8:77::2/64 dev veth0 nodad")));
        QVERIFY(ip(QStringLiteral("route add default via %1 dev veth0").arg(kLanPeer)));
        QVERIFY(ip(QStringLiteral("-6 route add default via %1 dev veth0").arg(kPeer6)));
        const QString peer = QStringLiteral("-n %1 ").arg(kPeer);
        QVERIFY(ip(peer + QStringLiteral("link set lo up")));
        QVERIFY(ip(peer + QStringLiteral("link set veth1 up")));
        QVERIFY(ip(peer + QStringLiteral("addr add %1/24 dev veth1").arg(kLanPeer)));
        QVERIFY(ip(peer + QStringLiteral("-6 addr add %1/64 dev veth1 nodad").arg(kPeer6)));
        QVERIFY(ip(peer + QStringLiteral("addr add %1/32 dev lo").arg(kServer)));
        QVERIFY(ip(peer + QStringLiteral("addr add %1/32 dev lo").arg(kOther)));
        // The baseline: without it, a later "not reachable" could come from a broken set-up and
        // not from the firewall.
        QVERIFY2(verifyOpen(), qPrintable(describe(reachNow())));
        m_cli = TestSupport::programPath("KELVO_CLI");
        if (m_cli.isEmpty())
            m_clientSkip = QStringLiteral("KELVO_CLI is not set (run through ctest)");
        else if (!QFileInfo::exists(QStringLiteral("/dev/net/tun")))
            m_clientSkip = QStringLiteral("no /dev/net/tun for the fake pppd's tunnel");
        // Somebody else's table, which must stay exactly as it is.
        QString error;
        QVERIFY2(nftables("table ip theirs {\n chain out {\n  type filter hook output priority 10; policy accept;\n"
                          "  ip daddr 192.0.2.99 drop\n }\n}\n",
                          &error),
                 qPrintable(error));
        // Taken last, once the foreign table is in, since every later comparison is made against
        // this text.
        m_before = ruleset();
        QVERIFY(m_before.contains(QStringLiteral("table ip theirs")));
    }

    void init()
    {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
    }

    // Only compares and repairs nothing: a test that leaves a table behind fails here.
    void cleanup()
    {
        if (m_skip.isEmpty())
            QCOMPARE(ruleset(), m_before);
    }

    void cleanupTestCase()
    {
        if (m_skip.isEmpty())
            ip(QStringLiteral("netns del %1").arg(kPeer));
    }

    // What leaves under each policy; every other table stays as it was, and removing ours leaves
    // the ruleset exactly as before.
    void policiesOnTheKernel_data()
    {
        QTest::addColumn<FirewallPolicy>("policy");
        QTest::addColumn<bool>("ipv6");
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("other");
        QTest::addColumn<bool>("lan");
        // The four values after the policy are the expected reach, in the order of Reach.
        QTest::newRow("IPv6 protection") << policy(true, false, true) << false << true << true << true;
        QTest::newRow("kill switch, no tunnel") << policy(false, true, true) << false << true << false << true;
        QTest::newRow("kill switch, local network blocked")
            << policy(true, true, false) << false << true << false << false;
        // veth0 plays the tunnel here. Everything leaves through it, so all four are open, even
        // the LAN that the policy does not allow.
        QTest::newRow("kill switch, tunnel up")
            << policy(false, true, false, QStringLiteral("veth0")) << true << true << true << true;
    }

    void policiesOnTheKernel()
    {
        // From here on the fetched variable hides the policy() helper.
        QFETCH(FirewallPolicy, policy);
        QFETCH(bool, ipv6);
        QFETCH(bool, server);
        QFETCH(bool, other);
        QFETCH(bool, lan);
        LinuxFirewall firewall;
        QVERIFY2(firewall.apply(policy), qPrintable(firewall.lastError()));
        const Reach wanted{ipv6, server, other, lan};
        QCOMPARE(describe(reachNow()), describe(wanted));
        // The old listing must come first and unchanged, with our table directly after it.
        const QString during = ruleset();
        QVERIFY2(during.startsWith(m_before) &&
                     during.mid(m_before.size()).startsWith(QStringLiteral("table inet kelvo")),
                 qPrintable(during));
        // Applied again with other facts: replaced whole, never a second table.
        QVERIFY(firewall.apply(policy));
        QCOMPARE(ruleset(), during);
        QVERIFY(firewall.remove());
        QVERIFY(firewall.remove()); // nothing there: still done
        QVERIFY2(verifyOpen(), qPrintable(describe(reachNow())));
    }

    // A refused batch changes nothing: the rules in force stay.
    void refusedRulesLeaveTheTable()
    {
        LinuxFirewall firewall;
        QVERIFY(firewall.apply(policy(true, false, true)));
        const QString during = ruleset();
        // The double quote in the interface name is what must make apply() fail; the comparison
        // below then shows that the first policy's rules are still in force.
        QVERIFY(!firewall.apply(policy(true, false, true, QStringLiteral("bad\"name"))));
        QVERIFY(!firewall.lastError().isEmpty());
        QCOMPARE(ruleset(), during);
        QVERIFY(firewall.remove());
    }

    // A client with the fake pppd: IPv6 is refused while connected; through a drop the kill switch
    // lets the VPN server through and nothing else; SIGKILL leaves the table, restore-network
    // removes it.
    void killedClientsTableIsRemovedByRestore()
    {
        if (!m_clientSkip.isEmpty())
            QSKIP(qPrintable(m_clientSkip));
        QProcess client;
        const QString stateDir = path(QStringLiteral("state"));
        startClient(client, stateDir, {QStringLiteral("--ipv6block"), QStringLiteral("--killswitch")});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(answer(client), QStringLiteral("ready"));
        QVERIFY(!reaches(kPeer6));
        // Checked while connected, so that its absence after restore-network means it was removed
        // and not that it never existed.
        QVERIFY(QFileInfo::exists(QDir(stateDir).filePath(QStringLiteral("network-journal.json"))));

        client.write("drop\n");
        QCOMPARE(answer(client), QStringLiteral("dropped"));
        // The LAN stays open because neither protection option passed above blocks it.
        QCOMPARE(describe(reachNow()), describe({false, true, false, true}));

        client.kill(); // SIGKILL: none of the client's own clean-up runs
        QVERIFY(client.waitForFinished());
        // An nftables table normally belongs to the kernel and not to the process that loaded it,
        // so the kill switch keeps blocking after the client's death.
        QVERIFY(ruleset().contains(QStringLiteral("table inet kelvo")));
        QVERIFY(!reaches(kOther));

        QString out;
        // Must be given the killed client's state directory, where the journal lies.
        QVERIFY2(run(m_cli, {QStringLiteral("--state-dir"), stateDir, QStringLiteral("restore-network")}, &out),
                 qPrintable(out));
        QVERIFY2(verifyOpen(), qPrintable(describe(reachNow())));
        QVERIFY(!QFileInfo::exists(QDir(stateDir).filePath(QStringLiteral("network-journal.json"))));
    }

    // The user's disconnect lifts the protection at once, with the tunnel still up.
    void releaseOpensEverything()
    {
        if (!m_clientSkip.isEmpty())
            QSKIP(qPrintable(m_clientSkip));
        QProcess client;
        // A state directory of its own keeps the other client test's leftovers out of this one.
        startClient(client, path(QStringLiteral("state2")), {QStringLiteral("--ipv6block")});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(answer(client), QStringLiteral("ready"));
        QVERIFY(!reaches(kPeer6));
        client.write("release\n");
        QCOMPARE(answer(client), QStringLiteral("released"));
        // Probed once, without retries: the protection must already be gone when "released" is
        // answered.
        QVERIFY(reaches(kPeer6));
        // End of input is the signal to quit; the client has 10 seconds to finish by itself.
        client.closeWriteChannel();
        QVERIFY(client.waitForFinished(10000));
    }
};

// The guiless main needs no display. The moc output is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(LinuxFirewallTest)
#include "tst_linuxfirewall.moc"
