#pragma once

#include "platform/NetworkAccess.h"

class SimBrowserData;
class SimDesktop;
class SimDialer;
class SimFirewall;
class SimHotKeys;
class SimL2tpSupport;
class SimNetworkAdapters;
class SimPinger;
class SimRouteTable;
class SimServiceControl;

// The simulated platform's second face: the backends with their scripting methods, for tests
// and the demo. Reached through Platform::simulation(), never by casting a backend.
class SimulationControl
{
public:
    virtual ~SimulationControl() = default;
    // Null when the program brought its own desktop (the desktop program opens a real browser).
    virtual SimDesktop *desktop() = 0;
    virtual SimPinger &pinger() = 0;
    virtual SimRouteTable &routes() = 0;
    virtual SimNetworkAdapters &adapters() = 0;
    virtual SimServiceControl &services() = 0;
    virtual SimDialer &dialer() = 0;
    virtual SimL2tpSupport &l2tp() = 0;
    virtual SimHotKeys &hotKeys() = 0;
    virtual SimBrowserData &browser() = 0;
    virtual SimFirewall &firewall() = 0;
    // What the platform answers when asked whether the network may be changed.
    virtual void setNetworkAccess(const NetworkAccess &access) = 0;
};
