/*
 * Answers the account requests by passing each one to a function of the service layer, together
 * with the profile and transport held here. The endpoints come from the session the caller passes
 * in, so discover has to fill it before the other session requests are made. Pages take a separate
 * way through a PageLoader.
 */
#include "account/AccountService.h"

#include "core/Session.h"
#include "service/Discovery.h"
#include "service/HttpTransport.h"
#include "service/LineListRequest.h"
#include "service/PageLoader.h"
#include "service/ServiceProfile.h"

namespace {

// The account requests over the program's one HTTP transport.
class ServiceAccountService : public AccountService
{
public:
    explicit ServiceAccountService(const ServiceProfile &profile)
        : m_profile(profile)
        , m_transport(profile.codePage)
        , m_pages(profile.codePage)
    {
    }

    bool discover(Session &session) override { return runDiscovery(session, m_profile, m_transport); }

    CredentialCheck checkCredentials(Session &session, const QString &user, const QString &password) override
    {
        // The leading :: is needed: without it the name would find this member function instead of
        // the free one.
        return ::checkCredentials(session, m_transport, user, password);
    }

    std::optional<LineList> fetchLineList(const Session &session, const QString &user, bool refresh) override
    {
        return ::fetchLineList(session, refresh ? LineListKind::Refresh : LineListKind::Login, user, m_profile,
                               m_transport);
    }

    PasswordChangeOutcome changePassword(const Session &session, const PasswordChangeFields &fields) override
    {
        // The address is taken from the session, where the login flow puts it once an account is
        // accepted.
        return requestPasswordChange(session.passwordurl, fields, m_transport);
    }

    void fetchPage(const QString &address, QObject *receiver, std::function<void(const QString &)> done) override
    {
        m_pages.load(address, receiver, std::move(done));
    }

private:
    // Held by reference, so the profile must outlive the service.
    const ServiceProfile &m_profile;
    HttpTransport m_transport;
    PageLoader m_pages;
};

} // namespace

std::unique_ptr<AccountService> createAccountService(const ServiceProfile &profile)
{
    return std::make_unique<ServiceAccountService>(profile);
}
