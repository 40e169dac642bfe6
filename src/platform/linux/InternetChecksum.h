#pragma once

#include <cstddef>
#include <cstdint>

// The one's-complement sum of RFC 1071 over a buffer, as carried by IPv4 and ICMP headers. The
// result is in network byte order when stored with memcpy (the sum is order-independent).
inline std::uint16_t internetChecksum(const void *data, std::size_t length)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2)
        sum += std::uint32_t(bytes[i]) << 8 | bytes[i + 1];
    if (length % 2)
        sum += std::uint32_t(bytes[length - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    const std::uint16_t folded = std::uint16_t(~sum);
    // Back to the buffer's byte order, so the caller may copy it straight into a header.
    const unsigned char out[2] = {static_cast<unsigned char>(folded >> 8), static_cast<unsigned char>(folded)};
    std::uint16_t stored;
    __builtin_memcpy(&stored, out, 2);
    return stored;
}
