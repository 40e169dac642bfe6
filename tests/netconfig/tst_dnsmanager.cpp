// DNS recording, presets, set and restore on simulated adapters.
#include "netconfig/DnsManager.h"
#include "netconfig/NetworkJournal.h"
#include "netconfig/NetworkRecovery.h"
#include "netconfig/RouteManager.h"
#include "platform/sim/SimNetworkAdapters.h"
#include "platform/sim/SimRouteTable.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds one simulated adapter whose id and name are the same text, so a lookup or a write shows
// the same label whichever of the two is used. fixed fills nameServers, the statically set list;
// dhcp fills dhcpNameServers, the list received from the network.
AdapterInfo adapter(const QString &id, const QString &address, const QString &gateway, const QStringList &fixed,
                    const QStringList &dhcp)
{
    AdapterInfo a;
    a.id = id;
    a.name = id;
    a.addresses = {address};
    // Without this check an adapter without a gateway, such as the ppp ones below, would carry a
    // list holding one empty string instead of an empty list.
    if (!gateway.isEmpty())
        a.gateways = {gateway};
    a.nameServers = fixed;
    a.dhcpNameServers = dhcp;
    return a;
}

// Reads back the fixed servers an adapter holds now. For an unknown id it returns a marker text
// instead of an empty list, so an isEmpty() check cannot pass merely because the adapter is gone.
QStringList fixedOf(SimNetworkAdapters &adapters, const QString &id)
{
    for (const AdapterInfo &a : adapters.adapters()) {
        if (a.id == id)
            return a.nameServers;
    }
    return {QStringLiteral("(no adapter)")};
}

} // namespace

