#pragma once

#include "app/EngineAssembly.h"
#include "app/ProgramOptions.h"
#include "cli/CliMessagePresenter.h"

#include <QStringList>
#include <QTextStream>

#include <memory>

struct CliCommand;

// The exit statuses of kelvo-cli (README lists them).
namespace CliExit {
constexpr int success = 0;
constexpr int failure = 1;        // anything else that went wrong
constexpr int usage = 2;          // a wrong command line; the usage goes to stderr
constexpr int updateForced = 3;   // the service forces an update: no login
constexpr int loginRefused = 4;   // wrong user name or password, used-up trial
constexpr int networkFailure = 5; // the service (or every line) could not be reached
} // namespace CliExit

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
    // How the engine's messages are printed.
    CliMessagePresenter &messages() { return m_messages; }
    // The command being run (nothing while the global options are read).
    const CliCommand *command = nullptr;

    // Prints "kelvo-cli: message" on stderr and returns status.
    int fail(const QString &message, int status = CliExit::failure);
    // A wrong command line: the message and the usage of the command (or of the program) on
    // stderr; returns the usage status.
    int usageError(const QString &message);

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
