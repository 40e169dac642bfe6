// The rules each policy makes, as the text nftables is handed, and the facts that make none.
#include "platform/FirewallRules.h"

#include <QTest>

namespace {

// Compares the nftables text that FirewallRules::render makes from a policy, whole and to the
// character, with what the test expects. Accepted rows give just the rule lines, which are set
// between a fixed head and tail. A second set of rows holds policies that must yield an empty text
// and an error. The chain lets through what no rule stops, and the first verdict that matches
// wins, so the order of the lines is part of what is checked.
const QString kHead = QStringLiteral("table inet kelvo\n"
                                     "delete table inet kelvo\n"
                                     "table inet kelvo {\n"
                                     "\tchain output {\n"
                                     "\t\ttype filter hook output priority filter; policy accept;\n"
                                     "\t\toifname \"lo\" accept\n");
const QString kTail = QStringLiteral("\t}\n}\n");

// The three flags stand in the order IPv6 block, kill switch, local network; the rows below pass
// them bare, so swapping two here changes what the rows mean without a compile error.
FirewallPolicy policy(bool ipv6, bool killSwitch, bool lan, const QString &tunnel, const QStringList &hosts = {})
{
    FirewallPolicy p;
    p.blockIpv6 = ipv6;
    p.killSwitch = killSwitch;
    p.allowLan = lan;
    p.tunnelInterface = tunnel;
    p.allowedHosts = hosts;
    return p;
}

} // namespace

Q_DECLARE_METATYPE(FirewallPolicy)

class FirewallRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rulesOfEachPolicy_data()
    {
        QTest::addColumn<FirewallPolicy>("policy");
        QTest::addColumn<QString>("rules");
        QTest::newRow("IPv6 only, connecting") << policy(true, false, true, {}, {QStringLiteral("192.0.2.1")})
                                               << "\t\tip6 daddr { fe80::/10, ff02::/16 } accept\n"
                                                  "\t\tmeta nfproto ipv6 reject with icmpx admin-prohibited\n";
        // The tunnel's accept has to come before the DNS reject. A query to port 53 leaving by
        // ppp0 is accepted by the first line, and the same query on another interface falls to the
        // second.
        QTest::newRow("IPv6 only, tunnel up: DNS only through it")
            << policy(true, false, true, QStringLiteral("ppp0"))
            << "\t\toifname \"ppp0\" accept\n"
               "\t\tmeta l4proto { tcp, udp } th dport 53 reject with icmpx admin-prohibited\n"
               "\t\tip6 daddr { fe80::/10, ff02::/16 } accept\n"
               "\t\tmeta nfproto ipv6 reject with icmpx admin-prohibited\n";
        QTest::newRow("IPv6 only, local network blocked: no link-local")
            << policy(true, false, false, {}) << "\t\tmeta nfproto ipv6 reject with icmpx admin-prohibited\n";
        QTest::newRow("kill switch, no tunnel: hosts in order, once, and the LAN")
            << policy(false, true, true, {},
                      {QStringLiteral("203.0.113.9"), QStringLiteral("198.51.100.7"), QStringLiteral("203.0.113.9"),
                       QStringLiteral("10.1.2.3")})
            << "\t\tip6 daddr { fe80::/10, ff02::/16 } accept\n"
               "\t\tmeta nfproto ipv6 reject with icmpx admin-prohibited\n"
               "\t\tudp sport 68 udp dport 67 accept\n"
               "\t\tip daddr { 10.1.2.3, 198.51.100.7, 203.0.113.9 } accept\n"
               "\t\tip daddr { 10.0.0.0/8, 169.254.0.0/16, 172.16.0.0/12, 192.168.0.0/16, 224.0.0.0/4, "
               "255.255.255.255 } accept\n"
               "\t\treject with icmpx admin-prohibited\n";
        // With no hosts the address line is left out altogether, not written as an empty set, and
        // without the local network both the IPv6 link-local line and the private IPv4 ranges go.
        QTest::newRow("both, tunnel up, local network blocked, no hosts")
            << policy(true, true, false, QStringLiteral("ppp1"))
            << "\t\toifname \"ppp1\" accept\n"
               "\t\tmeta l4proto { tcp, udp } th dport 53 reject with icmpx admin-prohibited\n"
               "\t\tmeta nfproto ipv6 reject with icmpx admin-prohibited\n"
               "\t\tudp sport 68 udp dport 67 accept\n"
               "\t\treject with icmpx admin-prohibited\n";
    }

    void rulesOfEachPolicy()
    {
        QFETCH(FirewallPolicy, policy);
        QFETCH(QString, rules);
        QString error;
        QCOMPARE(FirewallRules::render(policy, &error), kHead + rules + kTail);
        QVERIFY(error.isEmpty());
    }

    // Facts that would be read as more than a name or an address make no rules at all.
    void factsThatAreNotWhatTheyClaim_data()
    {
        QTest::addColumn<FirewallPolicy>("policy");
        // Put into the rule as it is, the quote would end the interface name early and the rest
        // would be read as rule text.
        QTest::newRow("quote in the interface") << policy(true, false, true, QStringLiteral("ppp0\" accept #"));
        // The name has 16 characters, one more than the 15 that Linux allows for an interface.
        QTest::newRow("interface too long") << policy(true, false, true, QStringLiteral("ppp0123456789012"));
        QTest::newRow("interface ..") << policy(true, false, true, QStringLiteral(".."));
        QTest::newRow("command in a host")
            << policy(false, true, true, {}, {QStringLiteral("192.0.2.1 } accept; flush ruleset; #")});
        QTest::newRow("a network is no host") << policy(false, true, true, {}, {QStringLiteral("192.0.2.0/24")});
        QTest::newRow("a name is no host") << policy(false, true, true, {}, {QStringLiteral("vpn.example")});
        QStringList many;
        for (int i = 0; i <= FirewallRules::maxAllowedHosts; ++i)
            many << QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        QTest::newRow("too many hosts") << policy(false, true, true, {}, many);
    }

    void factsThatAreNotWhatTheyClaim()
    {
        QFETCH(FirewallPolicy, policy);
        QString error;
        QVERIFY(FirewallRules::render(policy, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void removalNeedsNoTable()
    {
        // Naming the table first creates it if it is absent, so the delete on the next line has
        // something to delete even when no rules were ever loaded.
        QCOMPARE(FirewallRules::removal(), QStringLiteral("table inet kelvo\ndelete table inet kelvo\n"));
    }
};

QTEST_GUILESS_MAIN(FirewallRulesTest)
#include "tst_firewallrules.moc"
