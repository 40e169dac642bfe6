/*
 * Translates a DNS option into the forms other code uses (a radio button, a position, a short
 * name, a server list) and finds the option again from a position or name. Both lookups back run
 * over allDnsOptions, so its order fixes the stored index and its contents bound what can be
 * found. No state is kept, and an unknown position or name comes back as an empty optional.
 */
#include "settings/DnsChoice.h"

#include "core/Helpers.h"
#include "core/Ipv4.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

QString dnsOptionControl(DnsOption option)
{
    switch (option) {
    case DnsOption::keepCurrent:
        return QStringLiteral("sRadioButton1");
    case DnsOption::restoreLocal:
        return QStringLiteral("sRadioButton2");
    case DnsOption::dnsPod:
        return QStringLiteral("sRadioButton3");
    case DnsOption::ali:
        return QStringLiteral("sRadioButton7");
    case DnsOption::openDns:
        return QStringLiteral("sRadioButton4");
    case DnsOption::security:
        return QStringLiteral("sRadioButton5");
    case DnsOption::custom:
        return QStringLiteral("sRadioButton6");
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return {};
}

QString dnsOptionServers(DnsOption option)
{
    switch (option) {
    case DnsOption::dnsPod:
        // The two servers its caption names.
        return QStringLiteral("119.29.29.29,182.254.116.116");
    case DnsOption::ali:
        return QStringLiteral("223.5.5.5,223.6.6.6");
    case DnsOption::openDns:
        return QStringLiteral("208.67.222.222,208.67.220.220");
    case DnsOption::security:
        return QStringLiteral("114.114.114.119,114.114.115.119");
    default:
        return {};
    }
}

int dnsOptionIndex(DnsOption option)
{
    // The distance from the start of the array is the index: ali gives 3. Reordering the array
    // would change the meaning of indexes already stored.
    return int(std::find(std::begin(allDnsOptions), std::end(allDnsOptions), option) - std::begin(allDnsOptions));
}

std::optional<DnsOption> dnsOptionAt(const QString &index)
{
    bool number = false;
    const int i = index.toInt(&number);
    // A failed toInt() returns 0, which would pass for keepCurrent, so the flag is checked first.
    // "6" gives custom; "7", "-1" and "abc" give nothing.
    if (!number || i < 0 || i >= int(std::size(allDnsOptions)))
        return std::nullopt;
    return allDnsOptions[i];
}

QString dnsOptionName(DnsOption option)
{
    switch (option) {
    case DnsOption::keepCurrent:
        return QStringLiteral("keep");
    case DnsOption::restoreLocal:
        return QStringLiteral("restore");
    case DnsOption::dnsPod:
        return QStringLiteral("dnspod");
    case DnsOption::ali:
        return QStringLiteral("ali");
    case DnsOption::openDns:
        return QStringLiteral("opendns");
    case DnsOption::security:
        return QStringLiteral("security");
    case DnsOption::custom:
        return QStringLiteral("custom");
    }
    return {};
}

std::optional<DnsOption> dnsOptionNamed(const QString &name)
{
    // Searching through dnsOptionName keeps both directions in step. The match is exact, so "Ali"
    // finds nothing.
    for (DnsOption option : allDnsOptions) {
        if (dnsOptionName(option) == name)
            return option;
    }
    return std::nullopt;
}

bool isDnsServerList(const QString &text)
{
    int servers = 0;
    // Splitting "," yields two empty pieces, both skipped, so the count stays 0 and the text is
    // refused. One piece that does not parse refuses the whole list.
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString server = removespaces(part);
        if (server.isEmpty())
            continue;
        if (!Ipv4::parse(server))
            return false;
        ++servers;
    }
    return servers > 0;
}
