#pragma once

#include <QString>

// Why a request raised, and where it went: a service that cannot be reached is named by its host
// and port.
struct HttpFailure {
    enum class Kind {
        None,        // answered
        Unreachable, // no connection: the host is not found, refuses, or does not answer in time
        TimedOut,    // connected, but the answer stalled or took too long
        BadAnswer,   // an error status, an answer above the size cap, cut off or not HTTP
        Cancelled,   // this thread's event loop was ended (the program quits)
        Unusable,    // not an http address, or the HTTP library cannot be loaded
    };
    Kind kind = Kind::None;
    QString host; // of the address last tried, after any redirect; empty when there is none
    int port = 0;
    QString reason; // in English, for a log or a terminal: "connection refused", "HTTP status 500"…

    // "127.0.0.1:8080", "[::1]:80"; empty without a host.
    QString hostAndPort() const;
    // "127.0.0.1:8080: connection refused"; empty when answered.
    QString text() const;
};
