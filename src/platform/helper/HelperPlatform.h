#pragma once

#include "platform/Platform.h"

#include <memory>

class HelperConnection;

// The platform of a client that runs as the user: the route table, the adapters' name servers,
// the dialer, L2TP and services go through the network helper (kelvo-netd); the settings, the
// password protector, the pinger, the browser data and the desktop are the user's own, as on
// Linux. The recovery journal and the machine settings hive live in the user's state and config
// directories, since /var/lib/kelvo is root's.
class HelperPlatform : public Platform
{
public:
    HelperPlatform(const PlatformOptions &options, std::unique_ptr<Desktop> desktop);
    ~HelperPlatform() override;

    // Asked on a connection of its own: greeting the helper holds nothing.
    NetworkAccess networkAccess() override;

private:
    std::unique_ptr<HelperConnection> m_helper;
};
