#pragma once

#include <QString>

class HttpTransport;
struct ServiceProfile;
struct Session;

// The five "|"-separated fields of the discovery answer, cut into the session values they fill.
// Missing fields and parts read as empty text; any text is accepted.
struct DiscoveryAnswer {
    QString userpeerip;
    QString directip;
    QString latestversion;
    QString updatemode;
    QString ipshowhost;
    QString host; // the third field: the account host the answering server names
    QString downloadurl;
    QString ipchangeflag;

    static DiscoveryAnswer parse(const QString &netinfo);
};

// The latestversion that tells this client a newer one exists.
inline constexpr char newerVersion[] = "2020.5";

// Asks the primary discovery host, then the fallback host. On an answer fills the session's
// endpoint values (accounthost is the host that answered first in line, backuphost the other)
// and returns true; when neither answers leaves the session unchanged and returns false.
bool runDiscovery(Session &session, const ServiceProfile &profile, const HttpTransport &transport);

// Shown when no discovery or credential answer came.
QString networkMessage(int langmode);
