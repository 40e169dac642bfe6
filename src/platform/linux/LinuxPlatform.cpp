#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/FileRegistryStore.h"
#include "platform/linux/LinuxNetworkAdapters.h"
#include "platform/linux/LinuxPinger.h"
#include "platform/linux/LinuxRouteTable.h"
#include "platform/linux/LinuxServiceControl.h"
#include "platform/linux/SodiumSecretProtector.h"
#include "platform/unavailable/UnavailableBrowserData.h"
#include "platform/unavailable/UnavailableDesktop.h"
#include "platform/unavailable/UnavailableDialer.h"
#include "platform/unavailable/UnavailableHotKeys.h"
#include "platform/unavailable/UnavailableL2tpSupport.h"

void fillLinuxPlatform(Platform &platform, std::unique_ptr<Desktop> desktop)
{
    const QString &stateDir = platform.options.stateDir;
    platform.registry = std::make_unique<FileRegistryStore>(FileRegistryStore::defaultPaths(stateDir));
    platform.secrets = std::make_unique<SodiumSecretProtector>(SodiumSecretProtector::defaultOptions(stateDir));
    platform.pinger = std::make_unique<LinuxPinger>();
    platform.routes = std::make_unique<LinuxRouteTable>();
    platform.adapters = std::make_unique<LinuxNetworkAdapters>();
    platform.services = std::make_unique<LinuxServiceControl>();
    platform.desktop = desktop ? std::move(desktop) : std::make_unique<UnavailableDesktop>();
    platform.dialer = std::make_unique<UnavailableDialer>();
    platform.l2tp = std::make_unique<UnavailableL2tpSupport>();
    platform.hotKeys = std::make_unique<UnavailableHotKeys>();
    platform.browser = std::make_unique<UnavailableBrowserData>();
}
