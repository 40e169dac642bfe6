#pragma once

#include <QString>

// Why a connect ended without a connection, with the text the user was shown.
struct ConnectFailure {
    enum class Cause {
        AccountExpired,        // the account expired at login
        NetworkAccess,         // the network may not be changed (no root, no network helper)
        LineMissing,           // the catalogue holds no record for the line
        L2tpUnsupported,       // this computer cannot dial L2TP
        AuthorisationNoAnswer, // the line authorisation got no answer
        AuthorisationRefused,  // its answer held no user name
        EntryNotWritten,       // the entry or its credentials could not be written (code)
        DialNotStarted,        // the dial could not be started (code)
        DialError,             // the dial ended with an error code (code)
        NoVerdict,             // neither up nor failed after 14 seconds
        ProtectionUnavailable, // the kill switch was asked for and cannot be set up
    };
    Cause cause = Cause::DialError;
    int code = 0; // the dial's error code where there is one
    QString text; // what the user was shown (status text or message)
    // The text is a message's: shown in a box, or held back for the summary of the IP change whose
    // connect this was.
    bool message = false;
};
