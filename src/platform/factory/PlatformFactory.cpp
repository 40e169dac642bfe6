/*
 * Turns a platform name into a kind, picks the default kind and builds the backend set for a kind.
 * The simulated and helper platforms take the options in their constructors. The Linux one is
 * created bare and gets its options and access check before fillLinuxPlatform() runs on it.
 */
#include "platform/factory/PlatformFactory.h"

#include "platform/helper/HelperConnection.h"
#include "platform/helper/HelperPlatform.h"
#include "platform/helper/HelperProtocol.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/sim/SimPlatform.h"

#include <unistd.h>

std::optional<PlatformKind> platformKindFromName(const QString &name)
{
    if (name == QLatin1String("linux"))
        return PlatformKind::Linux;
    if (name == QLatin1String("helper"))
        return PlatformKind::Helper;
    if (name == QLatin1String("sim"))
        return PlatformKind::Sim;
    return std::nullopt;
}

std::unique_ptr<Platform> createPlatform(const PlatformOptions &options, std::unique_ptr<Desktop> desktop)
{
    if (options.kind == PlatformKind::Sim)
        return std::make_unique<SimPlatform>(options, std::move(desktop));
    if (options.kind == PlatformKind::Helper)
        return std::make_unique<HelperPlatform>(options, std::move(desktop));
    auto platform = std::make_unique<LinuxPlatform>();
    platform->options = options;
    // Asks the helper each time it is called, not once here, so a helper started later is noticed.
    platform->helperAccess = [] { return HelperConnection::access(HelperProtocol::socketPath()); };
    fillLinuxPlatform(*platform, std::move(desktop));
    return platform;
}

PlatformKind defaultPlatformKind()
{
    if (geteuid() == 0)
        return PlatformKind::Linux;
    return HelperConnection::reachable(HelperProtocol::socketPath()) ? PlatformKind::Helper : PlatformKind::Linux;
}
