// kelvo-dial-holder --state-dir DIR --entry NAME --server ADDR --user NAME [--l2tp]
//                   [--ipv6block] [--killswitch] [--allow ADDR,ADDR...]
// Reads the password from the first line of stdin, dials with the platform's dialer while the
// engine's network configuration (and its recovery journal) is in place, prints "ready" when the
// tunnel is up (or "failed CODE") and then waits on stdin. With --ipv6block or --killswitch the
// leak protection is engaged before the dial (the hosts of --allow and the server let through) and
// told of the tunnel once it is up; then the stdin lines "drop" (the tunnel is hung up as a drop
// would end it, the protection stays: "dropped") and "release" (the user's disconnect:
// "released") steer it.
#include "../DialUntilUp.h"
#include "netconfig/NetworkConfig.h"
#include "platform/factory/PlatformFactory.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto value = [&](const char *name) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
    };
    std::string password;
    std::getline(std::cin, password);

    PlatformOptions options;
    options.stateDir = value("--state-dir");
    const auto platform = createPlatform(options);
    NetworkConfig network(*platform);
    Dialer &dialer = *platform->dialer;

    LeakProtection &protection = network.protection();
    const bool protect = args.contains(QStringLiteral("--ipv6block")) || args.contains(QStringLiteral("--killswitch"));
    if (protect) {
        QStringList allowed = value("--allow").split(QLatin1Char(','), Qt::SkipEmptyParts);
        allowed << value("--server");
        if (!protection.engage(
                {args.contains(QStringLiteral("--ipv6block")), args.contains(QStringLiteral("--killswitch")), false}) ||
            !protection.allowHosts(allowed)) {
            std::printf("failed protection %s\n", qPrintable(protection.problem()));
            return 1;
        }
    }

    DialEntry entry;
    entry.name = value("--entry");
    entry.server = value("--server");
    entry.protocol = args.contains(QStringLiteral("--l2tp")) ? DialProtocol::L2tp : DialProtocol::Pptp;
    const DialOutcome dialled =
        dialUntilUp(dialer, entry, value("--user").toUtf8(), QByteArray::fromStdString(password));
    const int code = dialled.code;
    const DialHandle handle = dialled.handle;
    if (code != DialState::Connected) {
        std::printf("failed %d\n", code);
        return 1;
    }
    if (protect && !protection.setTunnel(dialer.projection(handle).interfaceName)) {
        std::printf("failed protection %s\n", qPrintable(protection.problem()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "drop") {
            dialer.hangUp(handle, 3000);
            std::printf(protection.setTunnel(QString()) ? "dropped\n" : "failed drop\n");
        } else if (line == "release") {
            std::printf(protection.release() ? "released\n" : "failed release\n");
        }
        std::fflush(stdout);
    }
    dialer.hangUp(handle, 3000);
    protection.release();
    return 0;
}
