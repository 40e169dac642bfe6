/*
 * Answers pings from a table of canned results and can hold callers at a gate, so a test can look
 * at the engine while pings are pending. One mutex guards all the state, and waiting at the gate
 * releases it, which lets the test thread go on calling the other methods.
 */
#pragma once

#include "platform/Pinger.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QWaitCondition>

// A pinger for engine tests: answers each address from a table, optionally holding every ping at
// a gate until the test opens it. Thread-safe.
class FakePinger : public Pinger
{
public:
    PingResult ping(const PingRequest &request) override
    {
        QMutexLocker lock(&m_mutex);
        // Recorded before the wait, so a test sees a request while it is still held.
        m_requests.append(request);
        ++m_inFlight;
        // A loop, since a wake-up may be spurious or the gate may have closed again.
        while (m_gateClosed)
            m_gate.wait(&m_mutex);
        --m_inFlight;
        // Looked up after the gate, so a result set while the ping was held still counts. An
        // address not in the table times out.
        PingResult result = m_results.value(request.host, m_default);
        result.address = request.host;
        return result;
    }

    void setResult(const QString &host, PingResult::Status status, double ms = 0)
    {
        QMutexLocker lock(&m_mutex);
        m_results.insert(host, {status, ms, host});
    }
    void closeGate()
    {
        QMutexLocker lock(&m_mutex);
        m_gateClosed = true;
    }
    void openGate()
    {
        QMutexLocker lock(&m_mutex);
        m_gateClosed = false;
        m_gate.wakeAll();
    }
    int inFlight()
    {
        QMutexLocker lock(&m_mutex);
        // The lock is given up only inside the wait, so this counts just the pings that have not
        // yet got past the gate.
        return m_inFlight;
    }
    QList<PingRequest> requests()
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

private:
    QMutex m_mutex;
    QWaitCondition m_gate;
    bool m_gateClosed = false;
    int m_inFlight = 0;
    QHash<QString, PingResult> m_results;
    PingResult m_default{PingResult::Status::TimedOut, 0, {}};
    QList<PingRequest> m_requests;
};
