#include "platform/helper/HelperPlatform.h"

#include "core/Intervals.h"
#include "core/Wait.h"
#include "platform/helper/HelperConnection.h"
#include "platform/helper/HelperLog.h"
#include "platform/helper/HelperDialer.h"
#include "platform/helper/HelperFirewall.h"
#include "platform/helper/HelperL2tpSupport.h"
#include "platform/helper/HelperNetworkAdapters.h"
#include "platform/helper/HelperProtocol.h"
#include "platform/helper/HelperRouteTable.h"
#include "platform/helper/HelperServiceControl.h"
#include "platform/linux/FileRegistryStore.h"
#include "platform/linux/LinuxPlatform.h"

#include <QStandardPaths>

HelperPlatform::HelperPlatform(const PlatformOptions &options, std::unique_ptr<Desktop> desktop)
    : m_helper(std::make_unique<HelperConnection>(HelperProtocol::socketPath()))
{
    this->options = options;
    fillLinuxPlatform(*this, std::move(desktop));
    if (options.stateDir.isEmpty()) {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        registry = std::make_unique<FileRegistryStore>(
            FileRegistryStore::Paths{config + QStringLiteral("/kelvo/user.reg"), config + QStringLiteral("/kelvo/machine.reg")});
    }
    // The L2TP support and the dialer of the Linux set refer to its services: those go first.
    l2tp = std::make_unique<HelperL2tpSupport>(*m_helper);
    dialer = std::make_unique<HelperDialer>(*m_helper);
    routes = std::make_unique<HelperRouteTable>(*m_helper);
    adapters = std::make_unique<HelperNetworkAdapters>(*m_helper);
    services = std::make_unique<HelperServiceControl>(*m_helper);
    firewall = std::make_unique<HelperFirewall>(*m_helper);
}

HelperPlatform::~HelperPlatform()
{
    l2tp.reset();
    dialer.reset();
    routes.reset();
    adapters.reset();
    services.reset();
    firewall.reset();
}

NetworkAccess HelperPlatform::networkAccess()
{
    const QString socketPath = HelperProtocol::socketPath();
    NetworkAccess access = HelperConnection::access(socketPath);
    // A helper that went away under this client (it crashed, or was restarted by an update) is
    // started again by its service manager within moments; the redial after the drop waits for
    // it rather than ending the connection.
    if (access.kind == NetworkAccess::Kind::HelperMissing && m_helper->helperWentAway()) {
        qCDebug(lcHelper) << "the helper went away; waiting for it to come back";
        Wait::until(
            [&] {
                access = HelperConnection::access(socketPath);
                return access.kind != NetworkAccess::Kind::HelperMissing;
            },
            Intervals::netdReturn);
    }
    return access;
}
