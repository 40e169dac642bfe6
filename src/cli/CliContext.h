#pragma once

#include "platform/Platform.h"
#include "service/ServiceProfile.h"

#include <QStringList>
#include <QTextStream>

#include <memory>

// What every subcommand gets: the global options already applied, and the two output streams.
struct CliContext {
    ServiceProfile profile;
    PlatformOptions platformOptions;
    QTextStream out;
    QTextStream err;

    CliContext();
    // The platform is built on first use, so commands that need none never touch the machine.
    Platform &platform();
    // Prints "kelvo-cli: message" on stderr and returns the failure status.
    int fail(const QString &message);

private:
    std::unique_ptr<Platform> m_platform;
};

struct CliCommand {
    const char *name;
    const char *summary;
    const char *usage; // options after the command name, for --help
    int (*run)(CliContext &context, const QStringList &args);
};

// Every subcommand, in the order --help lists them.
const QList<CliCommand> &cliCommands();

// Parses the global options, picks the subcommand and runs it. args excludes the program name.
int runCli(const QStringList &args);

// Parses the global options (--profile, --platform, --state-dir) shared by kelvo and kelvo-cli
// from the front of args, removing them. On error returns false with a message.
bool applyGlobalOptions(QStringList &args, ServiceProfile &profile, PlatformOptions &options, QString *error);
