// kelvo-netd: the network helper. Runs as root and changes the network for the Kelvo clients that
// run as the user (see src/netd/NetdService.h).
//   kelvo-netd [--socket PATH] [--state-dir DIR] [--group NAME|GID]
#include "app/TerminationSignals.h"
#include "core/SecretMemory.h"
#include "netd/NetdAccess.h"
#include "netd/NetdServer.h"
#include "netd/NetdService.h"
#include "platform/helper/HelperProtocol.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    SecretMemory::keepOutOfCoreDumps();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString socketPath = HelperProtocol::socketPath();
    NetdService::Options options;
    QString group = QStringLiteral("kelvo");
    while (!args.isEmpty()) {
        const QString name = args.takeFirst();
        if (args.isEmpty() || !name.startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "usage: kelvo-netd [--socket PATH] [--state-dir DIR] [--group NAME|GID]\n");
            return 2;
        }
        const QString value = args.takeFirst();
        if (name == QLatin1String("--socket")) {
            socketPath = value;
        } else if (name == QLatin1String("--state-dir")) {
            options.stateDir = value;
        } else if (name == QLatin1String("--group")) {
            group = value;
        } else {
            std::fprintf(stderr, "kelvo-netd: unknown option %s\n", qPrintable(name));
            return 2;
        }
    }
    if (geteuid() != 0) {
        std::fprintf(stderr, "kelvo-netd: must run as root\n");
        return 1;
    }

    const NetdAccess access(group);
    options.access = &access;
    NetdService service(options);
    service.startUp();
    NetdServer server(service, access);
    QString why;
    if (!server.listen(socketPath, &why)) {
        std::fprintf(stderr, "kelvo-netd: %s\n", qPrintable(why));
        return 1;
    }
    // Stopping the helper puts back what a client still holds (the service's destructor).
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, [] { QCoreApplication::quit(); });
    std::fprintf(stderr, "kelvo-netd: listening on %s\n", qPrintable(socketPath));
    return app.exec();
}
