#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/FileRegistryStore.h"
#include "platform/linux/LinuxBrowserData.h"
#include "platform/linux/LinuxNetworkAdapters.h"
#include "platform/linux/LinuxPinger.h"
#include "platform/linux/LinuxRouteTable.h"
#include "platform/linux/LinuxServiceControl.h"
#include "platform/linux/SodiumSecretProtector.h"
#include "platform/linux/UnavailableHotKeys.h"

void fillLinuxPlatform(Platform &platform)
{
    const QString &stateDir = platform.options.stateDir;
    platform.registry = std::make_unique<FileRegistryStore>(FileRegistryStore::defaultPaths(stateDir));
    platform.secrets = std::make_unique<SodiumSecretProtector>(SodiumSecretProtector::defaultOptions(stateDir));
    platform.pinger = std::make_unique<LinuxPinger>();
    platform.routes = std::make_unique<LinuxRouteTable>();
    platform.adapters = std::make_unique<LinuxNetworkAdapters>();
    platform.services = std::make_unique<LinuxServiceControl>();
    platform.browser = std::make_unique<LinuxBrowserData>(LinuxBrowserData::defaultOptions());
    // Without a display there is no global key; a graphical program replaces this with the
    // desktop's own (platform/x11/DesktopHotKeys.h).
    platform.hotKeys = std::make_unique<UnavailableHotKeys>();
}
