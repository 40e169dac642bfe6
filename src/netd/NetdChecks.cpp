/*
 * Vets the values of a client's request, from route rows and interface names to dial entries and
 * credentials. The checks keep no state and change nothing; they report one objection, worded for
 * the client, and quote only a shortened piece of what was sent. IPv4 texts go through
 * Ipv4::parse, and names meant for pppd through PppdConfig.
 */
#include "netd/NetdChecks.h"

#include "core/Ipv4.h"
#include "platform/linux/PppdConfig.h"

namespace NetdChecks {

namespace {

bool isUnicast(const QString &address)
{
    const auto value = Ipv4::parse(address);
    if (!value)
        return false;
    const quint32 first = *value >> 24;
    return first != 0 && first != 127 && first < 224;
}

bool plainText(const QString &text, int most)
{
    if (text.size() > most)
        return false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QLatin1Char('"') ||
            c == QLatin1Char('\\'))
            return false;
    }
    return true;
}

} // namespace

QString routeFields(const RouteRow &row)
{
    const auto mask = Ipv4::parse(row.mask);
    // prefixLength is negative for a mask with holes such as 255.0.255.0.
    if (!Ipv4::parse(row.destination) || !mask || Ipv4::prefixLength(*mask) < 0)
        return QStringLiteral("the route's destination and mask must be an IPv4 address and a mask");
    if (!Ipv4::parse(row.nextHop))
        return QStringLiteral("the route's next hop must be an IPv4 address");
    if (!row.source.isEmpty() && !Ipv4::parse(row.source))
        return QStringLiteral("the route's source must be an IPv4 address");
    if (row.interfaceIndex < 0 || row.metric < 0 || row.type < 0 || row.type > 255 || row.protocol < 0 ||
        row.protocol > 255)
        return QStringLiteral("the route's numbers are out of range");
    return {};
}

bool isDefault(const RouteRow &row)
{
    // Compared as text, so only this exact spelling of the zero address and mask counts as the
    // default route.
    return row.destination == QLatin1String("0.0.0.0") && row.mask == QLatin1String("0.0.0.0");
}

bool isHost(const RouteRow &row)
{
    return row.mask == QLatin1String("255.255.255.255") && isUnicast(row.destination);
}

QString adapterName(const QString &name)
{
    bool ok = !name.isEmpty() && name.size() <= 15 && name != QLatin1String(".") && name != QLatin1String("..");
    for (const QChar c : name) {
        // isLetterOrNumber accepts letters of other scripts too, so the bound of 128 is what keeps
        // out a name with accented letters.
        ok = ok && c.unicode() < 128 &&
             (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.'));
    }
    return ok ? QString() : QStringLiteral("\"%1\" is not an interface name").arg(name.left(32));
}

QString nameServers(const QStringList &servers)
{
    if (servers.size() > 8)
        return QStringLiteral("at most 8 name servers");
    for (const QString &s : servers) {
        if (!isUnicast(s))
            return QStringLiteral("the name server \"%1\" is not an IPv4 address").arg(s.left(32));
    }
    return {};
}

QString allowedHosts(const QStringList &hosts, int most)
{
    if (hosts.size() > most)
        return QStringLiteral("at most %1 hosts are let through").arg(most);
    for (const QString &h : hosts) {
        // A unicast address, loopback too: it goes out on lo, which the table always lets through.
        const auto value = Ipv4::parse(h);
        if (!value || (*value >> 24) == 0 || (*value >> 24) >= 224)
            return QStringLiteral("the host \"%1\" is not a single IPv4 address").arg(h.left(32));
    }
    return {};
}

QString entryName(const QString &name)
{
    return PppdConfig::isSafeName(name)
               ? QString()
               : QStringLiteral("the entry name \"%1\" is not a plain name").arg(name.left(40));
}

QString entry(const DialEntry &entry)
{
    if (const QString why = entryName(entry.name); !why.isEmpty())
        return why;
    // 253 is the longest host name DNS allows in dotted form.
    if (entry.server.size() > 253 || !PppdConfig::isSafeServer(entry.server))
        return QStringLiteral("the server \"%1\" is neither an IPv4 address nor a host name")
            .arg(entry.server.left(64));
    if (!plainText(entry.deviceName, 64))
        return QStringLiteral("the device name is not plain text of at most 64 characters");
    return {};
}

QString credentials(const QByteArray &userName, const QByteArray &password)
{
    if (userName.isEmpty() || userName.size() > 256 || !PppdConfig::isUsableUserName(userName))
        return QStringLiteral("the user name cannot be handed to pppd");
    // Sizes are in bytes, not characters: 128 two-byte letters make 256 and are refused. A NUL
    // would end the password early in C code.
    if (password.isEmpty() || password.size() > 255 || password.contains('\0'))
        return QStringLiteral("the password cannot be handed to pppd");
    return {};
}

QString waitTime(qint64 waitMs)
{
    // Both ends are allowed: 0 and 10000 pass, -1 and 10001 do not.
    return waitMs >= 0 && waitMs <= 10000 ? QString() : QStringLiteral("a hang-up waits at most 10 seconds");
}

} // namespace NetdChecks
