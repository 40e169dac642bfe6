#pragma once

#include <QString>

class HttpTransport;

enum class PasswordChangeOutcome {
    WrongCredentials, // "1": the window stays open
    Changed,          // "ok": the window closes
    Failed,           // anything else, no answer included: the window stays open
};

struct PasswordChangeFields {
    QString user;
    QString oldPassword;
    QString newPassword;
    QString confirmation;
};

// POSTs UserID, Upassword, Upassword1, Upassword2 (each trimmed) to passwordurl, read time-out
// 2000 ms. Checks of the fields belong to the caller.
PasswordChangeOutcome requestPasswordChange(const QString &passwordurl, const PasswordChangeFields &fields,
                                            const HttpTransport &transport);

// Where the password change posts: the account host's mypass_save script. Set as passwordurl
// after discovery, by the login and by the password change of kelvo-cli alike.
QString passwordChangeAddress(const QString &accounthost);

QString passwordChangeMessage(PasswordChangeOutcome outcome, int langmode);
