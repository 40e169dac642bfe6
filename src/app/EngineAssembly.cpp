#include "app/EngineAssembly.h"

#include "account/AccountService.h"
#include "connection/ConnectionEngine.h"
#include "netconfig/NetworkConfig.h"
#include "platform/factory/PlatformFactory.h"

EngineAssembly::EngineAssembly(EngineSetup setup)
    : m_profile(setup.options.profile)
    , m_platform(createPlatform(setup.options.platform, std::move(setup.desktop)))
    , m_settings(*m_platform->registry, *m_platform->secrets)
    , m_app(m_profile, *m_platform, *setup.messages)
    , m_ownService(setup.service ? nullptr : createAccountService(m_profile))
    , m_service(setup.service ? setup.service : m_ownService.get())
    , m_lines(*m_platform->pinger, *setup.messages)
{
}

EngineAssembly::~EngineAssembly() = default;

NetworkConfig &EngineAssembly::network()
{
    if (!m_network)
        m_network = std::make_unique<NetworkConfig>(*m_platform);
    return *m_network;
}

ConnectionEngine &EngineAssembly::connection()
{
    if (!m_connection) {
        m_connection = std::make_unique<ConnectionEngine>(m_app, network());
        reloadConnectionSettings();
    }
    return *m_connection;
}

void EngineAssembly::reloadConnectionSettings()
{
    if (!m_connection)
        return; // read when the engine is built
    const SessionSettings saved = m_settings.loadSessionSettings();
    ConnectionSettings settings = m_connection->settings();
    settings.stoplocalcheck = saved.stoplocalcheck;
    settings.redialcheck = saved.redialcheck;
    settings.redialtime = saved.redialtime;
    settings.aclcheck = saved.aclcheck;
    settings.acltime = saved.acltime;
    settings.taskmincheck = saved.taskmincheck;
    m_connection->setSettings(settings);
}
