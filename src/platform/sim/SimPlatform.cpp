#include "platform/sim/SimPlatform.h"

#include "platform/linux/FileRegistryStore.h"
#include "platform/linux/SodiumSecretProtector.h"

#include <QDir>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSim, "kelvo.sim", QtWarningMsg)
}

void fillSimPlatform(Platform &platform)
{
    // Without --state-dir the simulation still never touches the user's or the machine's files.
    if (platform.options.stateDir.isEmpty()) {
        platform.privateStateDir = std::make_unique<QTemporaryDir>();
        if (platform.privateStateDir->isValid()) {
            platform.options.stateDir = platform.privateStateDir->path();
        } else {
            // The temporary directory is unusable, so this one fails too: settings are not kept.
            qCWarning(lcSim) << "cannot create a private state directory:" << platform.privateStateDir->errorString();
            platform.options.stateDir = QDir::temp().filePath(QStringLiteral("kelvo-sim-state"));
        }
    }
    const QString &stateDir = platform.options.stateDir;
    platform.registry = std::make_unique<FileRegistryStore>(FileRegistryStore::defaultPaths(stateDir));
    platform.secrets = std::make_unique<SodiumSecretProtector>(SodiumSecretProtector::defaultOptions(stateDir));
}
