#include "settings/DnsChoice.h"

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
