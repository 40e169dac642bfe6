#include "platform/Platform.h"

#include <QDir>

QString Platform::machineStateDir() const
{
    if (!options.stateDir.isEmpty())
        return QDir(options.stateDir).absolutePath();
    return QStringLiteral("/var/lib/kelvo");
}
