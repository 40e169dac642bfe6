// Route operations and their sequences on the simulated table, and the recovery journal.
#include "netconfig/NetworkJournal.h"
#include "netconfig/NetworkRecovery.h"
#include "netconfig/RouteManager.h"
#include "platform/linux/LinuxProcessLiveness.h"
#include "platform/sim/SimNetworkAdapters.h"
#include "platform/sim/SimRouteTable.h"
#include "platform/sim/SimServiceControl.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Exercises route changes around a connect on a simulated route table, together with the journal
// that lets a later run undo them. A test typically fills the table, drives RouteManager through
// prepareBeforeDial(), connectionEnded() and shutdown(), and then reads the rows back through
// rowsTo(). The journal tests open a second NetworkJournal on the same directory, as a new process
// would, and hand it to NetworkRecovery::replay(). Each test builds its own table and manager, so
// the tests share no state and can run in any order.
RouteRow row(const QString &dst, const QString &mask, const QString &hop, int index, int metric = 0, int protocol = 4)
{
    RouteRow r;
    r.destination = dst;
    r.mask = mask;
    r.nextHop = hop;
    r.interfaceIndex = index;
    r.metric = metric;
    r.protocol = protocol;
    return r;
}

// As a mask, kHost marks a route to one single address. kAny serves three ways: as destination and
// mask of a default route, and as next hop of a subnet reached without a gateway.
const QString kHost = QStringLiteral("255.255.255.255");
const QString kAny = QStringLiteral("0.0.0.0");

// Matches on the destination alone, so kAny finds every default route whatever its gateway, and a
// host route is found whatever its mask. Callers compare the size with 1 to catch a duplicate as
// well as a missing row.
QList<RouteRow> rowsTo(SimRouteTable &table, const QString &destination)
{
    QList<RouteRow> found;
    for (const RouteRow &r : table.routes()) {
        if (r.destination == destination)
            found << r;
    }
    return found;
}

} // namespace

class TestRouteManager : public QObject
{
    Q_OBJECT

private:
    // A home network with two default routes, the gateway 192.168.1.1 known on interface 2.
    void twoDefaults(SimRouteTable &table)
    {
        // The metrics 100 and 600 differ so that a restore that mixes up the two defaults shows.
        // The first one, on interface 2, is the gateway that the host routes are expected to use.
        table.setRows({row(kAny, kAny, QStringLiteral("192.168.1.1"), 2, 100, 16),
                       row(kAny, kAny, QStringLiteral("10.0.0.1"), 3, 600, 16),
                       row(QStringLiteral("192.168.1.0"), QStringLiteral("255.255.255.0"), kAny, 2, 100, 2)});
    }

private Q_SLOTS:
    void blockKeepsHostRoutesAndIsDoneOnce()
    {
        SimRouteTable table;
        twoDefaults(table);
        // Without a journal the manager changes the table all the same; the tests that pass
        // nullptr look at the table and the flags only.
        RouteManager routes(table, nullptr);
        routes.prepareBeforeDial(QStringLiteral("1.2.3.4"), true, QStringLiteral("8.8.4.4,8.8.8.8"),
                                 [] { return QStringLiteral("5.6.7.8"); });

        QVERIFY(routes.directrouteset() && routes.localblocked() && routes.dnsroutesset() && routes.serverrouteset());
        QVERIFY(rowsTo(table, kAny).isEmpty()); // both defaults, whatever their gateway
        for (const char *host : {"1.2.3.4", "5.6.7.8", "8.8.4.4", "8.8.8.8"}) {
            const QList<RouteRow> r = rowsTo(table, QLatin1String(host));
            QCOMPARE(r.size(), 1);
            QCOMPARE(r.first().mask, kHost);
            QCOMPARE(r.first().nextHop, QStringLiteral("192.168.1.1"));
            QCOMPARE(r.first().interfaceIndex, 2);
            QVERIFY(r.first().ours);
        }
        QCOMPARE(routes.routergwdef(), QStringLiteral("192.168.1.1"));

        // A default route that comes back meanwhile is not deleted again by the next connect.
        table.addRoute(row(kAny, kAny, QStringLiteral("192.168.1.1"), 2));
        routes.prepareBeforeDial(QStringLiteral("1.2.3.4"), true, QString(), [] { return QStringLiteral("9.9.9.9"); });
        QCOMPARE(rowsTo(table, kAny).size(), 1);
        QVERIFY(rowsTo(table, QStringLiteral("9.9.9.9")).isEmpty());
    }

