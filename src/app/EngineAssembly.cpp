#include "app/EngineAssembly.h"

#include "account/AccountService.h"
#include "connection/ConnectionEngine.h"
#include "connection/IpChanger.h"
#include "connection/LinePanelChangeLines.h"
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
        // The IP change follows the engine from its start (the automatic change's start and stop,
        // the dial's verdicts, the hot key).
        m_ipChangeLines = std::make_unique<LinePanelChangeLines>(m_lines);
        m_ipChanger = std::make_unique<IpChanger>(m_app, *m_connection, *m_ipChangeLines, *m_platform->browser,
                                                  *m_platform->hotKeys, m_sessionSettings);
    }
    return *m_connection;
}

IpChanger &EngineAssembly::ipChanger()
{
    connection();
    return *m_ipChanger;
}

LinePanelChangeLines &EngineAssembly::ipChangeLines()
{
    connection();
    return *m_ipChangeLines;
}
