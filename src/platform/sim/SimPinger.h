#pragma once

#include "platform/Pinger.h"

#include <QHash>
#include <QSet>

#include <mutex>

// Pings without a network. Every address has a fixed latency derived from the address, and about
// one address in eight never answers, so a line table ranks the same way on every run. The
// caller is blocked for the latency (or the time-out), scaled by KELVO_TIME_SCALE. Tests and the
// demo may script single addresses through the control methods.
class SimPinger : public Pinger
{
public:
    PingResult ping(const PingRequest &request) override;

    // The built-in round trip of an address in ms, or -1 for an address that never answers.
    static int builtInLatency(const QString &address);

    // Control.
    void setLatency(const QString &address, int ms); // answers after ms (ms >= time-out: times out)
    void setLost(const QString &address);            // never answers
    void setUnresolvable(const QString &host);
    void setFailing(bool failing); // every ping reports an error, as without an ICMP socket
    void reset();
    int pingCount(const QString &address) const; // pings sent to the address so far

private:
    mutable std::mutex m_mutex;
    QHash<QString, int> m_latency; // -1 for lost
    QSet<QString> m_unresolvable;
    QHash<QString, int> m_pings;
    bool m_failing = false;
};