    void disconnectKeepsBlockAndUnblockRestoresDefault()
    {
        SimRouteTable table;
        twoDefaults(table);
        RouteManager routes(table, nullptr);
        routes.prepareBeforeDial(QStringLiteral("1.2.3.4"), true, QStringLiteral("8.8.4.4,8.8.8.8"),
                                 [] { return QStringLiteral("5.6.7.8"); });
        // The end of a connection takes away the server and DNS routes only. The block and the
        // direct route outlive it, so between two connections the machine still has no default
        // route.
        routes.connectionEnded();
        QVERIFY(!routes.serverrouteset() && !routes.dnsroutesset());
        QVERIFY(routes.localblocked() && routes.directrouteset());
        QVERIFY(rowsTo(table, QStringLiteral("5.6.7.8")).isEmpty());
        QVERIFY(rowsTo(table, QStringLiteral("8.8.4.4")).isEmpty());
        QVERIFY(rowsTo(table, kAny).isEmpty());
        QCOMPARE(rowsTo(table, QStringLiteral("1.2.3.4")).size(), 1);

        // The option turned off: the next connect puts back both default routes as they were.
        routes.prepareBeforeDial(QStringLiteral("1.2.3.4"), true, QString(), [] { return QStringLiteral("5.6.7.8"); });
        // The call before this one connected again with the block on and so made a server route.
        // This one must therefore both lift the block and remove that route, and its callback
        // returns no address that could make a new one.
        routes.prepareBeforeDial(QStringLiteral("1.2.3.4"), false, QString(), [] { return QString(); });
        QVERIFY(!routes.localblocked() && !routes.serverrouteset() && !routes.dnsroutesset());
        // A second table filled the same way gives the expected rows, so the comparison covers the
        // metrics 100 and 600 and the interfaces too, not just the number of defaults.
        SimRouteTable original;
        twoDefaults(original);
        QCOMPARE(rowsTo(table, kAny), rowsTo(original, kAny));
        QVERIFY(rowsTo(table, QStringLiteral("5.6.7.8")).isEmpty());

        // The direct route survived both the disconnect and the lifted block; only shutdown()
        // removes it.
        routes.shutdown();
        QVERIFY(!routes.directrouteset());
        QVERIFY(rowsTo(table, QStringLiteral("1.2.3.4")).isEmpty());
    }

    void shutdownPutsDefaultBack()
    {
        SimRouteTable table;
        RouteManager routes(table, nullptr);
        // Neither a direct address nor a resolved server is given, yet the block is carried out.
        // The unfilled simulated table starts with two rows, one of them a default route, which is
        // what shutdown() has to put back.
        routes.prepareBeforeDial(QString(), true, QString(), [] { return QString(); });
        QVERIFY(rowsTo(table, kAny).isEmpty());
        QVERIFY(routes.serverrouteset()); // set although the server did not resolve
        routes.shutdown();
        QVERIFY(!routes.localblocked());
        QCOMPARE(rowsTo(table, kAny).size(), 1);
    }

    // Whatever the discovery announces as the direct address, a shutdown leaves the table as it
    // found it: only routes of ours go, and only a single host gets a route.
    void onlyOurRoutesAreDeleted_data()
    {
        QTest::addColumn<QString>("directip");
        QTest::addColumn<bool>("routed");
        QTest::newRow("host") << QStringLiteral("1.2.3.4") << true;
        // This host route shares its destination with the subnet row of twoDefaults() and differs
        // in the mask. A delete that matched on the destination alone would take the system's row
        // as well.
        QTest::newRow("address of a subnet") << QStringLiteral("192.168.1.0") << true;
        QTest::newRow("any") << QStringLiteral("0.0.0.0") << false;
        QTest::newRow("broadcast") << QStringLiteral("255.255.255.255") << false;
        QTest::newRow("multicast") << QStringLiteral("224.0.0.1") << false;
        QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << false;
        QTest::newRow("not an address") << QStringLiteral("1.2.3") << false;
    }

