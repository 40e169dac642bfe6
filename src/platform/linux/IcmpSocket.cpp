#include "platform/linux/IcmpSocket.h"

#include "platform/linux/InternetChecksum.h"

#include <cerrno>
#include <cstring>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr int kIcmpHeader = 8;

QString errnoText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

std::uint16_t readBe16(const unsigned char *p)
{
    return std::uint16_t(p[0] << 8 | p[1]);
}

} // namespace

IcmpSocket::~IcmpSocket()
{
    close();
}

void IcmpSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_kind = Kind::None;
}

bool IcmpSocket::open(Kind kind, std::uint16_t identifier, QString *why)
{
    close();
    if (kind == Kind::None) {
        *why = QStringLiteral("no ICMP socket allowed");
        return false;
    }
    const int type = kind == Kind::Raw ? SOCK_RAW : SOCK_DGRAM;
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        *why = errnoText(kind == Kind::Raw ? "raw ICMP socket (needs root or CAP_NET_RAW)"
                                           : "datagram ICMP socket (see net.ipv4.ping_group_range)");
        return false;
    }
    const auto fail = [&](const char *what) {
        *why = errnoText(what);
        ::close(fd);
        return false;
    };
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0)
        return fail("SO_TIMESTAMPNS");
    // Bursts of replies from many lines at once should not be dropped.
    const int bufferSize = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);

    if (kind == Kind::Raw) {
        // A raw socket sees every ICMP message of the host: keep only echo replies.
        icmp_filter filter{};
        filter.data = ~(1U << ICMP_ECHOREPLY);
        if (setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0)
            return fail("ICMP_FILTER");
        m_identifier = identifier;
    } else {
        // The kernel picks a free identifier and delivers to us only the replies carrying it.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
            return fail("bind of the ICMP socket");
        socklen_t length = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0)
            return fail("getsockname of the ICMP socket");
        m_identifier = ntohs(local.sin_port);
    }
    m_fd = fd;
    m_kind = kind;
    return true;
}

int IcmpSocket::sendEcho(std::uint32_t destination, std::uint16_t sequence, int dataSize, int ttl, timespec *sentAt)
{
    std::vector<unsigned char> packet(kIcmpHeader + dataSize);
    packet[0] = ICMP_ECHO;
    packet[1] = 0;
    packet[4] = m_identifier >> 8;
    packet[5] = m_identifier & 0xff;
    packet[6] = sequence >> 8;
    packet[7] = sequence & 0xff;
    for (int i = 0; i < dataSize; ++i)
        packet[kIcmpHeader + i] = static_cast<unsigned char>(0x20 + i % 0x40);
    const std::uint16_t sum = internetChecksum(packet.data(), packet.size());
    std::memcpy(&packet[2], &sum, 2);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    iovec iov{packet.data(), packet.size()};

    // The TTL travels with this one packet, so callers with different TTLs may share the socket.
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr *cmsg = CMSG_FIRSTHDR(&message);
    cmsg->cmsg_level = IPPROTO_IP;
    cmsg->cmsg_type = IP_TTL;
    cmsg->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(cmsg), &ttl, sizeof ttl);

    clock_gettime(CLOCK_REALTIME, sentAt);
    if (sendmsg(m_fd, &message, MSG_NOSIGNAL) < 0)
        return errno;
    return 0;
}

bool IcmpSocket::receive(Reply *reply, bool *empty)
{
    *empty = false;
    sockaddr_in from{};
    iovec iov{m_buffer, sizeof m_buffer};
    alignas(cmsghdr) unsigned char control[256];
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = recvmsg(m_fd, &message, MSG_DONTWAIT);
    if (length < 0) {
        // A pending socket error (an ICMP error queued on a datagram socket) is reported once;
        // either way there is nothing more to read now.
        *empty = true;
        return false;
    }

    const unsigned char *icmp = m_buffer;
    std::size_t icmpLength = std::size_t(length);
    if (m_kind == Kind::Raw) {
        // A raw socket hands over the IP header too.
        if (icmpLength < 20)
            return false;
        const std::size_t headerLength = (m_buffer[0] & 0x0f) * 4u;
        if ((m_buffer[0] >> 4) != 4 || headerLength < 20 || headerLength + kIcmpHeader > icmpLength)
            return false;
        icmp += headerLength;
        icmpLength -= headerLength;
        // The kernel does not check ICMP sums for raw sockets; a damaged reply is no reply.
        if (internetChecksum(icmp, icmpLength) != 0)
            return false;
    }
    if (icmpLength < std::size_t(kIcmpHeader) || icmp[0] != ICMP_ECHOREPLY || icmp[1] != 0)
        return false;

    reply->source = from.sin_addr.s_addr;
    reply->identifier = readBe16(icmp + 4);
    reply->sequence = readBe16(icmp + 6);
    if (m_kind == Kind::Raw && reply->identifier != m_identifier)
        return false;

    reply->receivedAt = {};
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
            std::memcpy(&reply->receivedAt, CMSG_DATA(c), sizeof(timespec));
    }
    if (reply->receivedAt.tv_sec == 0 && reply->receivedAt.tv_nsec == 0)
        clock_gettime(CLOCK_REALTIME, &reply->receivedAt);
    return true;
}
