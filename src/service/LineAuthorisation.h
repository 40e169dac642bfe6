#pragma once

#include <QString>

class HttpTransport;
struct ServiceProfile;
struct Session;

// The digests behind the line authorisation code. authchain1 and authchain2 are derived once
// when the main window is first shown; checkcode at every connect (the same for every line).
QString deriveAuthchain1(const QString &usertoken, const QString &passtoken, const ServiceProfile &profile);
QString deriveAuthchain2(const QString &authchain1, const ServiceProfile &profile);
QString deriveCheckcode(const QString &authchain1, const QString &authchain2, const ServiceProfile &profile);

// Which user name and password to dial a line with.
struct LineCredentials {
    enum class Kind {
        NoAnswer,   // empty or failed: disconnect, status text noAnswerStatus()
        OwnAccount, // the account's own credentials
        Full,       // a user name and password handed out for the line
        UserOnly,   // a user name handed out, with the account's password
        Unusable,   // no user name came out: message unusableMessage(), disconnect
    };
    Kind kind = Kind::NoAnswer;
    QString userName;
    QString password;
    bool ownaccount = false; // false only for Full: the session report and expiry check then run

    bool usable() const { return kind == Kind::OwnAccount || kind == Kind::Full || kind == Kind::UserOnly; }
    static QString noAnswerStatus(int langmode);
    static QString unusableMessage(int langmode);
};

// Reads an answer, compared whole and untrimmed: the own-account answer, then the full-credential
// separator with text on both sides, then the user-only separator.
LineCredentials readAuthorisationAnswer(const QString &answer, const QString &loginuser, const QString &loginpass,
                                        const ServiceProfile &profile);

// POSTs serverip, username, Upassword, checkcode to accounthost (read time-out 4000 ms, no retry,
// no language variant) and reads the answer.
LineCredentials requestLineAuthorisation(const Session &session, const QString &serverip, const QString &checkcode,
                                         const ServiceProfile &profile, const HttpTransport &transport);
