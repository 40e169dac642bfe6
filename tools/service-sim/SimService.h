#pragma once

#include "SimConfig.h"
#include "service/ServiceProfile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>
#include <utility>

using NameValues = QList<std::pair<QString, QString>>;

// Which script or page a path names.
struct SimEndpoint {
    QString name; // "usercheck", "vpnlist", … or a page name ("maintop")
    QString lang; // "zh", "en" or "tw" from the script's variant
    bool post = false;
};

struct SimRequest {
    SimEndpoint endpoint;
    NameValues query; // decoded, in order
    NameValues form;  // decoded, in order
    QString remoteAddr;
};

struct SimAnswer {
    int status = 200;
    QByteArray body;
};

// The service's answers, independent of the HTTP server. Thread-safe: the server calls it from
// its worker threads.
class SimService
{
public:
    SimService(SimConfig config, ServiceProfile profile);

    // The port the service listens on, for "{port}" in configured hosts and pages.
    void setPort(int port);

    // The endpoint a path names; nothing when the service has no such script (including a
    // language variant of a script that has none).
    static std::optional<SimEndpoint> endpointOf(const QString &path);

    SimAnswer answer(const SimRequest &request);

    // The next fault configured for the endpoint, counting it down.
    std::optional<SimFault> takeFault(const QString &endpoint);

    // "a=1&&b=2" → (a, 1), (b, 2): empty pieces skipped, each value percent-decoded and read with
    // the code page.
    NameValues parsePairs(const QByteArray &raw) const;

    QByteArray encode(const QString &text) const;
    QString decode(const QByteArray &bytes) const;

private:
    SimAnswer discovery() const;
    SimAnswer credentialCheck(const SimRequest &request);
    SimAnswer expiryCheck(const SimRequest &request);
    SimAnswer lineList(const SimRequest &request);
    SimAnswer sessionReport(const SimRequest &request);
    SimAnswer currentIp(const SimRequest &request);
    SimAnswer lineAuthorisation(const SimRequest &request);
    SimAnswer passwordChange(const SimRequest &request);
    SimAnswer page(const QString &name) const;

    SimAnswer text(const QString &answer) const;
    QString withPort(QString text) const;
    // The account with that user name and password, under the lock.
    SimAccount *account(const QString &user, const QString &password);
    SimAccount *accountNamed(const QString &user);

    SimConfig m_config;
    ServiceProfile m_profile;
    QHash<QString, QByteArray> m_encodedLineLists; // exact line list answers by user, encoded
    int m_port = 0;
    std::mutex m_mutex;
};

// The digests the service checks, computed from the account's clear credentials.
namespace SimDigests {
QString viewstr(const QString &user, const QString &password, const ServiceProfile &profile);
QString checkcode(const QString &user, const QString &password, const ServiceProfile &profile);
QString secstr(const QString &user);
} // namespace SimDigests
