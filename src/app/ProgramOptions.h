#pragma once

#include "platform/Platform.h"
#include "service/ServiceProfile.h"

#include <QStringList>

#include <optional>
#include <vector>

// The options both programs take before anything else: --profile FILE, --platform linux|helper|sim,
// --state-dir DIR, --sim-world FILE (the simulated dialer's world). Parsed here once for kelvo
// and kelvo-cli.
struct ProgramOptions {
    ServiceProfile profile = ServiceProfile::builtIn();
    PlatformOptions platform;

    static QString usage(); // "[--profile FILE] [--platform linux|helper|sim] [--state-dir DIR] [--sim-world FILE]"

    // Takes the global options out of args (anywhere in it) and leaves the rest. On error returns
    // nothing with a message.
    static std::optional<ProgramOptions> take(QStringList &args, QString *error);

    // For the desktop program, before Qt sees the command line: Qt reads "--platform" as the name
    // of its own display plugin (that one stays available as QT_QPA_PLATFORM). Returns the global
    // options with their values and "--help"; rest gets argv[0] and everything else for Qt.
    static QStringList takeFromArgv(int argc, char *argv[], std::vector<char *> *rest);
};
