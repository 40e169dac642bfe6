// Accuracy of our round-trip times against fping, on an ICMP responder whose delays are known:
// 50 addresses answered after 1 to 300 ms, five echo requests each. Each time is judged against
// the configured delay, and against the round trip as the responder's device saw it (a packet
// capture stamps the request leaving and the reply arriving), so the responder's own lateness on
// a busy machine is no pinger's error. Needs root (a private network namespace and a TUN device);
// prints why and exits 0 otherwise.

#include "platform/linux/LinuxPinger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <linux/if_packet.h>
#include <map>
#include <mutex>
#include <net/ethernet.h>
#include <net/if.h>
#include <sched.h>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Sizes every per-address table and bounds indexOf. It has to be at least 2, because delayOf
// divides by kAddresses - 1.
constexpr int kAddresses = 50;
constexpr int kCount = 5;
constexpr int kSpacingMs = 10; // fping's default interval between requests

// Maps index 0..49 to 10.77.0.10..10.77.0.59. indexOf undoes this, so the prefix and the offset of
// 10 must be changed in both.
QString address(int i)
{
    return QStringLiteral("10.77.0.%1").arg(10 + i);
}

// Spreads the delays evenly from 1 ms to 300 ms. Multiplying before the integer division keeps the
// steps: i = 1 gives 1 + 299 / 49 = 7, and i = 49 gives exactly 300.
int delayOf(int i)
{
    return 1 + i * 299 / (kAddresses - 1);
}

// Round trips per address, in the order sent.
using Times = std::vector<std::vector<double>>;

// Gathers errors in milliseconds. Errors of +2 and -1 give a mean of 1.5, a bias of 0.5 and a
// worst of 2. With no errors the mean and bias are NAN, not a perfect 0. A NAN passed to add would
// spoil the sums, so report filters those out first.
struct Errors {
    double absoluteSum = 0;
    double signedSum = 0;
    double worst = 0;
    int count = 0;

    void add(double error)
    {
        absoluteSum += std::fabs(error);
        signedSum += error;
        worst = std::max(worst, std::fabs(error));
        ++count;
    }
    double mean() const { return count ? absoluteSum / count : NAN; }
    double bias() const { return count ? signedSum / count : NAN; }
};

Times measureOurs()
{
    LinuxPinger pinger;
    Times times(kAddresses);
    for (int round = 0; round < kCount; ++round) {
        // One caller per address, started 10 ms apart like fping's requests, so both meet the
        // same load; all are in flight together, as in the speed test's pool.
        std::vector<std::thread> threads;
        // Sized before any thread starts and not resized afterwards. Each thread writes only its
        // own element, so no lock is needed.
        std::vector<PingResult> results(kAddresses);
        for (int i = 0; i < kAddresses; ++i) {
            // i is captured by value because the loop changes it while the threads run. The 56
            // data bytes and the 4000 ms match the -b and -t given to fping.
            threads.emplace_back([&, i] { results[i] = pinger.ping({address(i), 56, 64, 4000}); });
            std::this_thread::sleep_for(std::chrono::milliseconds(kSpacingMs));
        }
        // The results may be read only after all threads are joined. Finishing a round before the
        // next begins also keeps each address's times in the order sent.
        for (auto &thread : threads)
            thread.join();
        // A lost request is stored as NAN instead of being skipped, so that the k-th time still
        // belongs to the k-th request.
        for (int i = 0; i < kAddresses; ++i)
            times[i].push_back(results[i].status == PingResult::Status::Reply ? results[i].roundTripMs : NAN);
    }
    return times;
}

int indexOf(const QString &dotted)
{
    const int i = dotted.section(QLatin1Char('.'), 3).toInt() - 10;
    return dotted.startsWith(QLatin1String("10.77.0.")) && i >= 0 && i < kAddresses ? i : -1;
}

// fping -C prints "ADDRESS : t1 t2 … " on stderr, "-" for a lost request.
bool measureFping(Times *times, QString *why)
{
    const QString fping = QStandardPaths::findExecutable(QStringLiteral("fping"));
    if (fping.isEmpty()) {
        *why = QStringLiteral("fping is not installed (./run bench installs it)");
        return false;
    }
    QStringList args{QStringLiteral("-C"), QString::number(kCount), QStringLiteral("-q"), QStringLiteral("-b"),
                     QStringLiteral("56"), QStringLiteral("-t"), QStringLiteral("4000")};
    for (int i = 0; i < kAddresses; ++i)
        args << address(i);
    QProcess process;
    process.start(fping, args);
    // The exit code is not looked at, because fping also reports unreachable hosts through it;
    // lost requests show up as "-" in the output.
    if (!process.waitForFinished(120000)) {
        *why = QStringLiteral("fping did not finish");
        return false;
    }
    times->assign(kAddresses, {});
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        // Lines of any other shape get -1, and the loop below then does nothing for them.
        const int i = fields.size() > 2 && fields.at(1) == QLatin1String(":") ? indexOf(fields.at(0)) : -1;
        for (qsizetype k = 2; i >= 0 && k < fields.size(); ++k) {
            bool ok = false;
            const double rtt = fields.at(k).toDouble(&ok);
            (*times)[i].push_back(ok ? rtt : NAN);
        }
    }
    return true;
}

