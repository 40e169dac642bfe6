#pragma once

#include "service/AccountCheck.h"
#include "service/LineList.h"
#include "service/PasswordChange.h"

#include <QString>

#include <functional>

#include <optional>

class QObject;
struct Session;

// The requests the account windows and the main window make, in the shape they use them. The
// service layer answers them (ServiceAccountService); tests answer them from a script.
class AccountService
{
public:
    virtual ~AccountService() = default;

    // Server discovery: fills the endpoint values of the session. False when neither host gave
    // an answer; the session is then unchanged.
    virtual bool discover(Session &session) = 0;
    // The credential check with the trimmed fields, retried on backuphost when the first request
    // raised.
    virtual CredentialCheck checkCredentials(Session &session, const QString &user, const QString &password) = 0;
    // The line list of the account (refresh: the refresh script). Empty optional when the answer
    // was empty.
    virtual std::optional<LineList> fetchLineList(const Session &session, const QString &user, bool refresh) = 0;
    // The password change post to passwordurl.
    virtual PasswordChangeOutcome changePassword(const Session &session, const PasswordChangeFields &fields) = 0;
    // A web page for the banner and news panes, fetched without blocking: done runs later on the
    // caller's thread with the page (empty when it could not be fetched), and not at all when
    // receiver has gone by then.
    virtual void fetchPage(const QString &address, QObject *receiver, std::function<void(const QString &)> done) = 0;
};

#include <memory>

struct ServiceProfile;

// The service layer's answers to the requests above, over the program's one HTTP transport.
std::unique_ptr<AccountService> createAccountService(const ServiceProfile &profile);
