#pragma once

#include "platform/Platform.h"

#include <memory>

// Fills every member of the platform with its real Linux backend, or with the "not available
// here" one where none exists yet. desktop: the program's own desktop, if it has one.
void fillLinuxPlatform(Platform &platform, std::unique_ptr<Desktop> desktop);

// The direct backends: this process changes the network itself, which needs root.
class LinuxPlatform : public Platform
{
public:
    NetworkAccess networkAccess() override;
};
