#pragma once

#include <QString>

#include <optional>

// Dotted IPv4 text and its number (host byte order): the one reader of IPv4 literals, shared by
// the resolver, the route and DNS code and the dialer.
namespace Ipv4 {

// Exactly four decimal parts 0..255 without leading zeros; anything else is no address. (A C
// resolver would read "010.0.0.1" as 8.0.0.1: such a text is no literal here.)
std::optional<quint32> parse(const QString &dotted);
QString format(quint32 address);
// Prefix length of a contiguous mask; -1 for a mask with holes.
int prefixLength(quint32 mask);
quint32 maskOfPrefix(int prefixLength);

// A text that a C resolver takes for a number although parse() does not: one to four parts, each
// decimal, octal (leading 0) or hexadecimal (0x), like "010.0.0.1", "0x7f.1" or "2130706433".
bool isOtherNumericForm(const QString &text);

// A single unicast host that can be a peer: not in 0.0.0.0/8, not loopback (127.0.0.0/8), not
// multicast, reserved or broadcast (224.0.0.0 and above).
bool isUnicastHost(quint32 address);
bool isLoopback(quint32 address);

} // namespace Ipv4
