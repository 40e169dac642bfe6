#include "platform/linux/IcmpSocket.h"

#include "platform/linux/InternetChecksum.h"

#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <linux/net_tstamp.h>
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
    // The kernel's own send stamp, taken as the request leaves the device, spares the round trip
    // the time a busy caller thread may lose between reading the clock and sending. Optional.
    const int stamping = SOF_TIMESTAMPING_TX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_ID |
                         SOF_TIMESTAMPING_OPT_TSONLY;
    m_stampsSends = setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPING, &stamping, sizeof stamping) == 0;
    m_sends = 0;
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

int IcmpSocket::sendEcho(std::uint32_t destination, std::uint16_t sequence, int dataSize, int ttl, Sent *sent)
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

    std::lock_guard lock(m_sendMutex);
    clock_gettime(CLOCK_REALTIME, &sent->before);
    const ssize_t rc = sendmsg(m_fd, &message, MSG_NOSIGNAL);
    const int error = rc < 0 ? errno : 0;
    clock_gettime(CLOCK_REALTIME, &sent->after);
    // The kernel numbers only the sends it accepted.
    sent->numbered = m_stampsSends && error == 0;
    sent->number = m_sends;
    if (error == 0)
        ++m_sends;
    return error;
}

bool IcmpSocket::receiveSendStamp(std::uint32_t *number, timespec *sentAt)
{
    if (!m_stampsSends)
        return false;
    // Anything else on the error queue (an ICMP error for a datagram socket) is read and dropped.
    for (;;) {
        char data[64];
        iovec iov{data, sizeof data};
        alignas(cmsghdr) unsigned char control[256];
        msghdr message{};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (recvmsg(m_fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
            return false;
        bool haveNumber = false;
        bool haveStamp = false;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPING) {
                scm_timestamping stamps{};
                std::memcpy(&stamps, CMSG_DATA(c), sizeof stamps);
                *sentAt = stamps.ts[0];
                haveStamp = sentAt->tv_sec != 0 || sentAt->tv_nsec != 0;
            } else if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) {
                sock_extended_err error{};
                std::memcpy(&error, CMSG_DATA(c), sizeof error);
                if (error.ee_errno == ENOMSG && error.ee_origin == SO_EE_ORIGIN_TIMESTAMPING &&
                    error.ee_info == SCM_TSTAMP_SND) {
                    *number = error.ee_data;
                    haveNumber = true;
                }
            }
        }
        if (haveNumber && haveStamp)
            return true;
    }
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
