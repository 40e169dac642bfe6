#pragma once

#include "platform/Platform.h"

#include <functional>
#include <memory>

// Fills every member of the platform with its real Linux backend, or with the "not available
// here" one where none exists yet. desktop: the program's own desktop, if it has one.
void fillLinuxPlatform(Platform &platform, std::unique_ptr<Desktop> desktop);

// The direct backends: this process changes the network itself, which needs root.
class LinuxPlatform : public Platform
{
public:
    NetworkAccess networkAccess() override;

    // Asks the network helper whether it answers and lets this user in (the factory sets it): as
    // the user, what is missing is then told right, the helper's refusal among it.
    std::function<NetworkAccess()> helperAccess;
};