// Stamps every echo request leaving the responder's device and every reply arriving on it; the
// difference is the round trip on the wire, per address in the order sent.
class WireCapture
{
public:
    bool start(const char *device, QString *why)
    {
        // SOCK_DGRAM removes the link-level header, so each packet starts at its IP header.
        // ETH_P_ALL is needed because a packet socket bound to a single protocol is not shown
        // outgoing packets.
        m_fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
        sockaddr_ll link{};
        link.sll_family = AF_PACKET;
        link.sll_protocol = htons(ETH_P_ALL);
        // The lookup needs an existing device, so the responder must be up before start is called.
        link.sll_ifindex = int(if_nametoindex(device));
        const int on = 1;
        // A receive timeout of 100 ms. Without it the thread could block in recvmsg for good and
        // never notice m_stop.
        const timeval tick{0, 100000};
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr *>(&link), sizeof link) != 0 ||
            setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
            setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick) != 0) {
            *why = QStringLiteral("cannot capture on the responder's device");
            return false;
        }
        // Started only once the socket is fully set up. m_fd does not change while the thread
        // runs, so run reads it without the lock.
        m_thread = std::thread([this] { run(); });
        return true;
    }

    ~WireCapture()
    {
        // The thread is stopped and joined before the socket is closed, since it may still be
        // waiting in recvmsg on that descriptor.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
    }

    // Round trips of the requests sent since the last call, per address in order.
    Times take()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let the last replies in
        std::lock_guard lock(m_mutex);
        Times wire(kAddresses);
        for (const Request &request : m_requests) {
            const auto reply = m_replies.find(request.key);
            // A request without a captured reply becomes NAN and keeps its place in the order.
            wire[request.address].push_back(reply == m_replies.end() ? NAN : (reply->second - request.sentNs) / 1e6);
        }
        // Both are emptied so that the next pinger starts afresh; an old reply could otherwise
        // match a new request that happens to use the same key.
        m_requests.clear();
        m_replies.clear();
        return wire;
    }

private:
    struct Request {
        int address;
        quint64 key;
        double sentNs;
    };

    void run()
    {
        unsigned char packet[2048];
        alignas(cmsghdr) unsigned char control[256];
        while (!m_stop) {
            sockaddr_ll from{};
            iovec iov{packet, sizeof packet};
            msghdr message{};
            message.msg_name = &from;
            message.msg_namelen = sizeof from;
            message.msg_iov = &iov;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t length = recvmsg(m_fd, &message, 0);
            // 28 bytes are the shortest IPv4 header (20) plus the ICMP header (8). A timeout
            // returns -1 and also ends up here, so the loop comes round to check m_stop.
            if (length < 28 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_ICMP)
                continue;
            timespec stamp{};
            // The kernel's receive stamp arrives as a control message. Using it keeps this
            // thread's own wake-up delay out of the round trip.
            for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
                    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            }
            // The low four bits give the header length in 32-bit words, so a first byte of 0x45
            // puts the ICMP part at offset 20.
            const unsigned char *icmp = packet + (packet[0] & 0x0f) * 4;
            // Type 8 is an echo request and type 0 an echo reply. The direction is checked too, so
            // only requests going out to the responder and replies coming back from it count.
            const bool request = icmp[0] == 8 && from.sll_pkttype == PACKET_OUTGOING;
            const bool reply = icmp[0] == 0 && from.sll_pkttype != PACKET_OUTGOING;
            char peer[INET_ADDRSTRLEN] = {};
            // The pinged address is the destination (byte 16) of a request but the source (byte
            // 12) of a reply, so both lead to the same index.
            inet_ntop(AF_INET, packet + (request ? 16 : 12), peer, sizeof peer);
            const int i = indexOf(QString::fromLatin1(peer));
            if (i < 0 || !(request || reply))
                continue;
            // Combines the address index with the ICMP identifier and sequence number, which a
            // reply repeats from its request. Index 3, identifier 0x1234 and sequence 1 give
            // 0x312340001.
            const quint64 key = quint64(i) << 32 | quint64(icmp[4]) << 24 | quint64(icmp[5]) << 16 |
                                quint64(icmp[6]) << 8 | icmp[7];
            // At today's epoch values a double resolves about 256 ns, which is finer than the
            // three decimals of a millisecond that report prints.
            const double ns = double(stamp.tv_sec) * 1e9 + double(stamp.tv_nsec);
            // take reads the same containers from the main thread. For a duplicated reply, emplace
            // keeps the first arrival.
            std::lock_guard lock(m_mutex);
            if (request)
                m_requests.push_back({i, key, ns});
            else
                m_replies.emplace(key, ns);
        }
    }

    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::map<quint64, double> m_replies;
};

