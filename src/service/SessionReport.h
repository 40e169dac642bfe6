#pragma once

#include <QString>

class HttpTransport;
struct ServiceProfile;
struct Session;

// The values of one session report, read from the connection by the caller.
struct SessionReportValues {
    QString serverip;
    QString clientip; // empty when the tunnel's address cannot be read
    QString uniqueid;
    quint64 xmitdata = 0;
    quint64 recvdata = 0;
    qint64 onlinetime = 0; // ms since the connect time
};

enum class SessionReportOutcome {
    Failed,        // the POST failed: nothing changes
    TooManyOnline, // disconnect, status cutOffStatus(), then tooManyOnlineMessage()
    Other,         // any other answer: nothing changes
};

// POSTs serverip, userpeerip, clientip, uniqueid, username, xmitdata, recvdata, onlinetime to
// accounthost (read time-out 2000 ms) and compares the answer with the profile's value for too
// many computers online.
SessionReportOutcome sendSessionReport(const Session &session, const SessionReportValues &values,
                                       const ServiceProfile &profile, const HttpTransport &transport);

QString tooManyOnlineMessage(int langmode);
