// The route operations on the kernel's table, in a private network namespace with a veth pair,
// and the recovery after a process holding the block is killed.
#include "netconfig/NetworkConfig.h"
#include "netconfig/NetworkRecovery.h"
#include "netconfig/RouteManager.h"
#include "platform/factory/PlatformFactory.h"
#include "platform/linux/LinuxRouteTable.h"
#include "support/NetNamespace.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <net/if.h>

using NetNamespace::run;

namespace {

const QString kIp = QStringLiteral("ip");
// The text is one whole line as ip prints it, with the blank before the line break. A route that
// came back without its dhcp protocol, source address or metric 10 would no longer match.
const QString kDefault1 = QStringLiteral("default via 192.168.77.1 dev veth0 proto dhcp src 192.168.77.2 metric 10 \n");
const QString kDefault2 = QStringLiteral("default via 10.44.0.1 dev veth2 metric 20 \n");

// Only the IPv4 main table is listed, so the kernel's local and broadcast entries and all IPv6
// routes stay out of the comparisons.
QString ipRoutes()
{
    QString out;
    run(kIp,
        {QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"), QStringLiteral("table"),
         QStringLiteral("main")},
        &out);
    return out;
}

// The arguments are cut at each single space, so none may contain a space, and a double space
// would pass an empty argument. The output of a failed command is logged here because QVERIFY
// would show only the expression.
bool ip(const QString &args)
{
    QString out;
    const bool ok = run(kIp, args.split(QLatin1Char(' ')), &out);
    if (!ok)
        qWarning("ip %s: %s", qPrintable(args), qPrintable(out));
    return ok;
}

} // namespace

// Qt Test calls initTestCase once and init before each test, so each one starts on a freshly built
// pair of links. The tests change routes through LinuxRouteTable, RouteManager or a separate
// process, and check the outcome with the ip program, a reader independent of the code under test.
class TestLinuxRoutes : public QObject
{
    Q_OBJECT

private:
    // veth0 192.168.77.2/24 with default via 192.168.77.1 (known neighbour, source address set);
    // a second default through veth2's 10.44.0.1 with a higher metric.
    void resetNetwork()
    {
        // The results of both deletions are ignored because the first run has no such links.
        // Deleting one end of a veth pair removes its peer, and the kernel drops the addresses and
        // routes of both with them.
        run(kIp, {QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("veth0")});
        run(kIp, {QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("veth2")});
        QVERIFY(ip(QStringLiteral("link add veth0 type veth peer name veth1")));
        QVERIFY(ip(QStringLiteral("link add veth2 type veth peer name veth3")));
        for (const char *dev : {"veth0", "veth1", "veth2", "veth3"})
            QVERIFY(ip(QStringLiteral("link set %1 up").arg(QLatin1String(dev))));
        // Addresses come before the default routes: the kernel accepts a gateway only if it can be
        // reached on the link, and a source address only if it is a local one.
        QVERIFY(ip(QStringLiteral("addr add 192.168.77.2/24 dev veth0")));
        QVERIFY(ip(QStringLiteral("addr add 10.44.0.2/24 dev veth2")));
        QVERIFY(ip(QStringLiteral("neigh replace 192.168.77.1 lladdr 02:00:00:00:00:01 dev veth0 nud permanent")));
        QVERIFY(
            ip(QStringLiteral("route add default via 192.168.77.1 dev veth0 metric 10 proto dhcp src 192.168.77.2")));
        QVERIFY(ip(QStringLiteral("route add default via 10.44.0.1 dev veth2 metric 20")));
    }

    // Looked up at each use, because resetNetwork creates the links anew and their indexes can
    // change. An unknown name gives 0.
    int ifindex(const char *name) { return static_cast<int>(if_nametoindex(name)); }

