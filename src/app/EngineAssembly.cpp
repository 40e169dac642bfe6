#include "app/EngineAssembly.h"

#include "account/AccountService.h"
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
