/*
 * Replays the journal before it builds the managers that write to it, so their first entries do
 * not mix with an earlier run's.
 */
#include "netconfig/NetworkConfig.h"

#include "platform/Platform.h"

NetworkConfig::NetworkConfig(Platform &platform)
    : m_journal(platform.machineStateDir(), platform.services.get(), platform.liveness.get())
{
    m_recovery = NetworkRecovery::replay(m_journal, platform);
    m_routes = std::make_unique<RouteManager>(*platform.routes, &m_journal);
    m_dns = std::make_unique<DnsManager>(*platform.adapters, *m_routes, &m_journal);
    m_protection = std::make_unique<LeakProtection>(*platform.firewall, &m_journal);
    if (platform.dialer) {
        m_dialer = platform.dialer.get();
        m_dialer->setRecoveryJournal(&m_journal);
    }
}

NetworkConfig::~NetworkConfig()
{
    // The journal is a member and goes with this object, so the dialer must drop its pointer
    // first.
    if (m_dialer)
        m_dialer->setRecoveryJournal(nullptr);
}
