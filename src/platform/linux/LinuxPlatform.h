#pragma once

#include "platform/Platform.h"

// Fills every member of the platform with the real Linux backend that exists.
void fillLinuxPlatform(Platform &platform);
