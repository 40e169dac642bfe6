#pragma once

#include "app/ProgramOptions.h"
#include "core/AppContext.h"
#include "lines/LinePanel.h"
#include "settings/RunOptions.h"
#include "settings/Settings.h"

#include <memory>
#include <optional>

class AccountService;
class AdvancedSettings;
class ConnectionEngine;
class Desktop;
class IpChanger;
class LinePanelChangeLines;
class MessagePresenter;
class NetworkConfig;

// What a front end hands the assembly: the parsed options, its message seam and what it brings
// of its own.
struct EngineSetup {
    ProgramOptions options;
    MessagePresenter *messages = nullptr; // required: dialogs, printed lines or a test's record
    // The desktop program's own desktop (browser, clipboard); otherwise the platform's.
    std::unique_ptr<Desktop> desktop;
    // A test's scripted service; otherwise the service over HTTP, owned here.
    AccountService *service = nullptr;
};

// The engine of one run, built once in construction order from the parsed options. kelvo,
// every kelvo-cli command and the test fixtures use it; the windows and commands only take
// references to its parts.
class EngineAssembly
{
public:
    explicit EngineAssembly(EngineSetup setup);
    ~EngineAssembly();

    const ServiceProfile &profile() const { return m_profile; }
    Platform &platform() { return *m_platform; }
    Settings &settings() { return m_settings; }
    // The in-memory copies of the advanced options, filled by the settings window's engine side
    // (the hidden instance at start, then every confirmed window).
    SessionSettings &sessionSettings() { return m_sessionSettings; }
    AppContext &app() { return m_app; }
    Session &session() { return m_app.session; }
    MessagePresenter &messages() { return m_app.messages(); }
    AccountService &service() { return *m_service; }
    LinePanel &lines() { return m_lines; }

    // The computer's routes and DNS. Built on first use, because building it replays the
    // recovery journal a crashed run left: the desktop program asks for it first thing; commands
    // that only read (routes, restore-network) use the journal themselves.
    NetworkConfig &network();
    // Null until network() was first asked for.
    NetworkConfig *networkIfBuilt() { return m_network.get(); }

    // The connection engine, built on first use after network(), with the user's saved options.
    ConnectionEngine &connection();
    ConnectionEngine *connectionIfBuilt() { return m_connection.get(); }
    // Gives the connection engine the session copies of the options (the saved ones until a
    // settings instance has loaded them). Every settings instance of newAdvancedSettings() calls it
    // when it changed the session copies.
    void reloadConnectionSettings();

    // The engine side of one settings window on this run's settings, session copies, hot key and
    // DNS configuration. holdHotKey false leaves the key to the running client (kelvo-cli), and
    // the DNS choice with it.
    std::unique_ptr<AdvancedSettings> newAdvancedSettings(bool holdHotKey = true);
    // For a program that keeps running (kelvo, kelvo-cli connect): options that another program
    // changes in the store (kelvo-cli settings, the other front end's window) reach this run's
    // session copies, hot key, connection and DNS preset shortly after they are written.
    void followSettingsStore();

    // The automatic and one-key IP change, built with the connection engine. It
    // runs on the hot key's activation; its view of the line panel dials with the protocol choice
    // the window (or the command line) sets there.
    IpChanger &ipChanger();
    LinePanelChangeLines &ipChangeLines();

private:
    ServiceProfile m_profile;
    std::unique_ptr<Platform> m_platform;
    Settings m_settings;
    SessionSettings m_sessionSettings;
    bool m_sessionLoaded = false;
    bool m_holdsHotKey = false;
    // The advanced options as this run holds them (the settings windows open with them).
    RunOptions m_runOptions;
    AppContext m_app;
    std::unique_ptr<AccountService> m_ownService;
    AccountService *m_service;
    LinePanel m_lines;
    std::unique_ptr<NetworkConfig> m_network;
    std::unique_ptr<ConnectionEngine> m_connection;
    std::unique_ptr<LinePanelChangeLines> m_ipChangeLines;
    std::unique_ptr<IpChanger> m_ipChanger;
    // Later parts join here, in construction order, each taking references to the parts above:
    // the local control-channel server (the connection engine), the settings window's engine
    // side (settings, session).
};
