#pragma once

#include "platform/BrowserData.h"
#include "platform/Desktop.h"
#include "platform/Dialer.h"
#include "platform/Firewall.h"
#include "platform/HotKeys.h"
#include "platform/L2tpSupport.h"
#include "platform/NetworkAccess.h"
#include "platform/NetworkAdapters.h"
#include "platform/Pinger.h"
#include "platform/ProcessLiveness.h"
#include "platform/RegistryStore.h"
#include "platform/RouteTable.h"
#include "platform/SecretProtector.h"
#include "platform/ServiceControl.h"

#include <QString>

#include <memory>
#include <utility>

// Linux: the backends change the network directly (root). Helper: as the user, through the network
// helper kelvo-netd. Sim: the simulated world.
enum class PlatformKind { Linux, Helper, Sim };

struct PlatformOptions {
    // Callers name the kind and the state directory in braces; the later fields keep their
    // defaults.
    PlatformOptions(PlatformKind kind_ = PlatformKind::Linux, QString stateDir_ = {}, QString simWorldFile_ = {})
        : kind(kind_)
        , stateDir(std::move(stateDir_))
        , simWorldFile(std::move(simWorldFile_))
    {
    }

    PlatformKind kind = PlatformKind::Linux;
    // Both settings hives and the recovery journal live below this directory when it is set;
    // otherwise the XDG user places and /var/lib/kelvo.
    QString stateDir;
    // The simulated platform's world (servers, credentials, failures, drops, traffic); empty: any
    // non-empty credentials connect after one second.
    QString simWorldFile;
};

class SimulationControl;

// The operating-system services the engine uses, one object per concern. Every member is set:
// a concern this platform cannot serve has a "not available here" backend
// (platform/unavailable), so the engine never checks for null.
struct Platform {
    virtual ~Platform() = default;

    PlatformOptions options;
    std::unique_ptr<RegistryStore> registry;
    std::unique_ptr<SecretProtector> secrets;
    std::unique_ptr<RouteTable> routes;
    std::unique_ptr<NetworkAdapters> adapters;
    std::unique_ptr<ServiceControl> services;
    // The real system's processes on every platform: whether another run of this program lives.
    std::unique_ptr<ProcessLiveness> liveness;
    std::unique_ptr<Pinger> pinger;
    std::unique_ptr<Dialer> dialer;
    std::unique_ptr<L2tpSupport> l2tp;
    std::unique_ptr<HotKeys> hotKeys;
    std::unique_ptr<BrowserData> browser;
    std::unique_ptr<Desktop> desktop;
    // The program's own firewall table (leak protection and the kill switch).
    std::unique_ptr<Firewall> firewall;

    // Directory of the recovery journal and other machine state.
    QString machineStateDir() const;

    // Whether the network may be changed at all (asked before a connect changes anything).
    virtual NetworkAccess networkAccess() { return {}; }

    // The simulated platform's control interface, through which tests and the demo script its
    // outcomes; null on a real platform.
    virtual SimulationControl *simulation() { return nullptr; }
};
