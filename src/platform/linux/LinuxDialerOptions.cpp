/*
 * Builds the dialer's options from the built-in paths, the effective user id and the environment,
 * which is read afresh on each call.
 */
#include "platform/linux/LinuxDialerOptions.h"

#include <QtGlobal>

#include <unistd.h>

LinuxDialerOptions LinuxDialerOptions::fromEnvironment()
{
    LinuxDialerOptions options;
    auto override = [](const char *name, QString *value) {
        const QString set = qEnvironmentVariable(name);
        // A variable set to an empty string counts as unset, so the default path stays.
        if (!set.isEmpty())
            *value = set;
    };
    override("KELVO_PPPD", &options.pppd);
    override("KELVO_PPTP", &options.pptp);
    override("KELVO_XL2TPD", &options.xl2tpd);
    if (geteuid() == 0) {
        options.runtimeDir = QStringLiteral("/run/kelvo");
    } else {
        const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
        options.runtimeDir =
            xdg.isEmpty() ? QStringLiteral("/tmp/kelvo-%1").arg(geteuid()) : xdg + QStringLiteral("/kelvo");
    }
    // Comes last, so it wins over the directory picked by user id.
    override("KELVO_RUNTIME_DIR", &options.runtimeDir);
    return options;
}
