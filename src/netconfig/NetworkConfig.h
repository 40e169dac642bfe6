#pragma once

#include "netconfig/DnsManager.h"
#include "netconfig/LeakProtection.h"
#include "netconfig/NetworkJournal.h"
#include "netconfig/NetworkRecovery.h"
#include "netconfig/RouteManager.h"

#include <memory>

class Dialer;
struct Platform;

// What the connection engine holds for the computer's network: the journal, the routes, the DNS
// state and the firewall table. Constructing it replays a journal that an earlier run left (unless
// that run is still going), so every start begins from the computer's own configuration.
class NetworkConfig
{
public:
    // The platform must have routes and adapters.
    explicit NetworkConfig(Platform &platform);
    ~NetworkConfig();

    RouteManager &routes() { return *m_routes; }
    DnsManager &dns() { return *m_dns; }
    LeakProtection &protection() { return *m_protection; }
    NetworkJournal &journal() { return m_journal; }
    // What the start-up replay did.
    const NetworkRecovery::Result &recovery() const { return m_recovery; }

private:
    NetworkJournal m_journal;
    NetworkRecovery::Result m_recovery;
    std::unique_ptr<RouteManager> m_routes;
    std::unique_ptr<DnsManager> m_dns;
    std::unique_ptr<LeakProtection> m_protection;
    Dialer *m_dialer = nullptr; // told of the journal, and told when it goes
};
