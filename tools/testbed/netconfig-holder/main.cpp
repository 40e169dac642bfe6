// kelvo-netconfig-holder --state-dir DIR --direct ADDR --server ADDR --dns LIST [--set-dns LIST]
// Blocks the local network (and optionally sets DNS) through the real engine, prints "ready" and
// then waits on stdin, so a test can kill it in the middle of a session.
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
    const QString server = value("--server");
    network.routes().prepareBeforeDial(value("--direct"), true, value("--dns"), [&] { return server; });
    const QString dns = value("--set-dns");
    if (!dns.isEmpty()) {
        network.dns().firstShow(QStringLiteral("2"), dns);
        network.dns().applyPresetAfterConnect(QString());
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
