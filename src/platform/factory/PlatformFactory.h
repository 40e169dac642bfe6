#pragma once

#include "platform/Platform.h"

#include <optional>

// Parses "linux", "helper" or "sim"; empty optional for anything else.
std::optional<PlatformKind> platformKindFromName(const QString &name);

// Builds the backend set for the kind; every member is set. desktop: the program's own desktop
// (the desktop program's browser and clipboard); without one the platform's is used.
std::unique_ptr<Platform> createPlatform(const PlatformOptions &options, std::unique_ptr<Desktop> desktop = nullptr);

// The kind when --platform is not given: as root the direct Linux backends; as the user the
// network helper when it answers and lets this user in, otherwise Linux (whose changes then fail
// for want of privileges, as before).
PlatformKind defaultPlatformKind();
