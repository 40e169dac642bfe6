#pragma once

#include <QString>

class HttpTransport;

// What the current-IP worker reads; copied before the worker starts.
struct CurrentIpRequest {
    QString loginuser;
    QString ipshowhost;
    int langmode = 0;
};

struct CurrentIp {
    enum class Kind {
        Raised,  // the request failed: currentip and the label stay as they were
        Cleared, // empty or "error": currentip and the label become empty
        Shown,   // currentip and the label (blue text) are set
    };
    Kind kind = Kind::Raised;
    QString secstr;
    QString currentip;
    QString labelText; // localiplabel
};

// POSTs secstr, UserID, appname, appversion to ipshowhost (read time-out 2000 ms). Runs on the
// worker thread: it touches nothing but its arguments, and its transport is made in that thread.
CurrentIp requestCurrentIp(const CurrentIpRequest &request, const HttpTransport &transport);
