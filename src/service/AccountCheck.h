#pragma once

#include "service/HttpTransport.h"

#include <QString>

struct Session;

// What the credential check and the expiry check answer, compared whole and case-sensitively.
enum class AccountAnswer { Empty, Error, Expire, Useup, Payload };
AccountAnswer classifyAccountAnswer(const QString &answer);

// POSTs to accounthost; when that raises, sends the same fields once more to the same script on
// backuphost, and when that does not raise, backuphost becomes accounthost for the rest of the run.
// An empty answer is not retried. The script's language variant follows the session's langmode.
HttpReply postWithRetry(Session &session, const HttpTransport &transport, const char *script, const FormFields &fields);

struct CredentialCheck {
    AccountAnswer kind = AccountAnswer::Empty;
    QString answer; // the account information when the account is accepted
    // Accepted ("expire" included): the login completes.
    bool accepted() const { return kind == AccountAnswer::Expire || kind == AccountAnswer::Payload; }
};

// The credential check of a login attempt: UserID and Upassword, trimmed here.
CredentialCheck checkCredentials(Session &session, const HttpTransport &transport, const QString &user,
                                 const QString &password);

// The text the login shows for an answer (Empty, Error, Expire, Useup); empty for a payload.
QString credentialMessage(AccountAnswer kind, int langmode);
