#include "app/EngineAssembly.h"

#include "account/AccountService.h"
#include "connection/ConnectionEngine.h"
#include "connection/IpChanger.h"
#include "connection/LinePanelChangeLines.h"
#include "netconfig/NetworkConfig.h"
#include "platform/Dialer.h"
#include "platform/HotKeys.h"
#include "platform/factory/PlatformFactory.h"
#include "settings/AdvancedSettings.h"

EngineAssembly::EngineAssembly(EngineSetup setup)
    : m_profile(setup.options.profile)
    , m_platform(createPlatform(setup.options.platform, std::move(setup.desktop)))
    , m_settings(*m_platform->registry, *m_platform->secrets)
    , m_runOptions(m_settings)
    , m_app(m_profile, *m_platform, *setup.messages)
    , m_ownService(setup.service ? nullptr : createAccountService(m_profile))
    , m_service(setup.service ? setup.service : m_ownService.get())
    , m_lines(*m_platform->pinger, *setup.messages)
{
    QObject::connect(&m_runOptions, &RunOptions::changedOutside, &m_runOptions, [this] {
        // Only what the session uses follows the switches (an interval while its switch is off
        // stays as the session had it).
        m_sessionSettings.takeFrom(m_runOptions.current());
        if (m_holdsHotKey)
            AdvancedSettings::applyHotKey(*m_platform->hotKeys, m_sessionSettings);
        m_sessionLoaded = true;
        reloadConnectionSettings();
    });
    QObject::connect(&m_runOptions, &RunOptions::dnsPresetChangedOutside, &m_runOptions,
                     [this](const Settings::DnsPreset &preset) {
                         // The next connection applies it; the servers of now stay as they are.
                         if (m_network)
                             m_network->dns().loadpresetdns(preset.selectdnsindex, preset.selectdnsvalue);
                     });
}

EngineAssembly::~EngineAssembly() = default;

NetworkConfig &EngineAssembly::network()
{
    if (!m_network)
        m_network = std::make_unique<NetworkConfig>(*m_platform);
    return *m_network;
}

std::unique_ptr<AdvancedSettings> EngineAssembly::newAdvancedSettings(bool holdHotKey)
{
    // Whatever a settings window puts into the session copies, the connection of this run reads
    // next: the session is the truth of the run, the store only keeps it for the next one.
    const auto followSession = [this](AdvancedSettings &form) {
        form.shareRun(m_runOptions);
        QObject::connect(&form, &AdvancedSettings::sessionSettingsChanged, &form, [this] {
            m_sessionLoaded = true;
            reloadConnectionSettings();
        });
    };
    if (!holdHotKey) {
        auto form = std::make_unique<AdvancedSettings>(m_app, m_settings, m_sessionSettings, nullptr, DnsActions{});
        followSession(*form);
        return form;
    }
    m_holdsHotKey = true;
    DnsActions dns;
    dns.setServers = [this](const QString &list) {
        // The tunnel adapter is found by the address of the tunnel that is up now, if any.
        QString clientAddress;
        QString entry;
        if (const DialHandle handle = m_platform->dialer->activeDial(&entry))
            clientAddress = m_platform->dialer->projection(handle).localAddress;
        network().dns().applyChosenList(list, clientAddress);
    };
    dns.restoreLocal = [this] {
        // Only what the program changed is put back; dnschanged stays set, so the shutdown
        // restores once more.
        DnsManager &d = network().dns();
        if (d.dnschanged() != QLatin1String("2"))
            return;
        if (d.localdnskind() == QLatin1String("2"))
            d.setlocaldns(d.localdns());
        else if (d.localdnskind() == QLatin1String("3"))
            d.setlocaldns(QStringLiteral("aa"));
    };
    dns.setPreset = [this](const QString &selectdnsindex, const QString &selectdnsvalue) {
        network().dns().loadpresetdns(selectdnsindex, selectdnsvalue);
    };
    auto form = std::make_unique<AdvancedSettings>(m_app, m_settings, m_sessionSettings, m_platform->hotKeys.get(),
                                                   std::move(dns));
    followSession(*form);
    // Where no global key can be held on this desktop (Wayland, a console), the window says so and
    // points to kelvo-cli change-ip.
    form->setHotKeysAvailable(m_platform->hotKeys->available());
    return form;
}

void EngineAssembly::followSettingsStore()
{
    m_runOptions.watch(m_platform->registry->hivePath(Hive::CurrentUser));
}

ConnectionEngine &EngineAssembly::connection()
{
    if (!m_connection) {
        m_connection = std::make_unique<ConnectionEngine>(m_app, network());
        m_connection->setCatalogueServers([this] { return numericServers(m_lines.catalogue().lineList()); });
        reloadConnectionSettings();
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

void EngineAssembly::reloadConnectionSettings()
{
    if (!m_connection)
        return; // read when the engine is built
    // Until a settings instance has loaded the session copies, the saved options.
    const SessionSettings saved = m_sessionLoaded ? m_sessionSettings : m_settings.loadSessionSettings();
    ConnectionSettings settings = m_connection->settings();
    settings.stoplocalcheck = saved.stoplocalcheck;
    settings.redialcheck = saved.redialcheck;
    settings.redialtime = saved.redialtime;
    settings.aclcheck = saved.aclcheck;
    settings.acltime = saved.acltime;
    settings.taskmincheck = saved.taskmincheck;
    settings.ipv6block = saved.ipv6block;
    settings.killswitch = saved.killswitch;
    m_connection->setSettings(settings);
}
