#pragma once

#include "lines/CatalogueData.h"

#include <QString>

class HttpTransport;
struct ServiceProfile;
struct Session;

// A login without windows: field checks, tokens, discovery, the update decision reduced to a
// notice, the credential check, the session values and the line list. The steps and texts are
// those of the login window, so a front end only shows what comes back.
struct LoginOutcome {
    enum class Kind {
        LoggedIn,
        Refused,      // message says why; the session is not logged in
        ForcedUpdate, // a forced update: no credential check, the program should end
    };
    Kind kind = Kind::Refused;
    QString message;      // Refused: the refusal; LoggedIn: the expiry message after "expire"
    QString updateNotice; // set when a newer version exists
    CatalogueData linelist;
};

// The version that tells the client a newer one exists.
inline constexpr char newerVersion[] = "2020.5";

LoginOutcome runLoginSequence(Session &session, const ServiceProfile &profile, const HttpTransport &transport,
                              const QString &typedUser, const QString &typedPassword);

QString updateNoticeText(int langmode);
