// kelvo-service-sim: the subscription service on loopback, for the demo and the tests.
#include "RequestLog.h"
#include "SimConfig.h"
#include "SimHttpServer.h"
#include "SimService.h"
#include "core/Ipv4.h"
#include "platform/sim/SimWorld.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

const char usage[] =
    "Usage: kelvo-service-sim --config FILE [--profile FILE] [--world FILE] [--port N | --port-file FILE]\n"
    "                         [--log FILE] [--tcp-nodelay on|off] [--address IPV4]\n"
    "Serves the service's scripts and pages on 127.0.0.1 (or --address). --port 0 or --port-file alone picks a free\n"
    "port; --port-file receives the port once the simulator listens. --world is the simulated\n"
    "dialer's world: the line authorisation hands out the line credentials its servers accept.\n"
    "--tcp-nodelay off lets small answers wait for the client's acknowledgement (Nagle), as the\n"
    "simulator did before; for benchmarks only.\n";

// Returns the exit status 2, so that main can report and leave in one statement.
int fail(const QString &message)
{
    QTextStream(stderr) << "kelvo-service-sim: " << message << Qt::endl;
    return 2;
}

bool writePortFile(const QString &path, int port)
{
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a script polling
    // for the file never reads half a number. Without the commit nothing appears under the path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::number(port) + '\n');
    return file.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString configPath, profilePath, portFile, logPath, worldPath;
    QString address = QStringLiteral("127.0.0.1");
    // -1 stands for no --port. At bind() it is turned into 0, so leaving the option out and giving
    // 0 both pick a free port.
    int port = -1;
    bool noDelay = true;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Handled before the check for a value, since help is the one option that takes none.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (i + 1 >= args.size())
            return fail(QStringLiteral("%1 needs a value\n").arg(arg) + QLatin1String(usage));
        // Steps over the value, so the loop never reads it as an option, even if it starts with
        // dashes. A repeated option keeps its last value.
        const QString value = args[++i];
        if (arg == QLatin1String("--config")) {
            configPath = value;
        } else if (arg == QLatin1String("--world")) {
            worldPath = value;
        } else if (arg == QLatin1String("--profile")) {
            profilePath = value;
        } else if (arg == QLatin1String("--port-file")) {
            portFile = value;
        } else if (arg == QLatin1String("--log")) {
            logPath = value;
        } else if (arg == QLatin1String("--tcp-nodelay")) {
            if (value != QLatin1String("on") && value != QLatin1String("off"))
                return fail(QStringLiteral("--tcp-nodelay takes on or off"));
            noDelay = value == QLatin1String("on");
        } else if (arg == QLatin1String("--address")) {
            const auto parsed = Ipv4::parse(value);
            if (!parsed)
                return fail(QStringLiteral("--address takes an IPv4 address, not \"%1\"").arg(value));
            // The address is written back from its parsed form, so the server and the messages use
            // the same spelling.
            address = Ipv4::format(*parsed);
        } else if (arg == QLatin1String("--port")) {
            bool ok = false;
            port = value.toInt(&ok);
            // 0 is allowed and asks for a free port; text that is no number fails through ok.
            if (!ok || port < 0 || port > 65535)
                return fail(QStringLiteral("bad port \"%1\"").arg(value));
        } else {
            return fail(QStringLiteral("unknown option \"%1\"\n").arg(arg) + QLatin1String(usage));
        }
    }
    if (configPath.isEmpty())
        return fail(QStringLiteral("--config is required\n") + QLatin1String(usage));

    QString error;
    auto config = SimConfig::fromFile(configPath, &error);
    if (!config)
        return fail(error);
    if (!worldPath.isEmpty()) {
        const auto world = SimWorld::fromFile(worldPath, &error);
        if (!world)
            return fail(error);
        // Must come before the service is built, because SimService takes its own copy of the
        // configuration and would not see later changes.
        config->applyWorld(*world);
    }
    // The built-in profile is wrapped in an optional so both branches have one type and share the
    // check below.
    auto profile = profilePath.isEmpty() ? std::optional(ServiceProfile::builtIn())
                                         : ServiceProfile::fromFile(profilePath, &error);
    if (!profile)
        return fail(error);
    // Declared before the server, as the service is, because the server keeps references to both;
    // locals are destroyed in reverse order, so it goes first.
    RequestLog log;
    if (!log.open(logPath, &error))
        return fail(error);

    SimService service(*config, *profile);
    SimHttpServer server(service, log);
    // Comes before bind() because the option is applied to the listening socket when that is
    // created.
    server.setNoDelay(noDelay);
    const int bound = server.bind(address, port < 0 ? 0 : port, &error);
    if (bound < 0)
        return fail(error);
    // The real port is known only after bind(). It has to be set before the port file appears and
    // requests are served, or discovery answers would fill "{port}" with 0.
    service.setPort(bound);
    // Written only once the port is bound, so the number in the file is final, also when a free
    // port was picked.
    if (!portFile.isEmpty() && !writePortFile(portFile, bound))
        return fail(QStringLiteral("cannot write %1").arg(portFile));
    QTextStream(stderr) << "kelvo-service-sim: listening on " << address << ':' << bound << Qt::endl;
    // Blocks for as long as the server runs; if listen() reports failure, the process ends with
    // status 2.
    return server.listen() ? 0 : fail(QStringLiteral("the server stopped"));
}
