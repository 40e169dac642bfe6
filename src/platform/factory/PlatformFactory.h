#pragma once

#include "platform/Platform.h"

#include <optional>

// Parses "linux" or "sim"; empty optional for anything else.
std::optional<PlatformKind> platformKindFromName(const QString &name);

// Builds the backend set for the kind. Never returns null.
std::unique_ptr<Platform> createPlatform(const PlatformOptions &options);
