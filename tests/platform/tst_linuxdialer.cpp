// The Linux dialer driving a fake pppd (tools/testbed/fake-pppd) that keeps pppd's process
// contract on a TUN device, in a private network namespace: the tunnel, its routes, the
// credentials' way into pppd, drops, hang-up, and a killed client.
#include "core/Wait.h"
#include "netconfig/NetworkJournal.h"
#include "platform/linux/LinuxDialer.h"
#include "platform/linux/LinuxProcessLiveness.h"
#include "platform/linux/LinuxRouteTable.h"
#include "platform/linux/LinuxServiceControl.h"
#include "support/NetNamespace.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using NetNamespace::run;

namespace {

// Runs LinuxDialer against a fake pppd in a private network namespace, from writing an entry
// through dialling to hanging up. Before each test a veth pair with a default route is built and a
// fixture file is written that tells the fake how to behave. A test then dials, waits for the
// outcome, and compares the routes with a snapshot taken before the dial. The fake's log shows
// what was started and how it ended. The last test kills a separate client program and has the
// command-line tool put the network back.
const QString kServer = QStringLiteral("203.0.113.10");
const QString kPassword = QStringLiteral("Pa55-w0rd!");
// The fixture hands this name to the fake for its device, so the tests can look for the device and
// its routes by name.
const QString kTunnel = QStringLiteral("kelvoppp0");

// The text is compared whole before and after a dial, so a restored route has to come back with
// the same gateway, metric and protocol, not merely the same destination.
QString ipRoutes()
{
    QString out;
    run(QStringLiteral("ip"), {QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show")}, &out);
    return out;
}

bool ip(const QString &args)
{
    // The arguments are split at each single space: no argument may contain one, and a doubled
    // space would pass an empty argument to ip.
    QString out;
    const bool ok = run(QStringLiteral("ip"), args.split(QLatin1Char(' ')), &out);
    if (!ok)
        qWarning("ip %s: %s", qPrintable(args), qPrintable(out));
    return ok;
}

bool tunnelExists()
{
    return if_nametoindex(kTunnel.toLocal8Bit().constData()) != 0; // sysfs shows the host's namespace
}

// Every process's command line and every file below dir that holds the text.
QStringList placesHolding(const QString &text, const QString &dir)
{
    QStringList found;
    const QByteArray needle = text.toUtf8();
    // The list also has directories that are no processes. Most have no cmdline file and are
    // passed over, as is a process that ended in the meantime.
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            found << f.fileName();
    }
    // Opening a FIFO for reading would block until something writes to it, so the search must stay
    // with ordinary files.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); // no FIFOs
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            found << f.fileName();
    }
    return found;
}

} // namespace