    void onlyOurRoutesAreDeleted()
    {
        QFETCH(QString, directip);
        QFETCH(bool, routed);
        SimRouteTable table;
        twoDefaults(table);
        // The system's own route to the line server, through another gateway.
        table.addRoute(row(QStringLiteral("5.6.7.8"), kHost, QStringLiteral("10.0.0.1"), 3, 50, 4));
        // Four rows: the three of twoDefaults() and the system's host route. A routable direct
        // address makes five, a skipped one leaves four.
        const QList<RouteRow> before = table.routes();
        RouteManager routes(table, nullptr);
        routes.prepareBeforeDial(directip, false, QString(), [] { return QString(); });
        QVERIFY(routes.directrouteset()); // a skipped route counts as done
        QCOMPARE(table.routes().size(), before.size() + (routed ? 1 : 0));
        routes.prepareBeforeDial(directip, true, QString(), [] { return QStringLiteral("5.6.7.8"); });
        routes.connectionEnded();
        routes.shutdown();
        QCOMPARE(table.routes(), before);
    }

    void failedDeleteStaysInJournal()
    {
        QTemporaryDir dir;
        SimRouteTable table;
        NetworkJournal journal(dir.path(), nullptr, nullptr);
        RouteManager routes(table, &journal);
        routes.prepareBeforeDial(QStringLiteral("1.2.3.4"), true, QStringLiteral("8.8.8.8"),
                                 [] { return QStringLiteral("5.6.7.8"); });
        // Deletes are refused only from here on, because the block itself had to delete the
        // default route.
        table.setRefused(SimRouteTable::Operation::Delete, true);
        routes.shutdown();
        // Still in the table, so still to undo.
        QCOMPARE(journal.addedRoutes().size(), 3);
        // A fresh object on the same directory shows that the three routes (direct, DNS and
        // server) are also in the file, not just in the memory of the first journal.
        NetworkJournal onDisk(dir.path(), nullptr, nullptr);
        QVERIFY(onDisk.load());
        QCOMPARE(onDisk.addedRoutes(), journal.addedRoutes());
        table.setRefused(SimRouteTable::Operation::Delete, false);
        // Once deletes work again, the replay finishes what shutdown() could not, and the table is
        // back at its two starting rows.
        QVERIFY(NetworkRecovery::replay(onDisk, table, nullptr, true).ok());
        QCOMPARE(table.routes().size(), 2);
    }

    void gatewayLookup()
    {
        SimRouteTable table;
        table.setRows({row(QStringLiteral("10.0.0.0"), QStringLiteral("255.0.0.0"), QStringLiteral("10.1.1.1"), 4),
                       row(QStringLiteral("192.168.1.0"), QStringLiteral("255.255.255.0"), kAny, 2)});
        // An empty neighbour table forces gatewayinterface() to fall back on the routes.
        table.setNeighbours({});
        RouteManager routes(table, nullptr);
        // No default route: the next hop of whatever sorts first.
        QCOMPARE(routes.findlocalgateway(), QStringLiteral("10.1.1.1"));
        // Not in the neighbour table: the interface of a route through it.
        QCOMPARE(routes.gatewayinterface(QStringLiteral("10.1.1.1")), 4u);
        // Neither a neighbour nor the next hop of a route, so there is no interface to name and
        // the reserved value comes back.
        QCOMPARE(routes.gatewayinterface(QStringLiteral("172.16.0.1")), RouteManager::kNoInterface);
        // The neighbour entry wins over the route: the same gateway now gives interface 7 instead
        // of 4.
        table.setNeighbours({{QStringLiteral("10.1.1.1"), QString(), 7}});
        QCOMPARE(routes.gatewayinterface(QStringLiteral("10.1.1.1")), 7u);
    }

