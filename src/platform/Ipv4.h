#pragma once

#include <QString>

#include <optional>

// Dotted IPv4 text and its number (host byte order), shared by the route backends.
namespace Ipv4 {

// Exactly four decimal parts 0..255; anything else is no address.
std::optional<quint32> parse(const QString &dotted);
QString format(quint32 address);
// Prefix length of a contiguous mask; -1 for a mask with holes.
int prefixLength(quint32 mask);
quint32 maskOfPrefix(int prefixLength);

} // namespace Ipv4
