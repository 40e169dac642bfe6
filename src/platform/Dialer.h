#pragma once

#include "platform/DialCause.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class RecoveryJournal;

// The dial-up tunnel: a temporary entry, its stored credentials, an asynchronous dial whose state
// and error code are polled, hang-up, the tunnel's addresses and its byte counters. Plain data
// only, so that a privileged helper can serve it across a process boundary.

enum class DialProtocol { Pptp, L2tp };

// The entry's properties. The device name is kept as the entry carries it; on Linux the protocol
// alone decides how the tunnel is made.
struct DialEntry {
    QString name;       // the temporary entry's name ("mmddhnszz")
    QString server;     // dotted IPv4 or host name
    QString deviceName; // "WAN Miniport (PPTP)", "WAN 微型端口 (L2TP)", …
    DialProtocol protocol = DialProtocol::L2tp;
    // 128-bit: maximum encryption and MS-CHAP v2 only. Otherwise encryption is still required,
    // with MS-CHAP v2, MS-CHAP and CHAP allowed; clear-text passwords are never sent.
    bool requireMaxEncryption = false;
};

// Exactly the bytes the tunnel authenticates with: a name and password the service handed out
// are passed as the service sent them, whatever their encoding.
struct DialCredentials {
    QByteArray userName;
    QByteArray password;
};

using DialHandle = quint64; // 0: no dial

namespace DialState {
// The states the monitoring decides on. Anything below 600 is progress; 600 and 601 are still
// pending; 602–1000 are the dial's error codes (691 bad credentials, 800 unreachable, …).
constexpr int Connected = 0x2000;
constexpr int Disconnected = 0x2001;
constexpr int Pending = 600;
constexpr int NoConnection = 601; // the handle names no dial (any more)
} // namespace DialState

struct DialStatus {
    int state = DialState::NoConnection; // a DialState value or an error code
    QString statusText;                  // the dial's own words for the state or error
    DialCause cause;                     // for an error code: what the dialer saw behind it
};

struct DialProjection {
    QString interfaceName; // tunnel device once connected
    QString localAddress;  // the tunnel's address on our side (the session report's clientip)
    QString remoteAddress; // the server's end of the tunnel
    // The name servers the server handed out with the tunnel's address (IPCP), dotted IPv4, at
    // most two; empty when it gave none.
    QStringList dnsServers;
};

struct DialCounters {
    quint64 bytesSent = 0;
    quint64 bytesReceived = 0;
};

class Dialer
{
public:
    virtual ~Dialer() = default;

    // 0 on success, otherwise an error code (the connection help message follows).
    virtual int writeEntry(const DialEntry &entry) = 0;
    virtual int setCredentials(const QString &entryName, const DialCredentials &credentials) = 0;
    // Whether an entry of that name exists.
    virtual bool entryExists(const QString &entryName) = 0;
    virtual void deleteEntry(const QString &entryName) = 0;

    // Starts the dial and returns at once: 0 with *handle set, or an error code with
    // lastErrorText() saying why and lastErrorCause() what this computer lacks, where known.
    virtual int dial(const QString &entryName, DialHandle *handle) = 0;
    virtual QString lastErrorText() const = 0;
    virtual DialCause lastErrorCause() const { return {}; }
    virtual DialStatus status(DialHandle handle) = 0;
    // The first active tunnel of ours and its entry name (handle 0 when none).
    virtual DialHandle activeDial(QString *entryName) = 0;
    // Hangs up and waits until the dial reads disconnected, at most waitMs. False when the hang-up
    // itself failed (the caller keeps the handle and tries again later).
    virtual bool hangUp(DialHandle handle, int waitMs) = 0;

    virtual DialProjection projection(DialHandle handle) = 0;
    // Bytes through the tunnel since it came up or since the last reset.
    virtual DialCounters counters(DialHandle handle) = 0;
    virtual void resetCounters(DialHandle handle) = 0;

    // Whether a loopback address can be a server here. Only a simulated world whose servers sit
    // on loopback (so that nothing can leave the machine) says yes; a real tunnel to this computer
    // would replace the default route with nothing behind it.
    virtual bool acceptsLoopbackServers() const { return false; }

    // The recovery journal (the engine's own) that a backend changing the computer's routes
    // records the tunnel's routes and the running dial in; null detaches it. Others ignore it.
    virtual void setRecoveryJournal(RecoveryJournal *journal) { Q_UNUSED(journal) }
    // Called, possibly on another thread, when this dialer's dials may have ended behind its back
    // (the network helper that ran them went away): their state is worth a look at once. Dialers
    // whose dials cannot end that way ignore it.
    virtual void setTunnelsLostNotice(std::function<void()> notice) { Q_UNUSED(notice) }
};
