/*
 * Answers pings from scripted latencies or, failing those, from a hash of the address. ping()
 * settles the outcome under the mutex that also guards the control methods, then blocks the caller
 * for the scaled time with the mutex released.
 */
#include "platform/sim/SimPinger.h"

#include "core/Intervals.h"
#include "core/Ipv4.h"

#include <chrono>
#include <thread>

namespace {

// 32-bit FNV-1a, where unsigned overflow is part of the method. It has no seed, so the results
// repeat from run to run.
quint32 fnv1a(const QByteArray &bytes)
{
    quint32 hash = 2166136261u;
    for (const char c : bytes) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return hash;
}

// A name stands for a fixed address in the benchmarking range 198.18.0.0/15.
QString resolveName(const QString &host)
{
    if (const auto literal = Ipv4::parse(host))
        return Ipv4::format(*literal);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("127.0.0.1");
    const quint32 hash = fnv1a(host.toLower().toUtf8());
    return Ipv4::format(0xc6120000u | (hash & 0x1ffff));
}

} // namespace

int SimPinger::builtInLatency(const QString &address)
{
    const quint32 hash = fnv1a(address.toUtf8());
    if (hash % 8 == 0)
        return -1;
    // Gives 8 to 299 ms. A hash of 81 makes 81 / 8 = 10 and so 18 ms, while 80 divides by 8 and is
    // lost.
    return 8 + int(hash / 8 % 292);
}

PingResult SimPinger::ping(const PingRequest &request)
{
    PingResult result;
    const QString host = request.host.trimmed();
    int latency = 0;
    {
        // The lock ends before the sleep; otherwise parallel pings would wait for one another.
        std::lock_guard lock(m_mutex);
        if (m_failing || request.dataSize < 0 || request.ttl < 1 || request.ttl > 255 || request.timeoutMs < 0) {
            result.error = m_failing ? QStringLiteral("simulated ICMP failure") : QStringLiteral("request out of range");
            return result;
        }
        if (host.isEmpty() || m_unresolvable.contains(host)) {
            result.status = PingResult::Status::Unresolved;
            return result;
        }
        result.address = resolveName(host);
        // Scripted latencies are looked up by resolved address, but unresolvable hosts by the
        // trimmed name as given.
        latency = m_latency.value(result.address, builtInLatency(result.address));
        ++m_pings[result.address];
    }

    // A latency equal to the time-out already counts as timed out, and so does the -1 of a lost
    // address.
    const bool answered = latency >= 0 && latency < request.timeoutMs;
    const int blocked = answered ? latency : request.timeoutMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(blocked > 0 ? Intervals::scaled(blocked) : 0));
    result.status = answered ? PingResult::Status::Reply : PingResult::Status::TimedOut;
    result.roundTripMs = answered ? latency : 0;
    return result;
}

void SimPinger::setLatency(const QString &address, int ms)
{
    std::lock_guard lock(m_mutex);
    // Negative values are raised to 0 because -1 is kept for lost addresses.
    m_latency.insert(address, qMax(0, ms));
}

void SimPinger::setLost(const QString &address)
{
    std::lock_guard lock(m_mutex);
    m_latency.insert(address, -1);
}

void SimPinger::setUnresolvable(const QString &host)
{
    std::lock_guard lock(m_mutex);
    m_unresolvable.insert(host);
}

void SimPinger::setFailing(bool failing)
{
    std::lock_guard lock(m_mutex);
    m_failing = failing;
}

void SimPinger::reset()
{
    std::lock_guard lock(m_mutex);
    m_latency.clear();
    m_unresolvable.clear();
    m_pings.clear();
    m_failing = false;
}

int SimPinger::pingCount(const QString &address) const
{
    std::lock_guard lock(m_mutex);
    return m_pings.value(address);
}
