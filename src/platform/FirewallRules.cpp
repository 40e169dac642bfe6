#include "platform/FirewallRules.h"

#include "core/Ipv4.h"

#include <QStringList>

#include <algorithm>

namespace FirewallRules {

namespace {

// The LAN as a home or office network has it: the private and link-local IPv4 ranges, multicast
// and the broadcast address.
const char *const kLanIpv4 = "10.0.0.0/8, 169.254.0.0/16, 172.16.0.0/12, 192.168.0.0/16, 224.0.0.0/4, 255.255.255.255";
// IPv6 on the LAN: link-local addresses and link-local multicast (neighbour discovery, router
// solicitation, DHCPv6 all use these).
const char *const kLanIpv6 = "fe80::/10, ff02::/16";
const char *const kRefuse = "reject with icmpx admin-prohibited";

QString tableName()
{
    return QStringLiteral("%1 %2").arg(QLatin1String(family), QLatin1String(table));
}

} // namespace

bool isInterfaceName(const QString &name)
{
    if (name.isEmpty() || name.size() > 15 || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
               c == u'-' || c == u'_';
    });
}

QString removal()
{
    // Declaring the table first makes the delete succeed when there was none.
    return QStringLiteral("table %1\ndelete table %1\n").arg(tableName());
}

QString render(const FirewallPolicy &policy, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    if (!policy.tunnelInterface.isEmpty() && !isInterfaceName(policy.tunnelInterface))
        return fail(QStringLiteral("\"%1\" is no interface name").arg(policy.tunnelInterface));
    if (policy.allowedHosts.size() > maxAllowedHosts)
        return fail(QStringLiteral("%1 hosts are more than the %2 a table takes")
                        .arg(policy.allowedHosts.size())
                        .arg(maxAllowedHosts));
    // In numeric order, each once: the same facts give the same text.
    QList<quint32> hosts;
    for (const QString &host : policy.allowedHosts) {
        const std::optional<quint32> address = Ipv4::parse(host);
        if (!address)
            return fail(QStringLiteral("\"%1\" is no IPv4 address").arg(host));
        hosts << *address;
    }
    std::sort(hosts.begin(), hosts.end());
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());

    QStringList rules;
    rules << QStringLiteral("oifname \"lo\" accept");
    const bool tunnelUp = !policy.tunnelInterface.isEmpty();
    if (tunnelUp)
        rules << QStringLiteral("oifname \"%1\" accept").arg(policy.tunnelInterface);
    // With the tunnel up, name look-ups go through it: the LAN's resolver would see every name.
    if (tunnelUp && policy.blockIpv6)
        rules << QStringLiteral("meta l4proto { tcp, udp } th dport 53 %1").arg(QLatin1String(kRefuse));
    if (policy.blockIpv6 || policy.killSwitch) {
        if (policy.allowLan)
            rules << QStringLiteral("ip6 daddr { %1 } accept").arg(QLatin1String(kLanIpv6));
        rules << QStringLiteral("meta nfproto ipv6 %1").arg(QLatin1String(kRefuse));
    }
    if (policy.killSwitch) {
        // The lease of the LAN's address is kept whatever else is refused.
        rules << QStringLiteral("udp sport 68 udp dport 67 accept");
        if (!hosts.isEmpty()) {
            QStringList dotted;
            for (quint32 h : std::as_const(hosts))
                dotted << Ipv4::format(h);
            rules << QStringLiteral("ip daddr { %1 } accept").arg(dotted.join(QStringLiteral(", ")));
        }
        if (policy.allowLan)
            rules << QStringLiteral("ip daddr { %1 } accept").arg(QLatin1String(kLanIpv4));
        rules << QLatin1String(kRefuse);
    }

    QString text = removal();
    text +=
        QStringLiteral("table %1 {\n\tchain output {\n\t\ttype filter hook output priority filter; policy accept;\n")
            .arg(tableName());
    for (const QString &rule : std::as_const(rules))
        text += QStringLiteral("\t\t%1\n").arg(rule);
    text += QStringLiteral("\t}\n}\n");
    return text;
}

} // namespace FirewallRules