// Each case builds its own route table and adapters, then the managers that work on them, so no
// state passes between cases. In the checks, dnschanged() is "1" while the computer's own DNS is
// in place and "2" once it has been set. Except in the journal case, the managers get a null
// journal.
class TestDnsManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordSetRestore_data()
    {
        QTest::addColumn<QStringList>("fixed");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("localdns");
        QTest::addColumn<QStringList>("afterRestore");
        const QStringList dhcp{QStringLiteral("192.168.1.1"), QStringLiteral("223.5.5.5")};
        // Kind "2" is expected when the adapter has a fixed list: that list is what gets recorded
        // and what a restore puts back.
        QTest::newRow("fixed list") << QStringList{QStringLiteral("202.96.128.86")} << QStringLiteral("2")
                                    << QStringLiteral("202.96.128.86") << QStringList{QStringLiteral("202.96.128.86")};
        QTest::newRow("from the network")
            << QStringList() << QStringLiteral("3") << dhcp.join(QLatin1Char(',')) << QStringList();
    }

    void recordSetRestore()
    {
        QFETCH(QStringList, fixed);
        SimRouteTable table;
        SimNetworkAdapters adapters;
        adapters.setAdapters(
            {adapter(QStringLiteral("wlan0"), QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.1"), {},
                     {QStringLiteral("10.0.0.1")}),
             adapter(QStringLiteral("eth0"), QStringLiteral("192.168.1.23"), QStringLiteral("192.168.1.1"), fixed,
                     {QStringLiteral("192.168.1.1"), QStringLiteral("223.5.5.5")})});
        RouteManager routes(table, nullptr);
        DnsManager dns(adapters, routes, nullptr);
        dns.firstShow(QStringLiteral("3"), QStringLiteral("119.29.29.29,182.254.116.116"));
        QCOMPARE(dns.gwipdef(), QStringLiteral("192.168.1.1"));
        QCOMPARE(dns.localadapter(), QStringLiteral("eth0"));
        // QTEST fetches the named column itself and compares with it, which is why only fixed
        // needs a QFETCH above.
        QTEST(dns.localdnskind(), "kind");
        QTEST(dns.localdns(), "localdns");
        QCOMPARE(dns.dnschanged(), QStringLiteral("1"));
        QCOMPARE(dns.presetdns(), QStringLiteral("119.29.29.29,182.254.116.116"));

        // There is no client address and no handed-out server here, so the two addresses expected
        // on eth0 can only come from the preset text, split at its comma.
        dns.applyAfterConnect(QString(), {});
        QCOMPARE(dns.dnschanged(), QStringLiteral("2"));
        QCOMPARE(fixedOf(adapters, QStringLiteral("eth0")),
                 (QStringList{QStringLiteral("119.29.29.29"), QStringLiteral("182.254.116.116")}));

        dns.restorelocaldns();
        QCOMPARE(dns.dnschanged(), QStringLiteral("1"));
        QTEST(fixedOf(adapters, QStringLiteral("eth0")), "afterRestore");
        // The other adapter must come through the whole set and restore cycle without any fixed
        // servers.
        QVERIFY(fixedOf(adapters, QStringLiteral("wlan0")).isEmpty());

        // A second restore, and a disconnect while the DNS is the computer's own, write nothing.
        const int writes = adapters.writes().size();
        dns.restorelocaldns();
        QCOMPARE(adapters.writes().size(), writes);
    }

    void presetChoice_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("expected");
        // A missing index, an empty one and "1" all mean no preset, even though the preset text
        // passed along is filled in. A null and an empty QString compare equal, so one expected
        // value serves all three rows.
        QTest::newRow("absent") << QString() << QString();
        QTest::newRow("empty") << QStringLiteral("") << QString();
        QTest::newRow("keep") << QStringLiteral("1") << QString();
        QTest::newRow("chosen") << QStringLiteral("4") << QStringLiteral("8.8.8.8,8.8.4.4");
    }

    void presetChoice()
    {
        QFETCH(QString, index);
        SimRouteTable table;
        SimNetworkAdapters adapters;
        RouteManager routes(table, nullptr);
        DnsManager dns(adapters, routes, nullptr);
        dns.firstShow(index, QStringLiteral("8.8.8.8,8.8.4.4"));
        QTEST(dns.presetdns(), "expected");
        dns.applyAfterConnect(QString(), {});
        // Nothing is handed out, so the preset is the only possible source: there must be a write
        // exactly when a preset was chosen. For index "4" both sides are false, for the other rows
        // both are true.
        QCOMPARE(adapters.writes().isEmpty(), dns.presetdns().isEmpty());
    }

    void clearAndTunnel()
    {
        SimRouteTable table;
        SimNetworkAdapters adapters;
        QList<AdapterInfo> list = adapters.adapters();
        list << adapter(QStringLiteral("ppp1"), QStringLiteral("10.1.1.50"), QString(), {}, {})
             << adapter(QStringLiteral("ppp0"), QStringLiteral("10.1.1.5"), QString(), {}, {});
        adapters.setAdapters(list);
        RouteManager routes(table, nullptr);
        DnsManager dns(adapters, routes, nullptr);
        dns.firstShow(QString(), QString());

        // "aa" is not an address, so nothing is left to set: the adapter gets an empty list,
        // logged as "eth0=". That still succeeds and counts as a change.
        QVERIFY(dns.setlocaldns(QStringLiteral("aa")));
        QCOMPARE(adapters.writes(), QStringList{QStringLiteral("eth0=")});
        QCOMPARE(dns.dnschanged(), QStringLiteral("2"));

        // The tunnel adapter is the one carrying exactly the client address.
        dns.setvpndns(QStringLiteral("1.1.1.1"), QStringLiteral("10.1.1.5"));
        QCOMPARE(fixedOf(adapters, QStringLiteral("ppp0")), QStringList{QStringLiteral("1.1.1.1")});
        QVERIFY(fixedOf(adapters, QStringLiteral("ppp1")).isEmpty());

        // No tunnel: nothing written, and the DNS still counts as changed.
        const int writes = adapters.writes().size();
        dns.restorelocaldns();
        dns.setvpndns(QStringLiteral("1.1.1.1"), QString());
        // The one extra write belongs to the restore; setvpndns without a client address adds
        // none. As the restore turns dnschanged() back to "1", the "2" checked next comes from
        // setvpndns.
        QCOMPARE(adapters.writes().size(), writes + 1);
        QCOMPARE(dns.dnschanged(), QStringLiteral("2"));
        QVERIFY(dns.setlocaldns(QString()));
    }

    void noLocalAdapterWritesNothing()
    {
        SimRouteTable table;
        SimNetworkAdapters adapters;
        adapters.setAdapters({adapter(QStringLiteral("eth0"), QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.1"),
                                      {}, {QStringLiteral("10.0.0.1")})});
        RouteManager routes(table, nullptr);
        DnsManager dns(adapters, routes, nullptr);
        QVERIFY(!dns.getlocaldns());
        QVERIFY(dns.localadapter().isEmpty());
        dns.setlocaldns(QStringLiteral("1.1.1.1"));
        dns.restorelocaldns();
        QVERIFY(adapters.writes().isEmpty());
    }

    void journalHoldsWhatWasThere()
    {
        QTemporaryDir dir;
        SimRouteTable table;
        SimNetworkAdapters adapters;
        QList<AdapterInfo> list = adapters.adapters();
        // Gives eth0 a fixed server before anything is recorded, so the journal has a real earlier
        // value to hold and the replay has something visible to put back.
        list.first().nameServers = {QStringLiteral("202.96.128.86")};
        list << adapter(QStringLiteral("ppp0"), QStringLiteral("10.1.1.5"), QString(), {}, {});
        adapters.setAdapters(list);
        NetworkJournal journal(dir.path(), nullptr, nullptr);
        RouteManager routes(table, &journal);
        DnsManager dns(adapters, routes, &journal);
        dns.firstShow(QStringLiteral("2"), QStringLiteral("1.1.1.1"));
        dns.applyAfterConnect(QStringLiteral("10.1.1.5"), {});
        QCOMPARE(journal.dnsEntries(),
                 (QList<JournalDnsEntry>{{QStringLiteral("eth0"), {QStringLiteral("202.96.128.86")}, {}},
                                         {QStringLiteral("ppp0"), {}, {}}}));

        // After a crash the replay puts back both adapters.
        NetworkJournal leftover(dir.path(), nullptr, nullptr);
        QCOMPARE(NetworkRecovery::replay(leftover, table, &adapters, true).dnsRestored, 2);
        QCOMPARE(fixedOf(adapters, QStringLiteral("eth0")), QStringList{QStringLiteral("202.96.128.86")});
        QVERIFY(fixedOf(adapters, QStringLiteral("ppp0")).isEmpty());

        // A normal restore empties the journal.
        dns.applyAfterConnect(QStringLiteral("10.1.1.5"), {});
        dns.restorelocaldns();
        QVERIFY(journal.isEmpty());
    }

    // Once a tunnel is up: the preset, else the servers the VPN server handed out, else nothing
    // set and DNS not protected. Where each link asks its own servers (resolved), the server's
    // list goes on the tunnel's link alone, which then takes every look-up.
    void dnsInForceAfterConnect_data()
    {
        QTest::addColumn<QString>("selectdnsindex");
        QTest::addColumn<QStringList>("handedOut");
        QTest::addColumn<bool>("perLink");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<DnsProtection>("protection");
        QTest::addColumn<QStringList>("servers");
        QTest::addColumn<QStringList>("writes");
        const QStringList tunnel{QStringLiteral("10.1.1.53"), QStringLiteral("10.1.1.54")};
        const QStringList preset{QStringLiteral("119.29.29.29"), QStringLiteral("182.254.116.116")};
        // A preset wins over handed-out servers and goes on both the local adapter and the tunnel.
        QTest::newRow("preset over the server's") << QStringLiteral("3") << tunnel << false << false
                                                  << DnsProtection::Preset << preset
                                                  << QStringList{QStringLiteral("eth0=119.29.29.29,182.254.116.116"),
                                                                 QStringLiteral("ppp0=119.29.29.29,182.254.116.116")};
        // The preset still goes on both links here, but only the tunnel's write ends in "~.", the
        // resolved routing domain that matches every name.
        QTest::newRow("preset, resolved") << QStringLiteral("3") << QStringList() << true << false
                                          << DnsProtection::Preset << preset
                                          << QStringList{QStringLiteral("eth0=119.29.29.29,182.254.116.116"),
                                                         QStringLiteral("ppp0=119.29.29.29,182.254.116.116 ~.")};
        QTest::newRow("the server's") << QStringLiteral("1") << tunnel << false << false << DnsProtection::Tunnel
                                      << tunnel
                                      << QStringList{QStringLiteral("eth0=10.1.1.53,10.1.1.54"),
                                                     QStringLiteral("ppp0=10.1.1.53,10.1.1.54")};
        // Unlike the row before, eth0 must not be written: its own servers stay, and the "~." on
        // ppp0 draws the look-ups to the tunnel.
        QTest::newRow("the server's, resolved")
            << QString() << tunnel << true << false << DnsProtection::Tunnel << tunnel
            << QStringList{QStringLiteral("ppp0=10.1.1.53,10.1.1.54 ~.")};
        QTest::newRow("none handed out") << QString() << QStringList() << false << false
                                         << DnsProtection::NotProtected << QStringList() << QStringList();
        // An unspecified address and a host name are both dropped as servers, which leaves an
        // empty list and the same outcome as when none were handed out.
        QTest::newRow("nothing usable handed out")
            << QString() << QStringList{QStringLiteral("0.0.0.0"), QStringLiteral("dns.example")} << true << false
            << DnsProtection::NotProtected << QStringList() << QStringList();
        // Usable servers are not enough: when the adapters refuse the write, the state must be
        // NotProtected with no servers listed.
        QTest::newRow("the server's, not written") << QString() << tunnel << false << true
                                                   << DnsProtection::NotProtected << QStringList() << QStringList();
    }

    void dnsInForceAfterConnect()
    {
        QFETCH(QString, selectdnsindex);
        QFETCH(QStringList, handedOut);
        QFETCH(bool, perLink);
        QFETCH(bool, refused);
        SimRouteTable table;
        SimNetworkAdapters adapters;
        QList<AdapterInfo> list = adapters.adapters();
        list << adapter(QStringLiteral("ppp0"), QStringLiteral("10.1.1.5"), QString(), {}, {});
        adapters.setAdapters(list);
        adapters.setPerLinkDns(perLink);
        adapters.setWritesRefused(refused);
        RouteManager routes(table, nullptr);
        DnsManager dns(adapters, routes, nullptr);
        // The preset text is the same in each row, so the index alone decides whether it is used.
        // Choosing a preset does not put it in force; protection stays Off until the connect.
        dns.firstShow(selectdnsindex, QStringLiteral("119.29.29.29,182.254.116.116"));
        QCOMPARE(dns.inForce().protection, DnsProtection::Off);

        dns.applyAfterConnect(QStringLiteral("10.1.1.5"), handedOut);
        QTEST(dns.inForce().protection, "protection");
        QTEST(dns.inForce().servers, "servers");
        QTEST(adapters.writes(), "writes");
        // The warning must be present for NotProtected and empty for Preset and Tunnel; comparing
        // the two conditions checks both directions.
        QCOMPARE(dnsWarningText(2, dns.inForce().protection).isEmpty(),
                 dns.inForce().protection != DnsProtection::NotProtected);

        // The connection ends: the computer's own servers, nothing of ours in force.
        dns.restorelocaldns();
        // This holds for the NotProtected rows too: after the restore the state is Off, so it no
        // longer reads as a connection lacking protection.
        QCOMPARE(dns.inForce().protection, DnsProtection::Off);
        QVERIFY(fixedOf(adapters, QStringLiteral("eth0")).isEmpty());
    }

    void failedWriteIsReported()
    {
        SimRouteTable table;
        SimNetworkAdapters adapters;
        adapters.setWritesRefused(true);
        RouteManager routes(table, nullptr);
        DnsManager dns(adapters, routes, nullptr);
        dns.firstShow(QString(), QString());
        QVERIFY(!dns.setlocaldns(QStringLiteral("1.1.1.1")));
        // A refused write must not count as a change, so dnschanged() stays at "1", the value for
        // the computer's own DNS.
        QCOMPARE(dns.dnschanged(), QStringLiteral("1"));
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDnsManager)
#include "tst_dnsmanager.moc"
