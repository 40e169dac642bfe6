#include "platform/sim/SimPlatform.h"

#include "platform/sim/SimNetworkAdapters.h"
#include "platform/sim/SimRouteTable.h"
#include "platform/sim/SimServiceControl.h"

void fillSimPlatform(Platform &platform)
{
    platform.routes = std::make_unique<SimRouteTable>();
    platform.adapters = std::make_unique<SimNetworkAdapters>();
    platform.services = std::make_unique<SimServiceControl>();
}