    void dnsRoutesKeepEarlierServers()
    {
        SimRouteTable table;
        RouteManager routes(table, nullptr);
        routes.blocklocal();
        routes.adddnsroutes(QString()); // nothing known yet: nothing added
        // The block took the default route out of the two starting rows, so the one left is the
        // subnet's.
        QCOMPARE(table.routes().size(), 1);
        // The space after the comma must not become part of the second address.
        routes.adddnsroutes(QStringLiteral("8.8.4.4, 8.8.8.8"));
        routes.deletednsroutes();
        // An empty string means that no new servers are known, not that there are none: the two
        // routes just deleted come back from the remembered list.
        routes.adddnsroutes(QString());
        QCOMPARE(rowsTo(table, QStringLiteral("8.8.4.4")).size(), 1);
        QCOMPARE(rowsTo(table, QStringLiteral("8.8.8.8")).size(), 1);
    }

    void failuresAreSwallowed()
    {
        SimRouteTable table;
        // Only adding fails here. Deleting still works, so the block does remove the default
        // route.
        table.setRefused(SimRouteTable::Operation::Add, true);
        RouteManager routes(table, nullptr);
        routes.prepareBeforeDial(QStringLiteral("1.2.3.4"), true, QStringLiteral("8.8.8.8"),
                                 [] { return QStringLiteral("5.6.7.8"); });
        // A route the system refuses is skipped; every flag is set all the same.
        QVERIFY(routes.directrouteset() && routes.localblocked() && routes.dnsroutesset() && routes.serverrouteset());
        table.setRefused(SimRouteTable::Operation::Add, false);
        table.setRefused(SimRouteTable::Operation::Read, true);
        routes.shutdown();
        // The flag is cleared even when the restore added nothing, so localblocked() being false
        // does not prove that the default route is back.
        QVERIFY(!routes.localblocked());
        table.setRefused(SimRouteTable::Operation::Read, false);
        QVERIFY(rowsTo(table, kAny).isEmpty()); // an unreadable table made the restore do nothing
    }

    // A direct address that gets no route (not a single host, refused by the system) is not tried
    // again at later connects: once the block has deleted the default routes, a retry would find
    // no local gateway and send the server and DNS host routes "via 0.0.0.0".
    void directRouteIsTriedOnce_data()
    {
        QTest::addColumn<QString>("directip");
        QTest::addColumn<bool>("refusedBySystem");
        QTest::newRow("loopback (the demo's)") << QStringLiteral("127.0.0.9") << false;
        QTest::newRow("broadcast") << QStringLiteral("255.255.255.255") << false;
        // Unlike the other two, this address could have a route; it lacks one only because the
        // system refuses it at the first connect.
        QTest::newRow("refused by the system") << QStringLiteral("1.2.3.4") << true;
    }

    void directRouteIsTriedOnce()
    {
        QFETCH(QString, directip);
        QFETCH(bool, refusedBySystem);
        SimRouteTable table;
        twoDefaults(table);
        RouteManager routes(table, nullptr);
        const auto connect = [&] {
            routes.prepareBeforeDial(directip, true, QStringLiteral("8.8.8.8"), [] { return QStringLiteral("5.6.7.8"); });
        };
        // The refusal covers the first connect only. At the second one adding works, so a retry of
        // the direct route would succeed and show up in the last check of this test.
        table.setRefused(SimRouteTable::Operation::Add, refusedBySystem);
        connect();
        table.setRefused(SimRouteTable::Operation::Add, false);
        // Clears the server and DNS flags, without which the second connect would not add those
        // routes again.
        routes.connectionEnded();
        connect();

        QVERIFY(routes.directrouteset());
        // The gateway and interface were learned at the first connect. At the second there is no
        // default route left to find them from, so they must have been kept.
        QCOMPARE(routes.routergwdef(), QStringLiteral("192.168.1.1"));
        QCOMPARE(routes.ifindexdef(), 2u);
        for (const char *host : {"5.6.7.8", "8.8.8.8"}) {
            const QList<RouteRow> r = rowsTo(table, QLatin1String(host));
            QCOMPARE(r.size(), 1);
            QCOMPARE(r.first().nextHop, QStringLiteral("192.168.1.1"));
            QCOMPARE(r.first().interfaceIndex, 2);
        }
        QVERIFY(rowsTo(table, directip).isEmpty());
    }

