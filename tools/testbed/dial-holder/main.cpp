// kelvo-dial-holder --state-dir DIR --entry NAME --server ADDR --user NAME [--l2tp]
// Reads the password from the first line of stdin, dials with the platform's dialer while the
// engine's network configuration (and its recovery journal) is in place, prints "ready" when the
// tunnel is up (or "failed CODE") and then waits on stdin.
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
    std::printf("ready\n");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    dialer.hangUp(handle, 3000);
    return 0;
}
