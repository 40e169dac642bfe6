/*
 * Renders a status snapshot as text: five lines are present in every result, the other four only
 * when their value is set.
 */
#include "control/ControlTarget.h"

QString ControlStatus::toText() const
{
    // One arg() call fills all places, so a "%2" inside a value stays literal.
    QString text = QStringLiteral("State: %1\nLine: %2\nIP: %3\nTraffic: %4\nOnline: %5\n")
                       .arg(state, line, currentIp, traffic, onlineTime);
    if (!dns.isEmpty())
        text += QStringLiteral("DNS: %1\n").arg(dns);
    if (!ipv6Protection.isEmpty())
        text += QStringLiteral("IPv6 protection: %1\n").arg(ipv6Protection);
    if (!killSwitch.isEmpty())
        text += QStringLiteral("Kill switch: %1\n").arg(killSwitch);
    if (!lastChange.isEmpty())
        text += QStringLiteral("Last IP change: %1\n").arg(lastChange);
    return text;
}
