/*
 * Fills a Platform with the Linux implementations and reports what network access the present user
 * has. fillLinuxPlatform() creates the parts in order of dependence: the dialer and the L2TP
 * support come last because they point at the route table, the services and each other.
 * networkAccess() answers for root directly and otherwise relies on the helperAccess callback.
 */
#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/FileRegistryStore.h"
#include "platform/linux/LinuxBrowserData.h"
#include "platform/linux/LinuxDialer.h"
#include "platform/linux/LinuxFirewall.h"
#include "platform/linux/LinuxL2tpSupport.h"
#include "platform/linux/LinuxNetworkAdapters.h"
#include "platform/linux/LinuxPinger.h"
#include "platform/linux/LinuxProcessLiveness.h"
#include "platform/linux/LinuxRouteTable.h"
#include "platform/linux/LinuxServiceControl.h"
#include "platform/linux/SodiumSecretProtector.h"
#include "platform/unavailable/UnavailableDesktop.h"
#include "platform/unavailable/UnavailableHotKeys.h"

#include <unistd.h>

void fillLinuxPlatform(Platform &platform, std::unique_ptr<Desktop> desktop)
{
    const QString &stateDir = platform.options.stateDir;
    platform.registry = std::make_unique<FileRegistryStore>(FileRegistryStore::defaultPaths(stateDir));
    platform.secrets = std::make_unique<SodiumSecretProtector>(SodiumSecretProtector::defaultOptions(stateDir));
    platform.pinger = std::make_unique<LinuxPinger>();
    platform.routes = std::make_unique<LinuxRouteTable>();
    platform.adapters = std::make_unique<LinuxNetworkAdapters>();
    platform.services = std::make_unique<LinuxServiceControl>();
    platform.liveness = std::make_unique<LinuxProcessLiveness>();
    // A caller's desktop is taken over; a null one is replaced, so platform.desktop is set either
    // way.
    platform.desktop = desktop ? std::move(desktop) : std::make_unique<UnavailableDesktop>();
    platform.browser = std::make_unique<LinuxBrowserData>(LinuxBrowserData::defaultOptions());
    // Without a display there is no global key; a graphical program replaces this with the
    // desktop's own (platform/x11/DesktopHotKeys.h).
    platform.hotKeys = std::make_unique<UnavailableHotKeys>();
    platform.firewall = std::make_unique<LinuxFirewall>();

    const LinuxDialerOptions dialerOptions = LinuxDialerOptions::fromEnvironment();
    // The dialer keeps a reference to the route table, so platform.routes must be filled before
    // this line and must not be replaced while the dialer lives.
    auto dialer = std::make_unique<LinuxDialer>(*platform.routes, platform.services.get(), dialerOptions);
    LinuxL2tpSupport::Paths l2tpPaths;
    // The same path the dialer was given, so check() tests the very xl2tpd that the options name
    // for dialing.
    l2tpPaths.xl2tpd = dialerOptions.xl2tpd;
    l2tpPaths.runtimeDir = dialerOptions.runtimeDir;
    // The same state directory as for platform.registry above, so the preparation mark goes to the
    // machine hive that store is given.
    l2tpPaths.machineHive = FileRegistryStore::defaultPaths(stateDir).localMachine;
    platform.l2tp = std::make_unique<LinuxL2tpSupport>(l2tpPaths, dialer.get(), platform.services.get());
    // Moved only after the L2TP support has taken its plain pointer. Moving the unique_ptr leaves
    // the dialer at its address, so that pointer stays valid as long as platform.dialer is not
    // replaced.
    platform.dialer = std::move(dialer);
}

NetworkAccess LinuxPlatform::networkAccess()
{
    // pppd, the route table and resolv.conf all need root; a user goes through the helper, which
    // was not usable when this platform was chosen: not there, or refusing this user.
    if (geteuid() == 0)
        return {};
    // Without a callback there is nobody to ask, which is reported as a missing helper.
    if (!helperAccess)
        return {NetworkAccess::Kind::HelperMissing, {}};
    NetworkAccess access = helperAccess();
    // A grant means the helper would serve this user now, yet this platform does not go through
    // it, so the kind is changed to HelperUnused. Other answers, such as a refusal, are returned
    // as they came.
    if (access.granted())
        access.kind = NetworkAccess::Kind::HelperUnused;
    return access;
}
