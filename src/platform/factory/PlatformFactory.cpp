#include "platform/factory/PlatformFactory.h"

#include "platform/linux/LinuxPlatform.h"
#include "platform/sim/SimPlatform.h"

std::optional<PlatformKind> platformKindFromName(const QString &name)
{
    if (name == QLatin1String("linux"))
        return PlatformKind::Linux;
    if (name == QLatin1String("sim"))
        return PlatformKind::Sim;
    return std::nullopt;
}

std::unique_ptr<Platform> createPlatform(const PlatformOptions &options)
{
    auto platform = std::make_unique<Platform>();
    platform->options = options;
    if (options.kind == PlatformKind::Sim)
        fillSimPlatform(*platform);
    else
        fillLinuxPlatform(*platform);
    return platform;
}
