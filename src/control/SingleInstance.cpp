#include "control/SingleInstance.h"

#include "control/ControlClient.h"

namespace SingleInstance {

bool showRunning(const QString &socketPath)
{
    // A client that answers at all runs, even when it has no window to show (kelvo-cli connect).
    return sendControlCommand(socketPath, QStringLiteral("show"), 5000).outcome == ControlReply::Outcome::Answered;
}

} // namespace SingleInstance
