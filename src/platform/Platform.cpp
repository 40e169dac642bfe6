#include "platform/Platform.h"

#include <QDir>

QString Platform::machineStateDir() const
{
    if (!options.stateDir.isEmpty())
        return QDir(options.stateDir).absolutePath();
    // As the user, the engine's own journal is the user's; the helper keeps the machine's.
    if (options.kind == PlatformKind::Helper) {
        const QString state = qEnvironmentVariable("XDG_STATE_HOME");
        return (state.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/state") : state) + QStringLiteral("/kelvo");
    }
    return QStringLiteral("/var/lib/kelvo");
}