class TestLinuxDialer : public QObject
{
    Q_OBJECT

private:
    QString m_skip;
    QTemporaryDir m_dir;
    // Taken at the end of init(), once the default route is in place; tests compare with it after
    // the tunnel has gone.
    QString m_routesBefore;
    LinuxDialerOptions m_options;

    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    // An empty failure or dns leaves its line out, which means a dial that succeeds or a server
    // that hands out no name servers. A test that wants either calls this before dialling,
    // replacing the fixture written by init().
    void writeFixture(const QString &failure = QString(), const QString &dns = QString())
    {
        QFile f(path("fixture"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The same password is valid for the plain name and for the one with a domain. The doubled
        // backslash is a single one in the file.
        f.write(QStringLiteral("account alice %1\naccount zadurivid05\\alice %1\ninterface %2\nlog %3\n")
                    .arg(kPassword, kTunnel, path("fake.log"))
                    .toUtf8());
        if (!dns.isEmpty())
            f.write(QStringLiteral("dns %1\n").arg(dns).toUtf8());
        if (!failure.isEmpty())
            f.write(QStringLiteral("fail %1\n").arg(failure).toUtf8());
    }

    // Gives an empty text while the log does not exist. init() removes it, so what is found here
    // was written during the current test.
    QString fakeLog() const
    {
        QFile f(path("fake.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Folds every failure to start into handle 0 and prints the code as a warning. Tests that need
    // the code itself write the entry and call the dialer directly.
    DialHandle dial(LinuxDialer &dialer, DialProtocol protocol, const QString &user, const QString &password,
                    bool encrypt128 = false)
    {
        DialEntry entry;
        entry.name = QStringLiteral("1215142033");
        entry.server = kServer;
        entry.protocol = protocol;
        entry.requireMaxEncryption = encrypt128;
        if (dialer.writeEntry(entry) != 0 || dialer.setCredentials(entry.name, {user.toUtf8(), password.toUtf8()}) != 0)
            return 0;
        DialHandle handle = 0;
        const int code = dialer.dial(entry.name, &handle);
        if (code != 0)
            qWarning("dial: %d %s", code, qPrintable(dialer.lastErrorText()));
        return handle;
    }

    // The state is a plain number: a DialState such as Connected, or an error code such as 691.
    // After 15 seconds a dial still pending is returned as Pending, and the caller's comparison
    // fails on it.
    static int waitForOutcome(LinuxDialer &dialer, DialHandle handle)
    {
        Wait::until([&] { return dialer.status(handle).state != DialState::Pending; }, 15000);
        return dialer.status(handle).state;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        const QString fake = QDir(qEnvironmentVariable("KELVO_BUILD_DIR")).filePath(QStringLiteral("bin/fake-pppd"));
        if (!QFileInfo(fake).isExecutable())
            m_skip = QStringLiteral("fake-pppd is not built (run through ctest)");
        else if (!QFileInfo::exists(QStringLiteral("/dev/net/tun")))
            m_skip = QStringLiteral("no /dev/net/tun for the fake pppd's tunnel");
        else if (!NetNamespace::enterPrivateNetwork(&why))
            m_skip = why;
        // The rest needs the fake and the namespace; init() turns the reason kept here into a skip
        // of each test.
        if (!m_skip.isEmpty())
            return;
        QFile::link(fake, path("xl2tpd")); // called so, the fake acts as xl2tpd
        m_options.pppd = fake;
        // A PPTP dial is refused when its pptp program is missing, so the path has to name one
        // that exists. The fake makes its own tunnel and needs nothing from it.
        m_options.pptp = QStringLiteral("/bin/true");
        m_options.xl2tpd = path("xl2tpd");
        m_options.runtimeDir = path("run");
        qputenv("FAKE_PPPD_FIXTURE", path("fixture").toUtf8());
        // m_options reaches only the dialers made in this process. The environment carries the
        // same paths to the programs that the last test starts.
        qputenv("KELVO_PPPD", m_options.pppd.toUtf8());
        qputenv("KELVO_PPTP", m_options.pptp.toUtf8());
        qputenv("KELVO_XL2TPD", m_options.xl2tpd.toUtf8());
        qputenv("KELVO_RUNTIME_DIR", m_options.runtimeDir.toUtf8());
    }

    void init()
    {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        // Deleting one end of a veth pair removes the other end and the routes through it. The
        // first time there is nothing to delete, so the result is ignored and no warning is
        // printed.
        run(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("veth0")});
        QVERIFY(ip(QStringLiteral("link add veth0 type veth peer name veth1")));
        QVERIFY(ip(QStringLiteral("link set veth0 up")));
        QVERIFY(ip(QStringLiteral("link set veth1 up")));
        QVERIFY(ip(QStringLiteral("addr add 192.168.77.2/24 dev veth0")));
        // Nobody answers ARP for the gateway on this link, so its hardware address is entered by
        // hand and kept permanently.
        QVERIFY(ip(QStringLiteral("neigh replace 192.168.77.1 lladdr 02:00:00:00:00:01 dev veth0 nud permanent")));
        // The metric and the dhcp mark give the route details that a careless restore would lose;
        // the comparison with m_routesBefore would then show the difference.
        QVERIFY(ip(QStringLiteral("route add default via 192.168.77.1 dev veth0 metric 10 proto dhcp")));
        QFile::remove(path("fake.log"));
        writeFixture();
        // Has to come after the default route is added, or the snapshot would lack the route that
        // the dial replaces.
        m_routesBefore = ipRoutes();
    }

    void connectsAndHangsUp_data()
    {
        QTest::addColumn<DialProtocol>("protocol");
        QTest::addColumn<QString>("handedOut"); // the server's name servers (fixture "dns")
        QTest::addColumn<QStringList>("dnsServers");
        const QStringList two{QStringLiteral("10.99.0.53"), QStringLiteral("10.99.0.54")};
        QTest::newRow("pptp, two name servers") << DialProtocol::Pptp << QStringLiteral("10.99.0.53 10.99.0.54") << two;
        QTest::newRow("l2tp, two name servers") << DialProtocol::L2tp << QStringLiteral("10.99.0.53 10.99.0.54") << two;
        QTest::newRow("pptp, one name server")
            << DialProtocol::Pptp << QStringLiteral("10.99.0.53") << QStringList{QStringLiteral("10.99.0.53")};
        QTest::newRow("l2tp, none") << DialProtocol::L2tp << QString() << QStringList();
    }

    void connectsAndHangsUp()
    {
        QFETCH(DialProtocol, protocol);
        QFETCH(QString, handedOut);
        // Must be written before dialling, since the fake takes the name servers it hands out from
        // the fixture.
        writeFixture(QString(), handedOut);
        LinuxRouteTable routes;
        LinuxServiceControl processes;
        LinuxProcessLiveness owners;
        NetworkJournal journal(path("state"), &processes, &owners);
        QDir().mkpath(path("state"));
        LinuxDialer dialer(routes, &processes, m_options);
        dialer.setRecoveryJournal(&journal);

        // The domain and its backslash have to reach pppd unchanged: the fixture knows this exact
        // name, and a mangled one would be refused.
        const DialHandle handle = dial(dialer, protocol, QStringLiteral("zadurivid05\\alice"), kPassword);
        QVERIFY(handle != 0);
        QCOMPARE(waitForOutcome(dialer, handle), DialState::Connected);
        QCOMPARE(dialer.status(handle).statusText, QStringLiteral("Connected/Online"));
        const DialProjection p = dialer.projection(handle);
        QCOMPARE(p.interfaceName, kTunnel);
        QCOMPARE(p.localAddress, QStringLiteral("10.99.0.2"));
        QCOMPARE(p.remoteAddress, QStringLiteral("10.99.0.1"));
        // QTEST compares with the dnsServers column of the current row, so the list must match in
        // order too and be empty in the row without name servers.
        QTEST(p.dnsServers, "dnsServers");
        QString entryName;
        QCOMPARE(dialer.activeDial(&entryName), handle);
        QCOMPARE(entryName, QStringLiteral("1215142033"));

        // The tunnel is the default route; the server stays behind the old gateway.
        const QString up = ipRoutes();
        QVERIFY2(up.contains(QStringLiteral("default dev %1 proto 75").arg(kTunnel)), qPrintable(up));
        // Without its own route by the old gateway, traffic to the server would follow the new
        // default route into the tunnel that it carries.
        QVERIFY2(up.contains(QStringLiteral("%1 via 192.168.77.1 dev veth0 proto 75").arg(kServer)), qPrintable(up));
        QVERIFY2(!up.contains(QStringLiteral("default via 192.168.77.1")), qPrintable(up));
        QVERIFY(journal.load());
        QCOMPARE(journal.dials().size(), 1);
        // The one deleted route is the old default, which the check above found missing. The
        // journal holds it so that it can be put back even if this process does not live to do so.
        QCOMPARE(journal.deletedRoutes().size(), 1);

        // The password is in no command line and no file of the dial; the directory is ours alone.
        QCOMPARE(placesHolding(kPassword, m_options.runtimeDir), QStringList());
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(m_options.runtimeDir).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, 0700u);

        // Bytes through the tunnel (the fake echoes them back), and the reset to a base.
        QUdpSocket socket;
        const QByteArray payload(1000, 'x');
        for (int i = 0; i < 5; ++i)
            socket.writeDatagram(payload, QHostAddress(QStringLiteral("10.99.0.1")), 9);
        // Each datagram counts 1028 bytes with its UDP and IPv4 headers. Four make 4112 and five
        // make 5140, so 5000 is reached only once all five have passed.
        QVERIFY(Wait::until([&] { return dialer.counters(handle).bytesSent >= 5000; }, 5000));
        QVERIFY(Wait::until([&] { return dialer.counters(handle).bytesReceived >= 5000; }, 5000));
        dialer.resetCounters(handle);
        // The reset makes the present count the new zero. Less than one payload may show
        // afterwards, which leaves room for a stray packet.
        QVERIFY(dialer.counters(handle).bytesSent < 1000);

        QVERIFY(dialer.hangUp(handle, 3000));
        QCOMPARE(dialer.status(handle).state, DialState::NoConnection);
        // The device can outlast hangUp() for a moment, so its end is waited for before the routes
        // are compared.
        QVERIFY(Wait::until([] { return !tunnelExists(); }, 5000));
        QCOMPARE(ipRoutes(), m_routesBefore);
        QVERIFY2(fakeLog().contains(QStringLiteral("status 5")), qPrintable(fakeLog())); // ip-down ran, SIGTERM
        QVERIFY(!QFileInfo::exists(dialer.dialDirectory(QStringLiteral("1215142033"))));
        // Either no journal that can be loaded or one with nothing in it will do: no dial and no
        // deleted route may be left to recover.
        QVERIFY(!journal.load() || journal.isEmpty());
        // The engine deletes the entry once up; here after.
        QVERIFY(dialer.entryExists(QStringLiteral("1215142033")));
        dialer.deleteEntry(QStringLiteral("1215142033"));
        QVERIFY(!dialer.entryExists(QStringLiteral("1215142033")));
    }

    void failuresGiveTheirCodes_data()
    {
        QTest::addColumn<DialProtocol>("protocol");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::newRow("pptp bad password") << DialProtocol::Pptp << QString() << QStringLiteral("wrong") << 691;
        QTest::newRow("l2tp bad password") << DialProtocol::L2tp << QString() << QStringLiteral("wrong") << 691;
        // The server refuses the password and then hangs up as well. The refusal has to win, so
        // that the user is told 691 and not merely that the line dropped.
        for (DialProtocol protocol : {DialProtocol::Pptp, DialProtocol::L2tp})
            QTest::addRow("%s refused, then hung up", protocol == DialProtocol::Pptp ? "pptp" : "l2tp")
                << protocol << QStringLiteral("hangup-after-refusal") << QStringLiteral("wrong") << 691;
        QTest::newRow("negotiation") << DialProtocol::Pptp << QStringLiteral("negotiation") << kPassword << 720;
        QTest::newRow("pptp unreachable") << DialProtocol::Pptp << QStringLiteral("unreachable") << kPassword << 800;
        QTest::newRow("lns unreachable") << DialProtocol::L2tp << QStringLiteral("lns-unreachable") << kPassword
                                         << 800;
    }

    void failuresGiveTheirCodes()
    {
        QFETCH(DialProtocol, protocol);
        QFETCH(QString, failure);
        QFETCH(QString, password);
        QFETCH(int, code);
        // In the bad password rows the failure is empty: the fake behaves normally and the refusal
        // comes from the password alone.
        writeFixture(failure);
        LinuxRouteTable routes;
        LinuxServiceControl processes;
        LinuxDialer dialer(routes, &processes, m_options);
        const DialHandle handle = dial(dialer, protocol, QStringLiteral("alice"), password);
        QVERIFY(handle != 0);
        QCOMPARE(waitForOutcome(dialer, handle), code);
        // A dial that failed by itself is still hung up. That has to succeed, and afterwards
        // neither a changed route nor the dial's directory may remain.
        QVERIFY(dialer.hangUp(handle, 3000));
        QCOMPARE(ipRoutes(), m_routesBefore);
        QVERIFY(!QFileInfo::exists(dialer.dialDirectory(QStringLiteral("1215142033"))));
    }

    // Behind the error code, what the dialer saw: pppd's status and its last error line (status 4:
    // no PPP in the kernel), or a program that is not there, before anything is started.
    void failuresTellTheirCause_data()
    {
        QTest::addColumn<DialProtocol>("protocol");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("missing"); // the program whose path goes nowhere
        QTest::addColumn<int>("code");
        QTest::addColumn<DialCause>("cause");
        DialCause noKernel;
        noKernel.kind = DialCause::Kind::NoKernelPpp;
        noKernel.program = u"pppd"_qs;
        noKernel.status = 4;
        noKernel.line = u"Couldn't open the /dev/ppp device: No such file or directory"_qs;
        QTest::newRow("pptp, no PPP in the kernel")
            << DialProtocol::Pptp << u"no-kernel"_qs << QString() << 633 << noKernel;
        QTest::newRow("l2tp, no PPP in the kernel")
            << DialProtocol::L2tp << u"no-kernel"_qs << QString() << 633 << noKernel;
        DialCause refused;
        // The program ran and ended with its own status, unlike ProgramMissing below, where
        // nothing ran and so status and line keep their defaults.
        refused.kind = DialCause::Kind::ProgramEnded;
        refused.program = u"pppd"_qs;
        refused.status = 19;
        refused.line = u"CHAP authentication failed"_qs;
        // The word wrong-password is no failure the fixture is given. It marks the row, and the
        // test turns it into a wrong password and an ordinary fixture.
        QTest::newRow("pptp, refused") << DialProtocol::Pptp << u"wrong-password"_qs << QString() << 691 << refused;
        for (const char *program : {"pppd", "pptp", "xl2tpd"}) {
            DialCause missing;
            missing.kind = DialCause::Kind::ProgramMissing;
            missing.program = QLatin1String(program);
            missing.path = u"/nonexistent/"_qs + QLatin1String(program);
            QTest::addRow("%s missing", program)
                << (missing.program == u"pptp"_qs ? DialProtocol::Pptp : DialProtocol::L2tp) << QString()
                << missing.program << 633 << missing;
        }
    }

    void failuresTellTheirCause()
    {
        QFETCH(DialProtocol, protocol);
        QFETCH(QString, failure);
        QFETCH(QString, missing);
        QFETCH(int, code);
        QFETCH(DialCause, cause);
        writeFixture(failure == u"wrong-password"_qs ? QString() : failure);
        // A copy, so that the path that goes nowhere does not carry over into the next row or
        // test.
        LinuxDialerOptions options = m_options;
        const QString nowhere = u"/nonexistent/"_qs + missing;
        if (missing == u"pppd"_qs)
            options.pppd = nowhere;
        else if (missing == u"pptp"_qs)
            options.pptp = nowhere;
        else if (missing == u"xl2tpd"_qs)
            options.xl2tpd = nowhere;
        LinuxRouteTable routes;
        LinuxServiceControl processes;
        LinuxDialer dialer(routes, &processes, options);
        DialEntry entry;
        entry.name = QStringLiteral("1215142033");
        entry.server = kServer;
        entry.protocol = protocol;
        QCOMPARE(dialer.writeEntry(entry), 0);
        const QString password = failure == u"wrong-password"_qs ? u"wrong"_qs : kPassword;
        QCOMPARE(dialer.setCredentials(entry.name, {"alice", password.toUtf8()}), 0);
        DialHandle handle = 0;
        // The dialer is called directly because dial() above would turn the start code into a mere
        // 0 handle, and that code is what the rows with a missing program check.
        const int started = dialer.dial(entry.name, &handle);
        // With a missing program the dial fails at the start, so there is no handle to wait on and
        // the cause comes from the last error.
        if (!missing.isEmpty()) {
            QCOMPARE(started, code);
            QCOMPARE(dialer.lastErrorCause(), cause);
            return;
        }
        QCOMPARE(started, 0);
        QCOMPARE(waitForOutcome(dialer, handle), code);
        const DialCause seen = dialer.status(handle).cause;
        // The causes are compared as a whole; the message spells out the fields that were seen, so
        // that a mismatch can be read from the test's output.
        QVERIFY2(
            seen == cause,
            qPrintable(u"%1 %2 %3 \"%4\""_qs.arg(int(seen.kind)).arg(seen.program).arg(seen.status).arg(seen.line)));
        QVERIFY(dialer.hangUp(handle, 3000));
        QCOMPARE(ipRoutes(), m_routesBefore);
    }

    // The real pppd on this kernel without PPP: its status and its own words reach the cause.
    void realPppdWithoutKernelSupport()
    {
        if (!QFileInfo(u"/usr/sbin/pppd"_qs).isExecutable())
            QSKIP("pppd is not installed");
        // The private network namespace does not hide the kernel's PPP device, so a machine that
        // has it would get a real attempt instead of the failure wanted here.
        if (QFileInfo::exists(u"/dev/ppp"_qs))
            QSKIP("this kernel has PPP: pppd would really dial");
        LinuxDialerOptions options = m_options;
        options.pppd = u"/usr/sbin/pppd"_qs;
        LinuxRouteTable routes;
        LinuxServiceControl processes;
        LinuxDialer dialer(routes, &processes, options);
        const DialHandle handle = dial(dialer, DialProtocol::Pptp, u"alice"_qs, kPassword);
        QVERIFY(handle != 0);
        QCOMPARE(waitForOutcome(dialer, handle), 633);
        const DialCause cause = dialer.status(handle).cause;
        QCOMPARE(int(cause.kind), int(DialCause::Kind::NoKernelPpp));
        QCOMPARE(cause.status, 4);
        // Only the device's name is looked for, because the wording around it belongs to the
        // installed pppd.
        QVERIFY2(cause.line.contains(u"/dev/ppp"_qs), qPrintable(cause.line));
        QVERIFY(dialer.hangUp(handle, 3000));
    }

    // A server that offers no MPPE: the ordinary entry connects without it (after asking for it),
    // the 128-bit PPTP entry is refused.
    void encryptionIsOptionalUnless128Bit_data()
    {
        QTest::addColumn<DialProtocol>("protocol");
        QTest::addColumn<bool>("encrypt128");
        QTest::addColumn<int>("outcome");
        QTest::newRow("pptp") << DialProtocol::Pptp << false << int(DialState::Connected);
        QTest::newRow("l2tp") << DialProtocol::L2tp << false << int(DialState::Connected);
        QTest::newRow("l2tp, 128-bit asked") << DialProtocol::L2tp << true << int(DialState::Connected);
        // The same server without MPPE that the other rows connect to: required encryption on PPTP
        // is not given up, and the negotiation ends with 720.
        QTest::newRow("pptp 128-bit") << DialProtocol::Pptp << true << 720;
    }

    void encryptionIsOptionalUnless128Bit()
    {
        QFETCH(DialProtocol, protocol);
        QFETCH(bool, encrypt128);
        QFETCH(int, outcome);
        writeFixture(QStringLiteral("no-mppe"));
        LinuxRouteTable routes;
        LinuxServiceControl processes;
        LinuxDialer dialer(routes, &processes, m_options);
        const DialHandle handle = dial(dialer, protocol, QStringLiteral("alice"), kPassword, encrypt128);
        QVERIFY(handle != 0);
        QCOMPARE(waitForOutcome(dialer, handle), outcome);
        // Exactly one in every row. Where the dial connects, the first pppd ended for lack of MPPE
        // and a second one went without it; where it is refused, no second attempt was made.
        QCOMPARE(fakeLog().count(QStringLiteral("status 10 (no MPPE)")), 1);
        QVERIFY(dialer.hangUp(handle, 3000));
        QVERIFY(Wait::until([] { return !tunnelExists(); }, 5000));
        QCOMPARE(ipRoutes(), m_routesBefore);
        QVERIFY(!QFileInfo::exists(dialer.dialDirectory(QStringLiteral("1215142033"))));
    }

    void refusesWhatWouldReachTheShell()
    {
        LinuxRouteTable routes;
        LinuxDialer dialer(routes, nullptr, m_options);
        const QString proof = path("pwned");
        // Three ways a shell would run a command hidden in the server's name. Had one been run,
        // the file named by proof would exist at the end.
        for (const QString &server : {QStringLiteral("203.0.113.10;touch %1").arg(proof),
                                      QStringLiteral("$(touch %1)").arg(proof), QStringLiteral("`touch %1`").arg(proof)}) {
            DialEntry entry;
            entry.name = QStringLiteral("hostile");
            entry.server = server;
            entry.protocol = DialProtocol::Pptp;
            QCOMPARE(dialer.writeEntry(entry), 868);
            QVERIFY(!dialer.lastErrorText().isEmpty());
            DialHandle handle = 0;
            // The entry was refused when it was written, so dialling it by name must fail too and
            // leave the handle at 0.
            QVERIFY(dialer.dial(entry.name, &handle) != 0);
            QCOMPARE(handle, DialHandle(0));
        }
        QVERIFY(!QFileInfo::exists(proof));
        // init() removed the log, so its lack of any mention of pppd shows that the fake was not
        // started for any of the three.
        QVERIFY(!fakeLog().contains(QStringLiteral("pppd")));

        DialEntry entry;
        entry.name = QStringLiteral("e2");
        entry.server = kServer;
        QCOMPARE(dialer.writeEntry(entry), 0);
        // Any other byte goes escaped into the option file (see the option tests); a NUL cannot.
        QVERIFY(dialer.setCredentials(QStringLiteral("e2"), {QByteArray("al\0ice", 6), kPassword.toUtf8()}) != 0);
    }

    // Addresses that cannot be a VPN server, written or behind a host name, end the dial with 868
    // before pppd starts; a numeric text a C resolver would read as another address is no address.
    void refusesAddressesThatCannotBeAServer_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("any") << QStringLiteral("0.0.0.0");
        QTest::newRow("loopback") << QStringLiteral("127.0.0.1");
        QTest::newRow("loopback by name") << QStringLiteral("localhost");
        QTest::newRow("multicast") << QStringLiteral("224.0.0.1");
        QTest::newRow("broadcast") << QStringLiteral("255.255.255.255");
        QTest::newRow("octal part") << QStringLiteral("010.0.0.1");
    }

    void refusesAddressesThatCannotBeAServer()
    {
        QFETCH(QString, server);
        LinuxRouteTable routes;
        LinuxDialer dialer(routes, nullptr, m_options);
        DialEntry entry;
        entry.name = QStringLiteral("e3");
        entry.server = server;
        entry.protocol = DialProtocol::Pptp;
        // Writing the entry succeeds and the refusal comes from dial(): what a name such as
        // localhost stands for is known only once it is resolved.
        QCOMPARE(dialer.writeEntry(entry), 0);
        QCOMPARE(dialer.setCredentials(entry.name, {QByteArray("alice"), kPassword.toUtf8()}), 0);
        DialHandle handle = 0;
        QCOMPARE(dialer.dial(entry.name, &handle), 868);
        QCOMPARE(handle, DialHandle(0));
        QVERIFY(!fakeLog().contains(QStringLiteral("pppd")));
    }

    // Another user's program holding the L2TP port: the dial says whose it is.
    void l2tpPortHeldByAnotherUserIsNamed()
    {
        constexpr uid_t kSquatter = 4246;
        int fd = -1;
        // A socket belongs to the effective user who creates it, so the identity is changed just
        // for making and binding it.
        if (::seteuid(kSquatter) == 0) {
            fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(m_options.l2tpPort);
            // A failed bind closes the socket and sets fd back to -1; the check for it waits until
            // the process is root again.
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        // Comes before the check of fd, because a failing QVERIFY leaves the function at once and
        // the later tests would then run as the other user.
        QVERIFY(::seteuid(0) == 0);
        QVERIFY(fd >= 0);
        // Frees the port on the early return of a failed comparison too; otherwise later L2TP
        // dials in this process would find it taken.
        const auto closing = qScopeGuard([fd] { ::close(fd); });
        LinuxRouteTable routes;
        LinuxDialer dialer(routes, nullptr, m_options);
        DialEntry entry;
        entry.name = QStringLiteral("e4");
        entry.server = kServer;
        entry.protocol = DialProtocol::L2tp;
        QCOMPARE(dialer.writeEntry(entry), 0);
        QCOMPARE(dialer.setCredentials(entry.name, {QByteArray("alice"), kPassword.toUtf8()}), 0);
        DialHandle handle = 0;
        // The port is found taken before anything is under way, so the code comes from dial() and
        // the explanation from the last error text.
        QCOMPARE(dialer.dial(entry.name, &handle), 633);
        QVERIFY2(dialer.lastErrorText().contains(QStringLiteral("a program of uid %1").arg(kSquatter)),
                 qPrintable(dialer.lastErrorText()));
    }

    void dropWhileUpIsNoticed()
    {
        LinuxRouteTable routes;
        LinuxServiceControl processes;
        LinuxDialer dialer(routes, &processes, m_options);
        const DialHandle handle = dial(dialer, DialProtocol::Pptp, QStringLiteral("alice"), kPassword);
        QCOMPARE(waitForOutcome(dialer, handle), DialState::Connected);
        // The peer hangs up: pppd runs ip-down and ends with status 16.
        const QList<qint64> pids = dialer.processIds();
        // A PPTP dial has one process here, pppd, and that is the one the signal goes to. The
        // check also stops the test before first() is called on an empty list.
        QCOMPARE(pids.size(), 1);
        ::kill(pid_t(pids.first()), SIGHUP);
        QVERIFY(Wait::until([&] { return dialer.status(handle).state == DialState::Disconnected; }, 10000));
        QVERIFY(dialer.activeDial(nullptr) == 0);
        QVERIFY(Wait::until([&] { return fakeLog().contains(QStringLiteral("status 16")); }, 5000));
        // Compared before hangUp() is called: noticing the drop is enough to bring the old routes
        // back.
        QCOMPARE(ipRoutes(), m_routesBefore);
        // Hanging up a dial that has already dropped must still succeed.
        QVERIFY(dialer.hangUp(handle, 3000));
    }

    void killedClientLeavesNothing()
    {
        const QString cli = TestSupport::programPath("KELVO_CLI");
        if (cli.isEmpty())
            QSKIP("KELVO_CLI is not set (run through ctest)");
        // The holder is looked for beside the command-line tool. It dials, prints a line once the
        // tunnel is up, and stays until it is killed.
        const QString holder = QFileInfo(cli).dir().filePath(QStringLiteral("kelvo-dial-holder"));
        const QString stateDir = path("crash-state");
        QProcess child;
        child.start(holder, {QStringLiteral("--state-dir"), stateDir, QStringLiteral("--entry"),
                             QStringLiteral("1215150000"), QStringLiteral("--server"), kServer,
                             QStringLiteral("--user"), QStringLiteral("alice")});
        QVERIFY(child.waitForStarted());
        // The password goes in by standard input; as an argument it would show in the process
        // list.
        child.write(kPassword.toUtf8() + '\n');
        // Also stops waiting when the holder ends early, so that a failed dial shows at once as a
        // wrong first line and not after 20 seconds.
        QVERIFY(QTest::qWaitFor([&] { return child.canReadLine() || child.state() != QProcess::Running; }, 20000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        QVERIFY(ipRoutes().contains(QStringLiteral("default dev %1").arg(kTunnel)));

        child.kill(); // SIGKILL: none of the client's own clean-up runs
        QVERIFY(child.waitForFinished());
        // The parent-death signal ends the fake pppd, which takes its device with it.
        QVERIFY(Wait::until([] { return !tunnelExists(); }, 10000));
        QVERIFY(Wait::until([&] { return fakeLog().contains(QStringLiteral("status 5")); }, 5000));
        // The old default route is still missing at this point, so what the next step brings back
        // comes from the journal and not from the dying processes.
        QVERIFY(!ipRoutes().contains(QStringLiteral("default via 192.168.77.1")));

        QString out;
        // Has to be given the state directory that the holder used, since the journal with the
        // deleted route lies there.
        QVERIFY2(run(cli, {QStringLiteral("--state-dir"), stateDir, QStringLiteral("restore-network")}, &out),
                 qPrintable(out));
        QCOMPARE(ipRoutes(), m_routesBefore);
        // Once the network is restored the journal is gone, so a later run does not find the same
        // dial to recover again.
        QVERIFY(!QFileInfo::exists(QDir(stateDir).filePath(NetworkJournal::fileName())));
    }
};

QTEST_GUILESS_MAIN(TestLinuxDialer)
#include "tst_linuxdialer.moc"
