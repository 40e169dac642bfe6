#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/LinuxNetworkAdapters.h"
#include "platform/linux/LinuxRouteTable.h"
#include "platform/linux/LinuxServiceControl.h"

void fillLinuxPlatform(Platform &platform)
{
    platform.routes = std::make_unique<LinuxRouteTable>();
    platform.adapters = std::make_unique<LinuxNetworkAdapters>();
    platform.services = std::make_unique<LinuxServiceControl>();
}
