#include "account/AccountService.h"

#include "core/Session.h"
#include "service/Discovery.h"
#include "service/HttpTransport.h"
#include "service/LineListRequest.h"
#include "service/ServiceProfile.h"

namespace {

// The account requests over the program's one HTTP transport.
class ServiceAccountService : public AccountService
{
public:
    explicit ServiceAccountService(const ServiceProfile &profile)
        : m_profile(profile)
        , m_transport(profile.codePage)
    {
    }

    bool discover(Session &session) override { return runDiscovery(session, m_profile, m_transport); }

    CredentialCheck checkCredentials(Session &session, const QString &user, const QString &password) override
    {
        return ::checkCredentials(session, m_transport, user, password);
    }

    std::optional<LineList> fetchLineList(const Session &session, const QString &user, bool refresh) override
    {
        return ::fetchLineList(session, refresh ? LineListKind::Refresh : LineListKind::Login, user, m_profile,
                               m_transport);
    }

    PasswordChangeOutcome changePassword(const Session &session, const PasswordChangeFields &fields) override
    {
        return requestPasswordChange(session.passwordurl, fields, m_transport);
    }

    QString fetchPage(const QString &address) override { return m_transport.get(address).text; }

private:
    const ServiceProfile &m_profile;
    HttpTransport m_transport;
};

} // namespace

std::unique_ptr<AccountService> createAccountService(const ServiceProfile &profile)
{
    return std::make_unique<ServiceAccountService>(profile);
}
