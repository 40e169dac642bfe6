#include "platform/linux/LinuxPinger.h"

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPinger, "kelvo.platform.pinger", QtWarningMsg)

namespace {

constexpr int kMaxDataSize = 65535 - 20 - 8;

std::uint16_t nextRawIdentifier()
{
    // Raw sockets of other pingers on the host see our replies too; a per-process, per-instance
    // identifier keeps them apart.
    static std::atomic<unsigned> instances{0};
    return std::uint16_t((unsigned(getpid()) * 2654435761u + instances++ * 40503u) >> 8);
}

double millisecondsBetween(const timespec &from, const timespec &to)
{
    return double(to.tv_sec - from.tv_sec) * 1e3 + double(to.tv_nsec - from.tv_nsec) / 1e6;
}

QString dotted(std::uint32_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return QString::fromLatin1(text);
}

// A dotted IPv4 address as it stands, otherwise the first IPv4 address of the name.
bool resolve(const QString &host, std::uint32_t *address)
{
    const QByteArray name = host.trimmed().toUtf8();
    if (name.isEmpty())
        return false;
    in_addr parsed{};
    if (inet_pton(AF_INET, name.constData(), &parsed) == 1) {
        *address = parsed.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
    addrinfo *found = nullptr;
    const int rc = getaddrinfo(name.constData(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        qCDebug(lcPinger) << "cannot resolve" << host << gai_strerror(rc);
        return false;
    }
    *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

} // namespace

LinuxPinger::LinuxPinger(SocketChoice choice)
    : m_choice(choice)
    , m_rawIdentifier(nextRawIdentifier())
{
}

LinuxPinger::~LinuxPinger()
{
    if (m_receiver.joinable()) {
        const std::uint64_t one = 1;
        if (write(m_stopFd, &one, sizeof one) < 0)
            qCDebug(lcPinger) << "cannot wake the receive thread" << std::strerror(errno);
        m_receiver.join();
    }
    if (m_stopFd >= 0)
        close(m_stopFd);
}

IcmpSocket::Kind LinuxPinger::socketKind()
{
    QString why;
    ensureOpen(&why);
    std::lock_guard lock(m_openMutex);
    return m_socket.kind();
}

bool LinuxPinger::ensureOpen(QString *why)
{
    std::lock_guard lock(m_openMutex);
    if (m_socket.kind() != IcmpSocket::Kind::None)
        return true;

    QString rawWhy;
    QString datagramWhy;
    const bool opened =
        (m_choice != SocketChoice::DatagramOnly && m_choice != SocketChoice::None &&
         m_socket.open(IcmpSocket::Kind::Raw, m_rawIdentifier, &rawWhy)) ||
        (m_choice != SocketChoice::RawOnly && m_choice != SocketChoice::None &&
         m_socket.open(IcmpSocket::Kind::Datagram, 0, &datagramWhy));
    if (!opened) {
        *why = m_choice == SocketChoice::None ? QStringLiteral("no ICMP socket allowed")
                                              : QStringList{rawWhy, datagramWhy}.join(QStringLiteral("; "));
        qCDebug(lcPinger) << "no ICMP socket:" << *why;
        return false;
    }
    if (m_stopFd < 0)
        m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0) {
        *why = QStringLiteral("eventfd: ") + QString::fromLocal8Bit(std::strerror(errno));
        m_socket.close();
        return false;
    }
    qCDebug(lcPinger) << "ICMP socket open, kind" << int(m_socket.kind()) << "identifier" << m_socket.identifier();
    m_receiver = std::thread([this] { receiveLoop(); });
    return true;
}

PingResult LinuxPinger::ping(const PingRequest &request)
{
    PingResult result;
    if (request.dataSize < 0 || request.dataSize > kMaxDataSize || request.ttl < 1 || request.ttl > 255 ||
        request.timeoutMs < 0) {
        result.error = QStringLiteral("request out of range");
        return result;
    }
    if (!ensureOpen(&result.error))
        return result;

    std::uint32_t destination = 0;
    if (!resolve(request.host, &destination)) {
        result.status = PingResult::Status::Unresolved;
        return result;
    }
    result.address = dotted(destination);

    Waiter waiter;
    waiter.destination = destination;
    const std::uint16_t sequence = registerWaiter(&waiter);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeoutMs);
    IcmpSocket::Sent sent;
    const int sendError = m_socket.sendEcho(destination, sequence, request.dataSize, request.ttl, &sent);

    std::unique_lock lock(m_mutex);
    if (sendError == 0)
        waiter.wake.wait_until(lock, deadline, [&] { return waiter.answered; });
    m_waiters.erase(sequence);
    const timespec sentAt = sendTime(sent);

    if (waiter.answered) {
        result.status = PingResult::Status::Reply;
        // The kernel stamps the reply on arrival; a clock step backwards must not give a
        // negative time.
        result.roundTripMs = std::max(0.0, millisecondsBetween(sentAt, waiter.receivedAt));
    } else {
        result.status = PingResult::Status::TimedOut;
        if (sendError != 0) {
            result.error = QString::fromLocal8Bit(std::strerror(sendError));
            qCDebug(lcPinger) << "send to" << result.address << "failed:" << result.error;
        }
    }
    return result;
}

timespec LinuxPinger::sendTime(const IcmpSocket::Sent &sent)
{
    if (!sent.numbered)
        return sent.before;
    const auto it = m_sendStamps.find(sent.number);
    if (it == m_sendStamps.end()) {
        qCDebug(lcPinger) << "no kernel stamp for send" << sent.number;
        return sent.before;
    }
    const timespec stamp = it->second;
    m_sendStamps.erase(it);
    // The stamp must belong to this send: it is taken while the send runs (or within a moment
    // when the device queue held the packet back). Anything else falls back to our own clock.
    const double sinceBefore = millisecondsBetween(sent.before, stamp);
    const double sinceAfter = millisecondsBetween(sent.after, stamp);
    if (sinceBefore >= 0 && sinceAfter <= 1)
        return stamp;
    qCDebug(lcPinger) << "kernel stamp of send" << sent.number << "outside the send, by" << sinceBefore << sinceAfter;
    return sent.before;
}

void LinuxPinger::drainSendStamps()
{
    std::uint32_t number = 0;
    timespec stamp{};
    while (m_socket.receiveSendStamp(&number, &stamp)) {
        std::lock_guard lock(m_mutex);
        m_sendStamps[number] = stamp;
        // Stamps nobody collected (a caller that gave up first) must not pile up.
        while (m_sendStamps.size() > 4096)
            m_sendStamps.erase(m_sendStamps.begin());
    }
}

std::uint16_t LinuxPinger::registerWaiter(Waiter *waiter)
{
    std::lock_guard lock(m_mutex);
    // At most a few dozen requests are in flight, so a free sequence number is always near.
    while (m_waiters.count(m_nextSequence))
        ++m_nextSequence;
    const std::uint16_t sequence = m_nextSequence++;
    m_waiters.emplace(sequence, waiter);
    return sequence;
}

void LinuxPinger::deliver(const IcmpSocket::Reply &reply)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_waiters.find(reply.sequence);
    // The source must be the address pinged: a late reply from an earlier user of this sequence
    // number is not this caller's.
    if (it == m_waiters.end() || it->second->answered || it->second->destination != reply.source)
        return;
    it->second->answered = true;
    it->second->receivedAt = reply.receivedAt;
    it->second->wake.notify_one();
}

void LinuxPinger::receiveLoop()
{
    pollfd fds[2] = {{m_socket.fd(), POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(lcPinger) << "poll on the ICMP socket failed:" << std::strerror(errno);
            return;
        }
        if (fds[1].revents)
            return;
        // A request's send stamp is queued before its reply can exist: collect stamps first, so
        // the woken caller finds its own.
        drainSendStamps();
        IcmpSocket::Reply reply;
        bool empty = false;
        while (!empty) {
            if (m_socket.receive(&reply, &empty)) {
                drainSendStamps();
                deliver(reply);
            }
        }
    }
}
