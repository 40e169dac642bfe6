#pragma once

#include "app/EngineAssembly.h"
#include "app/ProgramOptions.h"
#include "cli/CliMessagePresenter.h"

#include <QStringList>
#include <QTextStream>

#include <memory>

// What every subcommand gets: the global options already parsed, the two output streams and the
// engine of the run.
struct CliContext {
    ProgramOptions options;
    QTextStream out;
    QTextStream err;

    CliContext();
    // The engine is assembled on first use, so commands that need none (profile) never touch the
    // machine. The engine's messages are printed on the error stream.
    EngineAssembly &engine();
    // Prints "kelvo-cli: message" on stderr and returns the failure status.
    int fail(const QString &message);

private:
    CliMessagePresenter m_messages;
    std::unique_ptr<EngineAssembly> m_engine;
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
