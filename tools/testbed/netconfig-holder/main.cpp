// kelvo-netconfig-holder --state-dir DIR --direct ADDR --server ADDR --dns LIST [--set-dns LIST]
// Reads the local DNS, blocks the local network and optionally sets DNS through the real engine,
// prints "ready" and then waits on stdin, so a test can kill it in the middle of a session.
#include "netconfig/NetworkConfig.h"
#include "platform/factory/PlatformFactory.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto value = [&](const char *name) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
    };
    PlatformOptions options;
    options.stateDir = value("--state-dir");
    const auto platform = createPlatform(options);
    NetworkConfig network(*platform);
    // As the program does: the local DNS is read at first show, before the block takes the
    // default route (and with it the way to find the local adapter) away.
    const QString dns = value("--set-dns");
    network.dns().firstShow(dns.isEmpty() ? QString() : QStringLiteral("2"), dns);
    const QString server = value("--server");
    network.routes().prepareBeforeDial(value("--direct"), true, value("--dns"), [&] { return server; });
    network.dns().applyAfterConnect(QString(), {});
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
