#include "platform/sim/SimPlatform.h"

#include "platform/sim/SimPinger.h"

void fillSimPlatform(Platform &platform)
{
    // Backends are added here as they are written.
    platform.pinger = std::make_unique<SimPinger>();
}
