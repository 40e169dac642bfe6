#include "platform/sim/SimPlatform.h"

#include "platform/linux/FileRegistryStore.h"
#include "platform/linux/LinuxProcessLiveness.h"
#include "platform/linux/SodiumSecretProtector.h"
#include "platform/sim/SimBrowserData.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimDialer.h"
#include "platform/sim/SimFirewall.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimL2tpSupport.h"
#include "platform/sim/SimNetworkAdapters.h"
#include "platform/sim/SimPinger.h"
#include "platform/sim/SimRouteTable.h"
#include "platform/sim/SimServiceControl.h"
#include "platform/unavailable/UnavailableDialer.h"
#include "platform/unavailable/UnavailableL2tpSupport.h"

#include <QDir>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSim, "kelvo.sim", QtWarningMsg)

// Makes a backend, keeps a typed pointer for the control interface and hands it to the platform.
template <typename Backend, typename Interface>
Backend *install(std::unique_ptr<Interface> &slot)
{
    auto backend = std::make_unique<Backend>();
    Backend *typed = backend.get();
    slot = std::move(backend);
    return typed;
}

} // namespace

SimPlatform::SimPlatform(const PlatformOptions &givenOptions, std::unique_ptr<Desktop> programDesktop)
{
    options = givenOptions;
    // Without --state-dir the simulation still never touches the user's or the machine's files.
    if (options.stateDir.isEmpty()) {
        privateStateDir = std::make_unique<QTemporaryDir>();
        if (privateStateDir->isValid()) {
            options.stateDir = privateStateDir->path();
        } else {
            // The temporary directory is unusable, so this one fails too: settings are not kept.
            qCWarning(lcSim) << "cannot create a private state directory:" << privateStateDir->errorString();
            options.stateDir = QDir::temp().filePath(QStringLiteral("kelvo-sim-state"));
        }
    }
    registry = std::make_unique<FileRegistryStore>(FileRegistryStore::defaultPaths(options.stateDir));
    secrets = std::make_unique<SodiumSecretProtector>(SodiumSecretProtector::defaultOptions(options.stateDir));
    m_control.scriptedPinger = install<SimPinger>(pinger);
    m_control.routeTable = install<SimRouteTable>(routes);
    m_control.networkAdapters = install<SimNetworkAdapters>(adapters);
    m_control.serviceControl = install<SimServiceControl>(services);
    // Other runs of the program are real processes: a second command must not take a running
    // client's journal for a crashed one's.
    liveness = std::make_unique<LinuxProcessLiveness>();
    if (programDesktop)
        desktop = std::move(programDesktop);
    else
        m_control.recordingDesktop = install<SimDesktop>(desktop);

    SimWorld world;
    if (!options.simWorldFile.isEmpty()) {
        QString error;
        if (auto read = SimWorld::fromFile(options.simWorldFile, &error))
            world = *read;
        else
            qCWarning(lcSim) << "the world file is not used:" << error;
    }
    const auto readiness = world.l2tp == QLatin1String("prepare")       ? L2tpSupport::Readiness::NeedsPreparation
                           : world.l2tp == QLatin1String("unsupported") ? L2tpSupport::Readiness::Unsupported
                                                                       : L2tpSupport::Readiness::Ready;
    auto simL2tp = std::make_unique<SimL2tpSupport>(readiness);
    m_control.l2tpSupport = simL2tp.get();
    l2tp = std::move(simL2tp);
    auto simDialer = std::make_unique<SimDialer>(std::move(world));
    m_control.scriptedDialer = simDialer.get();
    dialer = std::move(simDialer);
    m_control.recordingHotKeys = install<SimHotKeys>(hotKeys);
    m_control.recordingFirewall = install<SimFirewall>(firewall);
    m_control.recordingBrowser = install<SimBrowserData>(browser);
}
