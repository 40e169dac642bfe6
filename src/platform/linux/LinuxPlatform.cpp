#include "platform/linux/LinuxPlatform.h"

void fillLinuxPlatform(Platform &platform)
{
    Q_UNUSED(platform);
    // Backends are added here as they are written.
}