    // Made while the block holds, the direct route goes through the gateway the block recorded,
    // which stays the gateway of the later host routes.
    void directRouteAfterTheBlockKeepsItsGateway()
    {
        SimRouteTable table;
        twoDefaults(table);
        RouteManager routes(table, nullptr);
        routes.prepareBeforeDial(QString(), true, QString(), [] { return QString(); }); // the block only
        QVERIFY(rowsTo(table, kAny).isEmpty());
        QVERIFY(routes.adddirectroute(QStringLiteral("1.2.3.4")));
        QCOMPARE(routes.routergwdef(), QStringLiteral("192.168.1.1"));
        QCOMPARE(routes.ifindexdef(), 2u);
        const QList<RouteRow> r = rowsTo(table, QStringLiteral("1.2.3.4"));
        QCOMPARE(r.size(), 1);
        QCOMPARE(r.first().nextHop, QStringLiteral("192.168.1.1"));
    }

    void journalFollowsChangesAndReplays()
    {
        QTemporaryDir dir;
        SimRouteTable table;
        SimNetworkAdapters adapters;
        SimServiceControl processes;
        LinuxProcessLiveness owners;
        // The writer of this journal is the test process itself, which is alive throughout, so the
        // plain replay further down has to report a running owner.
        NetworkJournal journal(dir.path(), &processes, &owners);
        RouteManager routes(table, &journal);
        routes.prepareBeforeDial(QStringLiteral("1.2.3.4"), true, QStringLiteral("8.8.8.8"),
                                 [] { return QStringLiteral("5.6.7.8"); });
        adapters.setNameServers(QStringLiteral("eth0"), {QStringLiteral("1.1.1.1")});
        // Records that eth0 had no name servers before, while the adapter now has 1.1.1.1.
        // Restoring therefore means emptying the list.
        journal.recordDns(QStringLiteral("eth0"), {});

        NetworkJournal onDisk(dir.path(), &processes, &owners);
        QVERIFY(onDisk.load());
        // One default route deleted, as the simulated table starts with just one, and three host
        // routes added.
        QCOMPARE(onDisk.deletedRoutes().size(), 1);
        QCOMPARE(onDisk.deletedRoutes().first().nextHop, QStringLiteral("192.168.1.1"));
        QCOMPARE(onDisk.addedRoutes().size(), 3);

        // The writer still runs: nothing is touched.
        QVERIFY(NetworkRecovery::replay(onDisk, table, &adapters).ownerRunning);
        QVERIFY(rowsTo(table, kAny).isEmpty());

        // The last argument makes the replay go ahead although the owner still runs.
        const NetworkRecovery::Result result = NetworkRecovery::replay(onDisk, table, &adapters, true);
        QVERIFY(result.ok());
        QCOMPARE(result.routesRestored, 1);
        QCOMPARE(result.routesRemoved, 3);
        QCOMPARE(result.dnsRestored, 1);
        QCOMPARE(table.routes().size(), 2);
        QCOMPARE(rowsTo(table, kAny).first().metric, 100);
        QVERIFY(adapters.adapters().first().nameServers.isEmpty());
        // A replay that undid everything also removes the file, so the next start finds nothing to
        // do.
        QVERIFY(!QFile::exists(onDisk.path()));
    }

    void journalRemovedWhenAllUndone()
    {
        QTemporaryDir dir;
        SimRouteTable table;
        NetworkJournal journal(dir.path(), nullptr, nullptr);
        RouteManager routes(table, &journal);
        routes.prepareBeforeDial(QStringLiteral("1.2.3.4"), true, QStringLiteral("8.8.8.8"),
                                 [] { return QStringLiteral("5.6.7.8"); });
        // The file must be there while changes are open, otherwise its absence after shutdown()
        // would prove nothing.
        QVERIFY(QFile::exists(journal.path()));
        routes.shutdown();
        QVERIFY(journal.isEmpty());
        QVERIFY(!QFile::exists(journal.path()));
    }

    void unwritableJournalKeepsDefaultRoute()
    {
        QTemporaryDir dir;
        // A regular file stands where the journal's parent directory would have to be, so the
        // directory "state" cannot be created below it.
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        SimRouteTable table;
        NetworkJournal journal(blocker.fileName() + QStringLiteral("/state"), nullptr, nullptr); // cannot be made
        RouteManager routes(table, &journal);
        routes.blocklocal();
        // A default route that cannot be recorded is not deleted, since after a crash nobody would
        // know how to put it back.
        QCOMPARE(rowsTo(table, kAny).size(), 1);
    }