    // Empty once the private namespace has been entered; otherwise the reason with which init
    // skips each test.
    QString m_skip;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        if (!NetNamespace::enterPrivateNetwork(&why))
            m_skip = why;
    }

    void init()
    {
        // This must come before resetNetwork. Without the private namespace, the commands there
        // would delete links named veth0 and veth2 on the machine itself and change its routes.
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        resetNetwork();
    }

    void tableReadsAndWrites()
    {
        LinuxRouteTable table;
        const QList<RouteRow> rows = table.routes();
        QVERIFY(rows.size() >= 4);
        // The first row has to be the default route with the lower metric, 10 on veth0, not the
        // one with 20 on veth2.
        QCOMPARE(rows.first().destination, QStringLiteral("0.0.0.0"));
        QCOMPARE(rows.first().nextHop, QStringLiteral("192.168.77.1"));
        QCOMPARE(rows.first().interfaceIndex, ifindex("veth0"));
        QCOMPARE(rows.first().metric, 10);
        // The number behind "proto dhcp", which resetNetwork gave this route.
        QCOMPARE(rows.first().protocol, 16);
        QVERIFY(table.neighbours().contains(
            NeighbourRow{QStringLiteral("192.168.77.1"), QStringLiteral("02:00:00:00:00:01"), ifindex("veth0")}));

        // The row names no protocol itself. Its ours flag is what makes the stored route carry
        // protocol 75, the tag by which ip shows it below.
        RouteRow host;
        host.destination = QStringLiteral("203.0.113.9");
        host.mask = QStringLiteral("255.255.255.255");
        host.nextHop = QStringLiteral("192.168.77.1");
        host.interfaceIndex = ifindex("veth0");
        host.ours = true;
        QVERIFY(table.addRoute(host));
        QVERIFY(!table.addRoute(host)); // the same route twice is refused
        QVERIFY(ipRoutes().contains(QStringLiteral("203.0.113.9 via 192.168.77.1 dev veth0 proto 75")));
        // The one bits of this mask have a gap, so no prefix length can express it, and the row
        // has to be refused rather than rounded to some other subnet.
        host.mask = QStringLiteral("255.0.255.0");
        QVERIFY(!table.addRoute(host));
        host.mask = QStringLiteral("255.255.255.255");
        // The route was stored with our own protocol, so the row for the deletion names it too,
        // after the valid mask has been put back.
        host.protocol = kOwnRouteProtocol;
        QVERIFY(table.deleteRoute(host));
        QVERIFY(!ipRoutes().contains(QStringLiteral("203.0.113.9")));
    }

    void blockAndUnblock()
    {
        LinuxRouteTable table;
        RouteManager routes(table, nullptr);
        // With the block on, both default routes go. Four hosts must stay reachable without them:
        // the direct address, the server that the callback returns and the two DNS servers. Each
        // gets a host route through the gateway of the preferred default route.
        routes.prepareBeforeDial(QStringLiteral("198.51.100.7"), true, QStringLiteral("192.0.2.53,192.0.2.54"),
                                 [] { return QStringLiteral("203.0.113.10"); });
        const QString blocked = ipRoutes();
        QVERIFY2(!blocked.contains(QStringLiteral("default")), qPrintable(blocked));
        for (const char *host : {"198.51.100.7", "203.0.113.10", "192.0.2.53", "192.0.2.54"})
            QVERIFY2(
                blocked.contains(QStringLiteral("%1 via 192.168.77.1 dev veth0 proto 75").arg(QLatin1String(host))),
                qPrintable(blocked));

        // A second connect does not repeat the block.
        QVERIFY(ip(QStringLiteral("route add default via 10.44.0.1 dev veth2 metric 30")));
        // The default route with metric 30 was added after the block. It must survive this call,
        // which shows that the defaults are not collected and deleted a second time.
        routes.prepareBeforeDial(QStringLiteral("198.51.100.7"), true, QString(), [] { return QString(); });
        QVERIFY(ipRoutes().contains(QStringLiteral("default via 10.44.0.1")));
        // Taken away by hand: the block never recorded this route, and the checks below expect no
        // default route at all.
        QVERIFY(ip(QStringLiteral("route del default via 10.44.0.1 dev veth2 metric 30")));

        // The end of a connection removes the host route to the server but does not lift the
        // block, so there is still no default route.
        routes.connectionEnded();
        QVERIFY(!ipRoutes().contains(QStringLiteral("203.0.113.10")));
        QVERIFY(!ipRoutes().contains(QStringLiteral("default")));

        // The option off: both default routes come back as they were.
        routes.prepareBeforeDial(QStringLiteral("198.51.100.7"), false, QString(), [] { return QString(); });
        QVERIFY2(ipRoutes().contains(kDefault1) && ipRoutes().contains(kDefault2), qPrintable(ipRoutes()));
        routes.shutdown();
        QVERIFY(!ipRoutes().contains(QStringLiteral("198.51.100.7")));
    }

    // Only routes of ours go: not the system's route to the same server, nor the kernel's route
    // of a subnet whose address the discovery announced as the direct address.
    void systemRoutesStay()
    {
        // The same destination as the server's host route, but with another metric and no gateway,
        // so the kernel can hold both. A deletion that matched the destination alone could take
        // this one.
        QVERIFY(ip(QStringLiteral("route add 203.0.113.10/32 dev veth2 metric 5")));
        const QString before = ipRoutes();
        LinuxRouteTable table;
        RouteManager routes(table, nullptr);
        routes.prepareBeforeDial(QStringLiteral("192.168.77.0"), true, QString(),
                                 [] { return QStringLiteral("203.0.113.10"); });
        QVERIFY(ipRoutes().contains(QStringLiteral("203.0.113.10 via 192.168.77.1 dev veth0 proto 75")));
        routes.shutdown();
        // The whole listing is compared, so the two blocked default routes must also be back, in
        // addition to the system routes having stayed.
        QCOMPARE(ipRoutes(), before);
    }

    // A crash between writing the journal and deleting the route: the replay finds the route
    // still there and adds no second one.
    void replayIsIdempotent()
    {
        QTemporaryDir state;
        LinuxRouteTable table;
        const QString before = ipRoutes();
        NetworkJournal journal(state.path(), nullptr, nullptr);
        // Both default routes are recorded as deleted but left in the table, which is the state a
        // crash leaves between the two steps.
        for (const RouteRow &r : table.routes()) {
            if (r.destination == QLatin1String("0.0.0.0"))
                QVERIFY(journal.recordDeletedRoute(r));
        }
        for (int run = 0; run < 2; ++run) {
            // A new journal object on the same directory knows only what is on disk, as a newly
            // started program would. The second round begins with whatever the first one left
            // there.
            NetworkJournal leftover(state.path(), nullptr, nullptr);
            QVERIFY(NetworkRecovery::replay(leftover, table, nullptr, true).ok());
            QCOMPARE(ipRoutes(), before);
        }
    }

    void noDefaultRouteTakesFirstRow()
    {
        QVERIFY(ip(QStringLiteral("route del default via 192.168.77.1 dev veth0")));
        QVERIFY(ip(QStringLiteral("route del default via 10.44.0.1 dev veth2")));
        QVERIFY(ip(QStringLiteral("route add 10.0.0.0/8 via 10.44.0.1 dev veth2")));
        LinuxRouteTable table;
        RouteManager routes(table, nullptr);
        QCOMPARE(routes.findlocalgateway(), QStringLiteral("10.44.0.1"));
        // Not a known neighbour: the interface of the route through it.
        QCOMPARE(routes.gatewayinterface(QStringLiteral("10.44.0.1")), quint32(ifindex("veth2")));
    }

    void crashIsRecovered()
    {
        const QString cli = TestSupport::programPath("KELVO_CLI");
        if (cli.isEmpty())
            QSKIP("KELVO_CLI is not set (run through ctest)");
        const QString holder = QFileInfo(cli).dir().filePath(QStringLiteral("kelvo-netconfig-holder"));
        // Both rounds share this directory. The second one needs the first to have removed its
        // journal, which the last check of the loop makes sure of.
        const QString stateDir = m_dir.filePath(QStringLiteral("state"));

        for (const bool byCli : {true, false}) {
            // init runs once for the whole test, so the second round has to rebuild the network
            // itself.
            resetNetwork();
            QProcess child;
            child.start(holder,
                        {QStringLiteral("--state-dir"), stateDir, QStringLiteral("--direct"),
                         QStringLiteral("198.51.100.7"), QStringLiteral("--server"), QStringLiteral("203.0.113.10"),
                         QStringLiteral("--dns"), QStringLiteral("192.0.2.53,192.0.2.54")});
            QVERIFY(child.waitForStarted());
            // The wait also ends when the child exits early. The check for "ready" then fails at
            // once instead of after 20 seconds.
            QVERIFY(QTest::qWaitFor([&] { return child.canReadLine() || child.state() != QProcess::Running; }, 20000));
            QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
            child.kill(); // SIGKILL: nothing of the program's own clean-up runs
            QVERIFY(child.waitForFinished());
            // Makes sure that the killed process really left the block behind; otherwise the
            // recovery below would have nothing to prove.
            QVERIFY(!ipRoutes().contains(QStringLiteral("default")));
            QVERIFY(ipRoutes().contains(QStringLiteral("proto 75")));

            if (byCli) {
                QString out;
                QVERIFY2(run(cli, {QStringLiteral("--state-dir"), stateDir, QStringLiteral("restore-network")}, &out),
                         qPrintable(out));
                QVERIFY2(out.contains(QStringLiteral("Routes put back: 2")), qPrintable(out));
            } else {
                // A fresh start of the engine replays the journal itself.
                PlatformOptions options;
                options.stateDir = stateDir;
                // Declared before the NetworkConfig that refers to it, so it is destroyed after
                // it.
                const auto platform = createPlatform(options);
                NetworkConfig network(*platform);
                QVERIFY(network.recovery().ok());
                // The four are the host routes to the direct address, the server and the two DNS
                // servers given to the holder.
                QCOMPARE(network.recovery().routesRemoved, 4);
            }
            const QString after = ipRoutes();
            QVERIFY2(after.contains(kDefault1) && after.contains(kDefault2), qPrintable(after));
            QVERIFY2(!after.contains(QStringLiteral("proto 75")), qPrintable(after));
            // A finished recovery removes its journal, so a later start does not replay the same
            // changes over a network that has moved on.
            QVERIFY(!QFileInfo::exists(QDir(stateDir).filePath(NetworkJournal::fileName())));
        }
    }
};

QTEST_GUILESS_MAIN(TestLinuxRoutes)
#include "tst_linuxroutes.moc"
