// kelvo-netd-client --state-dir DIR --entry NAME --server ADDR --user NAME --direct ADDR
//                   --dns LIST --set-dns LIST [--l2tp]
// kelvo-netd-client --access: prints what the helper platform tells this user before a connect
//                   ("granted", "missing", "refused: REASON") and ends.
// Reads the password from the first line of stdin. Through the network helper (the platform
// "helper", socket from KELVO_NETD_SOCKET) and the engine's own network configuration: reads the
// local DNS, blocks the local network, dials, sets the preset DNS, prints "ready" (or "failed CODE
// TEXT") and waits on stdin. When stdin ends it hangs up, undoes the routes and the DNS and
// prints "done", so a test can compare the network before and after, or kill it on the way.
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
    if (args.contains(QStringLiteral("--access"))) {
        const NetworkAccess access = createPlatform({PlatformKind::Helper, {}})->networkAccess();
        if (access.kind == NetworkAccess::Kind::Granted)
            std::printf("granted\n");
        else if (access.kind == NetworkAccess::Kind::HelperMissing)
            std::printf("missing\n");
        else
            std::printf("refused: %s\n", qPrintable(access.reason));
        return 0;
    }
    std::string password;
    std::getline(std::cin, password);

    PlatformOptions options{PlatformKind::Helper, value("--state-dir")};
    const auto platform = createPlatform(options);
    NetworkConfig network(*platform);
    Dialer &dialer = *platform->dialer;

    network.dns().firstShow(QStringLiteral("2"), value("--set-dns"));
    const QString server = value("--server");
    network.routes().prepareBeforeDial(value("--direct"), true, value("--dns"), [&] { return server; });

    DialEntry entry;
    entry.name = value("--entry");
    entry.server = server;
    entry.protocol = args.contains(QStringLiteral("--l2tp")) ? DialProtocol::L2tp : DialProtocol::Pptp;
    const DialOutcome dialled =
        dialUntilUp(dialer, entry, value("--user").toUtf8(), QByteArray::fromStdString(password));
    const int code = dialled.code;
    const DialHandle handle = dialled.handle;
    if (code != DialState::Connected) {
        std::printf("failed %d %s\n", code, qPrintable(dialer.lastErrorText()));
        std::fflush(stdout);
    } else {
        network.dns().applyAfterConnect(dialer.projection(handle).localAddress, dialer.projection(handle).dnsServers);
        std::printf("ready\n");
        std::fflush(stdout);
        char c;
        while (::read(0, &c, 1) > 0) {
        }
    }
    dialer.hangUp(handle, 3000);
    dialer.deleteEntry(entry.name);
    network.routes().connectionEnded();
    network.routes().shutdown();
    network.dns().restorelocaldns();
    std::printf("done\n");
    std::fflush(stdout);
    return code == DialState::Connected ? 0 : 1;
}
