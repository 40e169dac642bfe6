#pragma once

#include <QString>

struct PingRequest {
    QString host; // host name or dotted IPv4
    int dataSize = 56;
    int ttl = 64;
    int timeoutMs = 4000;
};

struct PingResult {
    enum class Status { Reply, TimedOut, Error };
    Status status = Status::Error;
    double roundTripMs = 0; // valid for Reply
    QString address;        // the address that was pinged, dotted
};

// ICMP echo. Thread-safe: many callers may ping at once; each call blocks its caller only.
class Pinger
{
public:
    virtual ~Pinger() = default;
    virtual PingResult ping(const PingRequest &request) = 0;
};
