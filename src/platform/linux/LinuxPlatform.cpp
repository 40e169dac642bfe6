#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/LinuxPinger.h"

void fillLinuxPlatform(Platform &platform)
{
    // Backends are added here as they are written.
    platform.pinger = std::make_unique<LinuxPinger>();
}
