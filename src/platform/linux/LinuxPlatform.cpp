#include "platform/linux/LinuxPlatform.h"

#include "platform/linux/FileRegistryStore.h"
#include "platform/linux/SodiumSecretProtector.h"

void fillLinuxPlatform(Platform &platform)
{
    const QString &stateDir = platform.options.stateDir;
    platform.registry = std::make_unique<FileRegistryStore>(FileRegistryStore::defaultPaths(stateDir));
    platform.secrets = std::make_unique<SodiumSecretProtector>(SodiumSecretProtector::defaultOptions(stateDir));
}
