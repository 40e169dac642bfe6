#pragma once

#include "platform/Platform.h"

// Fills the platform with simulated backends (in-memory network, scripted dials, deterministic
// pings). The settings store and the password protector are the real ones, below the state
// directory.
void fillSimPlatform(Platform &platform);
