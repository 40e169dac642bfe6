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

std::unique_ptr<Platform> createPlatform(const PlatformOptions &options, std::unique_ptr<Desktop> desktop)
{
    if (options.kind == PlatformKind::Sim)
        return std::make_unique<SimPlatform>(options, std::move(desktop));
    auto platform = std::make_unique<Platform>();
    platform->options = options;
    fillLinuxPlatform(*platform, std::move(desktop));
    return platform;
}
