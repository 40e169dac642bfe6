#pragma once

#include "platform/Platform.h"
#include "platform/sim/SimulationControl.h"

#include <QTemporaryDir>

#include <memory>

// The private state directory of a simulation started without --state-dir. A base class of
// SimPlatform listed before Platform, so it outlives every backend that keeps files in it.
struct SimStateDirectory {
    std::unique_ptr<QTemporaryDir> privateStateDir;
};

// Simulated backends (in-memory network, deterministic pings, recorded desktop and services).
// The settings store and the password protector are the real ones, below the state directory.
// Concerns the simulation does not model yet get the "not available here" backends.
class SimPlatform : private SimStateDirectory, public Platform
{
public:
    // desktop: the program's own desktop; without one a recording SimDesktop is used.
    SimPlatform(const PlatformOptions &options, std::unique_ptr<Desktop> desktop);

    SimulationControl *simulation() override { return &m_control; }
    NetworkAccess networkAccess() override { return m_control.access; }

private:
    // The typed backends behind the control interface; the platform's members own them.
    struct Control : SimulationControl {
        SimDesktop *desktop() override { return recordingDesktop; }
        SimPinger &pinger() override { return *scriptedPinger; }
        SimRouteTable &routes() override { return *routeTable; }
        SimNetworkAdapters &adapters() override { return *networkAdapters; }
        SimServiceControl &services() override { return *serviceControl; }
        SimDialer &dialer() override { return *scriptedDialer; }
        SimL2tpSupport &l2tp() override { return *l2tpSupport; }
        SimHotKeys &hotKeys() override { return *recordingHotKeys; }
        SimBrowserData &browser() override { return *recordingBrowser; }
        SimFirewall &firewall() override { return *recordingFirewall; }
        void setNetworkAccess(const NetworkAccess &set) override { access = set; }

        SimDesktop *recordingDesktop = nullptr;
        SimPinger *scriptedPinger = nullptr;
        SimRouteTable *routeTable = nullptr;
        SimNetworkAdapters *networkAdapters = nullptr;
        SimServiceControl *serviceControl = nullptr;
        SimDialer *scriptedDialer = nullptr;
        SimL2tpSupport *l2tpSupport = nullptr;
        SimHotKeys *recordingHotKeys = nullptr;
        SimBrowserData *recordingBrowser = nullptr;
        SimFirewall *recordingFirewall = nullptr;
        NetworkAccess access; // granted unless a test says otherwise
    };
    Control m_control;
};
