/*
 * Takes an argument list to an exit status: the global options come off first, the next word picks
 * an entry of cliCommands(), and that entry's run function does the rest. One CliContext carries
 * the options, streams and engine along this path, and its fail and usageError turn a message into
 * the status to return.
 */
#include "cli/CliContext.h"

#include "core/TerminalText.h"

#include <cstdio>

// Members are initialised in the order the header declares them, so err exists before m_messages
// keeps a reference to it. m_engine is declared last and so destroyed first, while the presenter
// it was given still lives.
CliContext::CliContext()
    : out(stdout)
    , err(stderr)
    , m_messages(err)
{
}

EngineAssembly &CliContext::engine()
{
    // The options must be filled in before the first call; changing them later builds no new
    // engine.
    if (!m_engine)
        m_engine = std::make_unique<EngineAssembly>(EngineSetup{options, &m_messages, nullptr, nullptr});
    return *m_engine;
}

int CliContext::fail(const QString &message, int status)
{
    // Output still buffered goes out first, so the error appears after what the command has
    // already printed.
    out.flush();
    err << "kelvo-cli: " << printableMessage(message) << Qt::endl;
    return status;
}

namespace {

void printHelp(QTextStream &out)
{
    out << "Usage: kelvo-cli " << ProgramOptions::usage() << " COMMAND [OPTIONS]\n\nCommands:\n";
    for (const CliCommand &c : cliCommands())
        out << "  " << QString::fromLatin1(c.name).leftJustified(18) << QString::fromUtf8(c.summary) << "\n";
    out << "\n\"kelvo-cli COMMAND --help\" shows the options of a command.\n";
}

QString usageLine(const CliCommand &c)
{
    return QStringLiteral("Usage: kelvo-cli [global options] %1 %2")
        .arg(QLatin1String(c.name), QString::fromUtf8(c.usage))
        .trimmed();
}

void printCommandUsage(QTextStream &out, const CliCommand &c)
{
    out << usageLine(c) << "\n" << QString::fromUtf8(c.summary) << "\n";
}

} // namespace

int CliContext::usageError(const QString &message)
{
    fail(message, CliExit::usage);
    // A subcommand's mistake gets what to type; the program's, the list of commands.
    if (command)
        err << usageLine(*command) << "\n";
    else
        printHelp(err);
    err.flush();
    return CliExit::usage;
}

int runCli(const QStringList &arguments)
{
    CliContext context;
    QStringList args = arguments;
    QString error;
    const auto options = ProgramOptions::take(args, &error);
    if (!options)
        return context.usageError(error);
    context.options = *options;
    if (args.isEmpty())
        return context.usageError(QStringLiteral("no command given"));
    if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        printHelp(context.out);
        return CliExit::success;
    }
    const QString name = args.takeFirst();
    for (const CliCommand &c : cliCommands()) {
        if (name != QLatin1String(c.name))
            continue;
        // Checked before the command parses anything, so help works even when other options are
        // wrong or missing.
        if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
            printCommandUsage(context.out, c);
            return CliExit::success;
        }
        // Set before run, so that usageError called inside the command prints this command's usage
        // line instead of the whole list.
        context.command = &c;
        return c.run(context, args);
    }
    return context.usageError(QStringLiteral("unknown command \"%1\"").arg(name));
}
