/*
 * Splits a command line into the options shared by the programs and the rest, then turns those
 * options into a ProgramOptions value. The desktop program runs takeFromArgv() on the raw argv
 * first and hands the result to take(), which loads the profile, picks the platform and tries the
 * simulated world's file. The first failure ends take() without a value, so a caller never sees
 * half-read options.
 */
#include "app/ProgramOptions.h"

#include "app/CommandOptions.h"
#include "platform/factory/PlatformFactory.h"
#include "platform/sim/SimWorld.h"


namespace {

// take() and takeFromArgv() both match against this list, so an option added here is picked out by
// each; usage() spells its text separately.
const QStringList valued = {QStringLiteral("--profile"), QStringLiteral("--platform"), QStringLiteral("--state-dir"),
                            QStringLiteral("--sim-world")};

} // namespace

QString ProgramOptions::usage()
{
    return QStringLiteral("[--profile FILE] [--platform linux|helper|sim] [--state-dir DIR] [--sim-world FILE]");
}

std::optional<ProgramOptions> ProgramOptions::take(QStringList &args, QString *error)
{
    const auto given = CommandOptions::take(args, {}, valued, error);
    if (!given)
        return std::nullopt;
    // The built-in profile stays in place unless --profile loads another.
    ProgramOptions options;
    if (given->has(QStringLiteral("--profile"))) {
        auto loaded = ServiceProfile::fromFile(given->value(QStringLiteral("--profile")), error);
        if (!loaded)
            return std::nullopt;
        options.profile = *loaded;
    }
    if (given->has(QStringLiteral("--platform"))) {
        const QString name = given->value(QStringLiteral("--platform"));
        const auto kind = platformKindFromName(name);
        if (!kind) {
            *error = QStringLiteral("unknown platform \"%1\" (linux, helper or sim)").arg(name);
            return std::nullopt;
        }
        options.platform.kind = *kind;
    } else {
        options.platform.kind = defaultPlatformKind();
    }
    if (given->has(QStringLiteral("--state-dir")))
        options.platform.stateDir = given->value(QStringLiteral("--state-dir"));
    // The simulated platform's world; the Linux platform has no use for it.
    if (given->has(QStringLiteral("--sim-world"))) {
        const QString path = given->value(QStringLiteral("--sim-world"));
        // Read once here, so a mistyped file stops the program instead of a silent empty world.
        QString worldError;
        if (!SimWorld::fromFile(path, &worldError)) {
            *error = QStringLiteral("--sim-world: %1").arg(worldError);
            return std::nullopt;
        }
        options.platform.simWorldFile = path;
    }
    return options;
}

QStringList ProgramOptions::takeFromArgv(int argc, char *argv[], std::vector<char *> *rest)
{
    QStringList ours;
    // rest holds argv's own pointers, not copies, so it is usable only as long as argv is.
    rest->assign(argv, argv + 1);
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool global = valued.contains(arg);
        if (global || arg == QLatin1String("--help")) {
            ours << arg;
            // The extra ++i keeps the value out of rest: "kelvo --platform sim -style fusion"
            // gives ours "--platform", "sim" and rest "kelvo", "-style", "fusion".
            if (global && i + 1 < argc)
                ours << QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        rest->push_back(argv[i]);
    }
    return ours;
}