    void replayKeepsWhatFails()
    {
        QTemporaryDir dir;
        SimRouteTable table;
        NetworkJournal journal(dir.path(), nullptr, nullptr);
        RouteManager routes(table, &journal);
        routes.blocklocal();
        table.setRefused(SimRouteTable::Operation::Add, true);
        NetworkJournal leftover(dir.path(), nullptr, nullptr);
        // The journal is not loaded first: replay() reads the file itself. The refused add makes
        // the result fail and leaves the entry in the journal for the next attempt.
        QVERIFY(!NetworkRecovery::replay(leftover, table, nullptr, true).ok());
        QCOMPARE(leftover.deletedRoutes().size(), 1);
        table.setRefused(SimRouteTable::Operation::Add, false);
        QVERIFY(NetworkRecovery::replay(leftover, table, nullptr, true).ok());
        QCOMPARE(rowsTo(table, kAny).size(), 1);
        QVERIFY(!QFile::exists(leftover.path()));
    }

    void garbledJournalIsSetAside()
    {
        QTemporaryDir dir;
        NetworkJournal journal(dir.path(), nullptr, nullptr);
        // Each round writes a damaged file under the same journal path. The first is moved to
        // ".bad"; as that name is then taken, the second goes to ".bad.2".
        for (const QString &bad : {QStringLiteral(".bad"), QStringLiteral(".bad.2")}) {
            QFile file(journal.path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The JSON breaks off in the middle of an entry, as after an interrupted write.
            file.write("{\"deletedRoutes\": [ {\"destination\"");
            file.close();
            SimRouteTable table;
            const auto result = NetworkRecovery::replay(journal, table, nullptr);
            QVERIFY(!result.ok());
            QVERIFY2(result.journalProblem.contains(journal.path() + bad), qPrintable(result.journalProblem));
            QVERIFY(QFile::exists(journal.path() + bad)); // an earlier damaged file is not replaced
            // Nothing is replayed from a damaged journal, not even in part: the two starting rows
            // are unchanged.
            QCOMPARE(table.routes().size(), 2);
        }
    }

    // Both ways of lifting the block put back every deleted default route with its gateway,
    // interface, metric, protocol and source address.
    void blockIsUndoneExactly_data()
    {
        QTest::addColumn<bool>("afterCrash");
        QTest::newRow("unblock") << false;
        QTest::newRow("replay after a crash") << true;
    }

    void blockIsUndoneExactly()
    {
        QFETCH(bool, afterCrash);
        QTemporaryDir dir;
        SimRouteTable table;
        twoDefaults(table);
        QList<RouteRow> rows = table.routes();
        // row() does not set the source address and the on-link flag, so they are given here to
        // the second default. A restore that copied only the gateway, interface and metric would
        // lose them.
        rows[1].source = QStringLiteral("10.0.0.7");
        rows[1].onLink = true;
        table.setRows(rows);
        const QList<RouteRow> before = table.routes();
        {
            // The inner scope ends the life of the journal and the manager. Leaving it without
            // unblocklocal() stands for the crash, and the journal opened afterwards has only the
            // directory in common with this one.
            NetworkJournal journal(dir.path(), nullptr, nullptr);
            RouteManager routes(table, &journal);
            routes.blocklocal();
            QVERIFY(rowsTo(table, kAny).isEmpty());
            if (!afterCrash) {
                routes.unblocklocal();
                QVERIFY(journal.isEmpty());
            }
        }
        NetworkJournal leftover(dir.path(), nullptr, nullptr);
        // After a normal unblock there is nothing left to replay. That must count as success and
        // must not add the default routes a second time.
        QVERIFY(NetworkRecovery::replay(leftover, table, nullptr, true).ok());
        QCOMPARE(table.routes(), before);
    }
};

// Runs the private slots as tests without needing a display. Qt Test calls a slot ending in _data
// first and then runs the slot of the same name once for each row.
QTEST_GUILESS_MAIN(TestRouteManager)
#include "tst_routemanager.moc"
