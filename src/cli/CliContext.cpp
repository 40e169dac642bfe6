#include "cli/CliContext.h"

#include "cli/CliOptions.h"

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
    const auto given = CliOptions::take(
        args, {}, {QStringLiteral("--profile"), QStringLiteral("--platform"), QStringLiteral("--state-dir")}, error);
    if (!given)
        return false;
    if (given->has(QStringLiteral("--profile"))) {
        auto loaded = ServiceProfile::fromFile(given->value(QStringLiteral("--profile")), error);
        if (!loaded)
            return false;
        profile = *loaded;
    }
    if (given->has(QStringLiteral("--platform"))) {
        const QString name = given->value(QStringLiteral("--platform"));
        const auto kind = platformKindFromName(name);
        if (!kind) {
            *error = QStringLiteral("unknown platform \"%1\" (linux or sim)").arg(name);
            return false;
        }
        options.kind = *kind;
    }
    if (given->has(QStringLiteral("--state-dir")))
        options.stateDir = given->value(QStringLiteral("--state-dir"));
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
