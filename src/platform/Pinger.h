#pragma once

#include <QString>

// One ICMP echo request. The batch speed test sends 56 data bytes, TTL 64, 4000 ms; the single
// test 32 bytes and 1000 ms.
struct PingRequest {
    QString host; // host name or dotted IPv4; a name is resolved first
    int dataSize = 56;
    int ttl = 64;
    int timeoutMs = 4000;
};

struct PingResult {
    enum class Status {
        Reply,      // an echo reply came; roundTripMs holds its time
        TimedOut,   // no reply within the time-out (or the destination is unreachable)
        Unresolved, // the host name could not be resolved (or was empty)
        Error,      // the pinger cannot ping at all: no ICMP socket, or a request out of range
    };
    Status status = Status::Error;
    double roundTripMs = 0; // valid for Reply
    QString address;        // the address that was pinged, dotted; empty when unresolved
    QString error;          // why, for Error (and a reason for TimedOut when the send itself failed)
};

// ICMP echo. Thread-safe: many callers may ping at once; each call blocks its caller only, for at
// most about the request's time-out (plus the name lookup).
class Pinger
{
public:
    virtual ~Pinger() = default;
    virtual PingResult ping(const PingRequest &request) = 0;
};
