#include "cli/CliContext.h"

#include "platform/factory/PlatformFactory.h"

#include <cstdio>

CliContext::CliContext()
    : profile(ServiceProfile::builtIn())
    , out(stdout)
    , err(stderr)
{
}

Platform &CliContext::platform()
{
    if (!m_platform)
        m_platform = createPlatform(platformOptions);
    return *m_platform;
}

int CliContext::fail(const QString &message)
{
    out.flush();
    err << "kelvo-cli: " << message << Qt::endl;
    return 1;
}

bool applyGlobalOptions(QStringList &args, ServiceProfile &profile, PlatformOptions &options, QString *error)
{
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        auto takeValue = [&](QString *value) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value").arg(arg);
                return false;
            }
            *value = args[++i];
            return true;
        };
        QString value;
        if (arg == QLatin1String("--profile")) {
            if (!takeValue(&value))
                return false;
            auto loaded = ServiceProfile::fromFile(value, error);
            if (!loaded)
                return false;
            profile = *loaded;
        } else if (arg == QLatin1String("--platform")) {
            if (!takeValue(&value))
                return false;
            auto kind = platformKindFromName(value);
            if (!kind) {
                *error = QStringLiteral("unknown platform \"%1\" (linux or sim)").arg(value);
                return false;
            }
            options.kind = *kind;
        } else if (arg == QLatin1String("--state-dir")) {
            if (!takeValue(&value))
                return false;
            options.stateDir = value;
        } else {
            rest << arg;
        }
    }
    args = rest;
    return true;
}

namespace {

void printHelp(QTextStream &out)
{
    out << "Usage: kelvo-cli [--profile FILE] [--platform linux|sim] [--state-dir DIR] COMMAND [OPTIONS]\n\n"
           "Commands:\n";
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
    if (!applyGlobalOptions(args, context.profile, context.platformOptions, &error))
        return context.fail(error);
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
