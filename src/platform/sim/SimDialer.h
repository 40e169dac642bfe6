#pragma once

#include "platform/Dialer.h"
#include "platform/sim/SimWorld.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

// A dialer that plays the world: each dial is decided after the server's delay (scaled by
// KELVO_TIME_SCALE) by its failure code and the credentials it accepts, a connected tunnel may drop
// after a while, and its byte counters grow at the server's rates. Nothing on the machine is
// touched. Single-threaded, like the engine that polls it.
class SimDialer : public Dialer
{
public:
    explicit SimDialer(SimWorld world = {});

    int writeEntry(const DialEntry &entry) override;
    int setCredentials(const QString &entryName, const DialCredentials &credentials) override;
    bool entryExists(const QString &entryName) override;
    void deleteEntry(const QString &entryName) override;
    int dial(const QString &entryName, DialHandle *handle) override;
    QString lastErrorText() const override { return m_lastErrorText; }
    DialCause lastErrorCause() const override { return m_lastErrorCause; }
    DialStatus status(DialHandle handle) override;
    DialHandle activeDial(QString *entryName) override;
    bool hangUp(DialHandle handle, int waitMs) override;
    DialProjection projection(DialHandle handle) override;
    DialCounters counters(DialHandle handle) override;
    void resetCounters(DialHandle handle) override;
    // The world's servers are loopback addresses unless a test says otherwise.
    bool acceptsLoopbackServers() const override { return m_acceptsLoopback; }

    // Control for tests and the demo.
    struct DialRecord {
        DialHandle handle = 0;
        DialEntry entry;
        DialCredentials credentials;
    };
    // Every dial started, in order.
    QList<DialRecord> dials() const { return m_records; }
    SimWorld &world() { return m_world; }
    // The tunnel goes now (0: every tunnel that is up).
    void drop(DialHandle handle = 0);
    // Fixes the raw byte counts of a tunnel (before any reset), in place of the world's rates.
    void setRawCounters(DialHandle handle, const DialCounters &counters);
    // Names of the entries that exist now.
    QStringList entries() const { return m_entries.keys(); }
    int hangUps() const { return m_hangUps; }
    void setAcceptsLoopbackServers(bool accepts) { m_acceptsLoopback = accepts; }

private:
    struct Tunnel {
        DialHandle handle = 0;
        QString entryName;
        QString address; // the dialled server address
        SimWorldServer server;
        bool accepted = false;
        QElapsedTimer started;
        bool hungUp = false;
        bool dropped = false;
        std::optional<DialCounters> fixedCounters;
        DialCounters offset;
    };
    Tunnel *find(DialHandle handle);
    int stateOf(const Tunnel &t) const;
    DialCounters rawCounters(const Tunnel &t) const;
    // Tells the service simulator which tunnel is up (SimTunnelBoard), when that changed.
    void publishTunnel();

    SimWorld m_world;
    QHash<QString, DialEntry> m_entries;
    QHash<QString, DialCredentials> m_credentials;
    QList<Tunnel> m_tunnels;
    QList<DialRecord> m_records;
    DialHandle m_nextHandle = 1;
    QString m_lastErrorText;
    DialCause m_lastErrorCause;
    int m_hangUps = 0;
    QString m_published;
    bool m_acceptsLoopback = true;
};
