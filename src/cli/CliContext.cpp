#include "cli/CliContext.h"

#include <cstdio>

CliContext::CliContext()
    : out(stdout)
    , err(stderr)
    , m_messages(err)
{
}

EngineAssembly &CliContext::engine()
{
    if (!m_engine)
        m_engine = std::make_unique<EngineAssembly>(EngineSetup{options, &m_messages, nullptr, nullptr});
    return *m_engine;
}

int CliContext::fail(const QString &message)
{
    out.flush();
    err << "kelvo-cli: " << message << Qt::endl;
    return 1;
}

namespace {

void printHelp(QTextStream &out)
{
    out << "Usage: kelvo-cli " << ProgramOptions::usage() << " COMMAND [OPTIONS]\n\nCommands:\n";
    for (const CliCommand &c : cliCommands())
        out << "  " << QString::fromLatin1(c.name).leftJustified(18) << QString::fromUtf8(c.summary) << "\n";
    out << "\n\"kelvo-cli COMMAND --help\" shows the options of a command.\n";
}

} // namespace

int runCli(const QStringList &arguments)
{
    CliContext context;
    QStringList args = arguments;
    QString error;
    const auto options = ProgramOptions::take(args, &error);
    if (!options)
        return context.fail(error);
    context.options = *options;
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        printHelp(context.out);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const CliCommand &c : cliCommands()) {
        if (name != QLatin1String(c.name))
            continue;
        if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
            context.out << "Usage: kelvo-cli [global options] " << c.name << " " << c.usage << "\n"
                        << QString::fromUtf8(c.summary) << "\n";
            return 0;
        }
        return c.run(context, args);
    }
    return context.fail(QStringLiteral("unknown command \"%1\"; see kelvo-cli --help").arg(name));
}
