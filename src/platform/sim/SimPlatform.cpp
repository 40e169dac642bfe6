#include "platform/sim/SimPlatform.h"

void fillSimPlatform(Platform &platform)
{
    Q_UNUSED(platform);
    // Backends are added here as they are written.
}