void report(const char *name, const Times &times, const Times &wire, Errors *vsDelay, Errors *vsWire)
{
    int replies = 0;
    for (int i = 0; i < kAddresses; ++i) {
        // The k-th time of an address belongs to the k-th request seen leaving for it.
        const bool aligned = wire[i].size() == times[i].size();
        // Lost requests are left out of the errors and show only as a lower reply count. For
        // address 1, a time of 7.4 ms with 7.3 ms on the wire adds 0.4 against the delay of 7 and
        // 0.1 against the wire.
        for (std::size_t k = 0; k < times[i].size(); ++k) {
            if (std::isnan(times[i][k]))
                continue;
            ++replies;
            vsDelay->add(times[i][k] - delayOf(i));
            if (aligned && !std::isnan(wire[i][k]))
                vsWire->add(times[i][k] - wire[i][k]);
        }
    }
    std::printf("%-6s %7d | %8.3f %8.3f %8.3f | %8.3f %8.3f %8.3f\n", name, replies, vsDelay->mean(), vsDelay->bias(),
                vsDelay->worst, vsWire->mean(), vsWire->bias(), vsWire->worst);
}

bool enterNamespace(QString *why)
{
    if (geteuid() != 0) {
        *why = QStringLiteral("needs root for a private network namespace and a TUN device");
        return false;
    }
    // unshare moves only the calling thread. Threads and child processes created later inherit the
    // new namespace, so this has to come before the responder, the capture and the pingers.
    if (unshare(CLONE_NEWNET) != 0) {
        *why = QStringLiteral("unshare(CLONE_NEWNET) failed");
        return false;
    }
    // A new network namespace starts with its loopback device down.
    if (QProcess::execute(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                                                 QStringLiteral("up")}) != 0) {
        *why = QStringLiteral("cannot bring up lo (is iproute2 installed?)");
        return false;
    }
    return true;
}

bool startResponder(QProcess *responder, QString *why)
{
    QStringList args{QStringLiteral("--net"), QStringLiteral("10.77.0.0/24"), QStringLiteral("--dev"),
                     QStringLiteral("kt0")};
    for (int i = 0; i < kAddresses; ++i)
        args << QStringLiteral("--delay") << QStringLiteral("%1=%2").arg(address(i)).arg(delayOf(i));
    responder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    responder->start(QCoreApplication::applicationDirPath() + QStringLiteral("/icmp-responder"), args);
    QByteArray output;
    const QDeadlineTimer deadline(10000);
    // The output is collected across reads because "ready" may arrive in pieces. The wait ends on
    // that word, when the process stops, or after 10 seconds.
    while (!output.contains("ready") && responder->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        responder->waitForReadyRead(int(deadline.remainingTime()));
        output += responder->readAllStandardOutput();
    }
    if (!output.contains("ready"))
        *why = QStringLiteral("icmp-responder did not come up: ") + responder->errorString();
    return output.contains("ready");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString why;
    if (!enterNamespace(&why)) {
        std::printf("ping_accuracy: skipped: %s\n", qPrintable(why));
        return 0;
    }
    QProcess responder;
    // Declared after responder and so destroyed before it, which stops the capture thread first.
    WireCapture capture;
    // The order matters: the capture binds to kt0, which exists only once the responder is ready.
    if (!startResponder(&responder, &why) || !capture.start("kt0", &why)) {
        std::printf("ping_accuracy: %s\n", qPrintable(why));
        return 0;
    }

    std::printf("%d addresses, delays %d..%d ms, %d echo requests each (56 data bytes); errors in ms\n", kAddresses,
                delayOf(0), delayOf(kAddresses - 1), kCount);
    std::printf("%-6s %7s | %-26s | %-26s\n", "", "", "against the configured delay", "against the wire round trip");
    std::printf("%-6s %7s | %8s %8s %8s | %8s %8s %8s\n", "pinger", "replies", "MAE", "bias", "worst", "MAE", "bias",
                "worst");
    const Times ours = measureOurs();
    Errors oursVsDelay;
    Errors oursVsWire;
    // take is called after all of our pings have ended, so it returns exactly their requests; the
    // call for fping further down then sees only fping's.
    report("kelvo", ours, capture.take(), &oursVsDelay, &oursVsWire);

    Times theirs;
    if (measureFping(&theirs, &why)) {
        Errors fpingVsDelay;
        Errors fpingVsWire;
        report("fping", theirs, capture.take(), &fpingVsDelay, &fpingVsWire);
        // A ratio below 1 means that kelvo's mean absolute error is the smaller one.
        std::printf("MAE ratio kelvo/fping: %.3f against the delay, %.3f against the wire\n",
                    oursVsDelay.mean() / fpingVsDelay.mean(), oursVsWire.mean() / fpingVsWire.mean());
    } else {
        std::printf("fping: %s\n", qPrintable(why));
    }
    responder.terminate();
    responder.waitForFinished(5000);
    return 0;
}
