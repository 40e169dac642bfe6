/*
 * Decides which name servers apply once a tunnel is up, and puts that decision into words. A
 * preset list wins over the tunnel's servers, and with neither the result is NotProtected with no
 * servers. The functions keep no state, so the same input gives the same answer.
 */
#include "netconfig/DnsInForce.h"

#include "core/Helpers.h"
#include "core/Ipv4.h"
#include "core/TextChoice.h"

QStringList DnsInForce::serversOf(const QString &list)
{
    QStringList servers;
    for (const QString &part : list.split(QLatin1Char(','))) {
        const QString s = removespaces(part);
        if (!s.isEmpty())
            servers << s;
    }
    return servers;
}

DnsInForce DnsInForce::choose(const QString &presetdns, const QStringList &tunnelServers)
{
    const QStringList preset = serversOf(presetdns);
    if (!preset.isEmpty())
        return {DnsProtection::Preset, preset};
    QStringList handedOut;
    for (const QString &s : tunnelServers) {
        if (Ipv4::parse(s) && s != QLatin1String("0.0.0.0") && !handedOut.contains(s))
            handedOut << s;
    }
    if (!handedOut.isEmpty())
        return {DnsProtection::Tunnel, handedOut};
    return {DnsProtection::NotProtected, {}};
}

QString dnsWarningText(int langmode, DnsProtection protection)
{
    if (protection != DnsProtection::NotProtected)
        return {};
    return textFor(langmode, QStringLiteral("DNS is not protected"), QStringLiteral("DNS 未受保护"));
}

QString dnsProtectionName(DnsProtection protection)
{
    switch (protection) {
    case DnsProtection::Off:
        return QStringLiteral("off");
    case DnsProtection::Preset:
        return QStringLiteral("preset");
    case DnsProtection::Tunnel:
        return QStringLiteral("tunnel");
    case DnsProtection::NotProtected:
        return QStringLiteral("not protected");
    }
    return {};
}
