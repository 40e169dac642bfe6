/*
 * Answers ICMP echo requests arriving on a TUN device, each after a configured delay, or drops
 * them when the address is marked lost. setUp must succeed before run, since it opens the device
 * and the signal descriptor that run polls. The loop in run passes packets to handle, which builds
 * the finished reply and queues it with a due time; sendDue then writes whatever is due. The head
 * of the queue also sets the next poll timeout, so a single thread serves all delays.
 */
#include "Responder.h"

#include "platform/linux/InternetChecksum.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The monotonic clock keeps due times right when the wall clock is set.
std::int64_t nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::uint32_t readBe32(const unsigned char *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Runs `ip` with an argument vector, no shell.
bool runIp(const std::vector<std::string> &args, std::string *error)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("ip"));
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp("ip", argv.data());
        // Reached only if execvp fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and 127 makes the parent report failure.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "ip";
        for (const auto &a : args)
            *error += " " + a;
        *error += " failed";
        return false;
    }
    return true;
}

} // namespace

Responder::Responder(ResponderConfig config)
    : m_config(std::move(config))
{
}

// Closing the descriptor also removes the interface, as it was not made persistent.
Responder::~Responder()
{
    if (m_tun >= 0)
        close(m_tun);
    if (m_signals >= 0)
        close(m_signals);
    if (m_log)
        std::fclose(m_log);
}

bool Responder::setUp(std::string *error)
{
    // Non-blocking mode lets run read until the device is empty; a blocking read would stall there
    // and hold up replies that fall due.
    m_tun = open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (m_tun < 0) {
        *error = std::string("/dev/net/tun: ") + std::strerror(errno);
        return false;
    }
    ifreq request{};
    // Without IFF_NO_PI each packet would carry a four-byte prefix, and handle expects the IP
    // header at offset 0.
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, m_config.device.c_str(), IFNAMSIZ - 1);
    if (ioctl(m_tun, TUNSETIFF, &request) < 0) {
        *error = std::string("TUNSETIFF ") + m_config.device + ": " + std::strerror(errno);
        return false;
    }
    const std::string cidr = formatAddress(m_config.local) + "/" + std::to_string(m_config.prefixLength);
    if (!runIp({"addr", "add", cidr, "dev", m_config.device}, error) ||
        !runIp({"link", "set", "dev", m_config.device, "up"}, error))
        return false;

    if (!m_config.logFile.empty()) {
        m_log = std::fopen(m_config.logFile.c_str(), "w");
        if (!m_log) {
            *error = m_config.logFile + ": " + std::strerror(errno);
            return false;
        }
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // The signals must be blocked, or their default action would end the process instead of making
    // the descriptor readable.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    m_signals = signalfd(-1, &signals, SFD_CLOEXEC);
    if (m_signals < 0) {
        *error = std::string("signalfd: ") + std::strerror(errno);
        return false;
    }
    return true;
}

int Responder::run()
{
    pollfd fds[2] = {{m_tun, POLLIN, 0}, {m_signals, POLLIN, 0}};
    unsigned char buffer[65536];
    for (;;) {
        timespec wait{};
        timespec *timeout = nullptr;
        if (!m_queue.empty()) {
            // An overdue reply gives a zero wait rather than a negative one, which ppoll rejects.
            // With 1.5 s left the wait becomes 1 s and 500000000 ns; with an empty queue the null
            // timeout waits for a descriptor.
            const std::int64_t left = std::max<std::int64_t>(0, m_queue.top().dueNs - nowNs());
            wait = {time_t(left / 1000000000), long(left % 1000000000)};
            timeout = &wait;
        }
        if (ppoll(fds, 2, timeout, nullptr) < 0 && errno != EINTR) {
            std::perror("icmp-responder: ppoll");
            return 1;
        }
        // Replies still queued at this point are not sent.
        if (fds[1].revents)
            return 0;
        if (fds[0].revents & POLLIN) {
            for (;;) {
                const ssize_t length = read(m_tun, buffer, sizeof buffer);
                if (length <= 0)
                    break;
                handle(buffer, std::size_t(length));
            }
        }
        sendDue();
    }
}

