#pragma once

#include <QString>

#include <cstdint>
#include <ctime>
#include <mutex>

// One IPv4 ICMP socket for echo requests: a raw socket (root or CAP_NET_RAW) filtered to echo
// replies, or a datagram ICMP socket where net.ipv4.ping_group_range admits our group. Replies
// carry the kernel's receive time (SO_TIMESTAMPNS, CLOCK_REALTIME); where the kernel offers it,
// each send is stamped too when the request leaves the device (SO_TIMESTAMPING), reported on
// the error queue under the send's number.
class IcmpSocket
{
public:
    enum class Kind { None, Raw, Datagram };

    struct Reply {
        std::uint32_t source = 0; // network byte order
        std::uint16_t identifier = 0;
        std::uint16_t sequence = 0;
        timespec receivedAt{}; // CLOCK_REALTIME
    };

    struct Sent {
        timespec before{}; // CLOCK_REALTIME just before the send
        timespec after{};  // and just after it returned
        bool numbered = false;
        std::uint32_t number = 0; // the send's number, under which its kernel stamp comes
    };

    IcmpSocket() = default;
    ~IcmpSocket();
    IcmpSocket(const IcmpSocket &) = delete;
    IcmpSocket &operator=(const IcmpSocket &) = delete;

    // Opens a socket of the kind; false with the reason otherwise. identifier is used by a raw
    // socket; a datagram socket gets its identifier from the kernel.
    bool open(Kind kind, std::uint16_t identifier, QString *why);
    void close();

    Kind kind() const { return m_kind; }
    int fd() const { return m_fd; }
    // The identifier our echo requests carry and our replies must carry.
    std::uint16_t identifier() const { return m_identifier; }

    // Sends one echo request with dataSize bytes of data and the given TTL. Thread-safe. 0 on
    // success, else the errno of the send.
    int sendEcho(std::uint32_t destination, std::uint16_t sequence, int dataSize, int ttl, Sent *sent);

    // Reads one kernel send stamp without blocking; false when none is waiting.
    bool receiveSendStamp(std::uint32_t *number, timespec *sentAt);

    // Reads one waiting packet without blocking. True when it was an echo reply for us; false for
    // anything else, and with *empty set when nothing was waiting.
    bool receive(Reply *reply, bool *empty);

private:
    int m_fd = -1;
    Kind m_kind = Kind::None;
    std::uint16_t m_identifier = 0;
    bool m_stampsSends = false;
    std::mutex m_sendMutex; // sends one at a time, so their numbers are known
    std::uint32_t m_sends = 0;
    unsigned char m_buffer[65536 + 64];
};
