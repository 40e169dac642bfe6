#include "platform/sim/SimPlatform.h"

#include "platform/linux/FileRegistryStore.h"
#include "platform/linux/SodiumSecretProtector.h"
#include "platform/sim/SimBrowserData.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimNetworkAdapters.h"
#include "platform/sim/SimPinger.h"
#include "platform/sim/SimRouteTable.h"
#include "platform/sim/SimServiceControl.h"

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
    platform.pinger = std::make_unique<SimPinger>();
    platform.routes = std::make_unique<SimRouteTable>();
    platform.adapters = std::make_unique<SimNetworkAdapters>();
    platform.services = std::make_unique<SimServiceControl>();
    platform.desktop = std::make_unique<SimDesktop>();
    platform.hotKeys = std::make_unique<SimHotKeys>();
    platform.browser = std::make_unique<SimBrowserData>();
}