void Responder::handle(const unsigned char *packet, std::size_t length)
{
    // IPv4, not a fragment, ICMP echo request to an address we answer for.
    if (length < 28 || packet[0] >> 4 != 4)
        return;
    // The low four bits count 32-bit words, so a first byte of 0x45 means 5 * 4 = 20 bytes.
    const std::size_t headerLength = (packet[0] & 0x0f) * 4u;
    const std::size_t totalLength = std::size_t(packet[2]) << 8 | packet[3];
    // The mask keeps the more-fragments bit and the upper offset bits but ignores don't-fragment,
    // which pingers often set.
    const bool fragment = (packet[6] & 0x3f) != 0 || packet[7] != 0;
    // These bounds guarantee that the eight ICMP header bytes and everything up to totalLength lie
    // inside the buffer.
    if (headerLength < 20 || totalLength > length || headerLength + 8 > totalLength || fragment || packet[9] != 1)
        return;
    const unsigned char *icmp = packet + headerLength;
    const std::uint32_t destination = readBe32(packet + 16);
    if (icmp[0] != 8 || icmp[1] != 0 || !m_config.contains(destination) || destination == m_config.local)
        return;

    // Loss wins over a delay set for the same address.
    const bool lost = m_config.lost.count(destination) != 0;
    const auto delay = m_config.delayMs.find(destination);
    const int delayMs = delay != m_config.delayMs.end() ? delay->second : m_config.defaultDelayMs;
    if (m_log) {
        std::fprintf(m_log, "request dst=%s ttl=%d data=%zu id=%d seq=%d %s\n", formatAddress(destination).c_str(),
                     packet[8], totalLength - headerLength - 8, icmp[4] << 8 | icmp[5], icmp[6] << 8 | icmp[7],
                     lost ? "dropped" : "answered");
        std::fflush(m_log);
    }
    if (lost)
        return;

    Pending reply;
    // Identifier, sequence number and data are copied unchanged so that the sender can match the
    // reply; bytes beyond totalLength are left out.
    reply.packet.assign(packet, packet + totalLength);
    unsigned char *ip = reply.packet.data();
    unsigned char addresses[8];
    std::memcpy(addresses, ip + 12, 8);
    std::memcpy(ip + 12, addresses + 4, 4);
    std::memcpy(ip + 16, addresses, 4);
    ip[8] = 64;
    // The checksum field counts as zero while the sum over the header is taken.
    ip[10] = ip[11] = 0;
    const std::uint16_t ipSum = internetChecksum(ip, headerLength);
    std::memcpy(ip + 10, &ipSum, 2);
    unsigned char *echo = ip + headerLength;
    echo[0] = 0;
    echo[2] = echo[3] = 0;
    // The type changed from 8 to 0, so the sum is taken again, over the ICMP header and data.
    const std::uint16_t icmpSum = internetChecksum(echo, totalLength - headerLength);
    std::memcpy(echo + 2, &icmpSum, 2);

    reply.arrivedNs = nowNs();
    reply.dueNs = reply.arrivedNs + std::int64_t(delayMs) * 1000000;
    // Breaks ties, so replies with equal due times leave in the order their requests were read.
    reply.order = m_order++;
    m_queue.push(std::move(reply));
}

void Responder::sendDue()
{
    // Taken once, so replies falling due during the loop wait for the next round and run gets to
    // read new requests and signals in between.
    const std::int64_t now = nowNs();
    while (!m_queue.empty() && m_queue.top().dueNs <= now) {
        // A reference into the queue, valid only until pop, so the logging below has to come
        // first.
        const Pending &reply = m_queue.top();
        const auto &packet = reply.packet;
        const std::int64_t sentNs = nowNs();
        if (write(m_tun, packet.data(), packet.size()) < 0)
            std::perror("icmp-responder: write");
        if (m_log) {
            // How long the request was really held, for judging a pinger's measurement apart
            // from our own lateness.
            const unsigned char *echo = packet.data() + (packet[0] & 0x0f) * 4;
            // Offset 12 is the reply's source, the address that was pinged, so dst matches the
            // request's log line.
            std::fprintf(m_log, "reply dst=%s id=%d seq=%d held=%.3f\n", formatAddress(readBe32(packet.data() + 12)).c_str(),
                         echo[4] << 8 | echo[5], echo[6] << 8 | echo[7], double(sentNs - reply.arrivedNs) / 1e6);
            std::fflush(m_log);
        }
        m_queue.pop();
    }
}
