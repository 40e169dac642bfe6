#pragma once

#include <QString>

// One running client per user and state directory. A second start of the program first asks the
// running one to show its window; when one answered, the second start ends there. Otherwise it
// goes on and listens itself (ControlServer::listen, which also tells a client that started at the
// same moment).
namespace SingleInstance {

bool showRunning(const QString &socketPath);

} // namespace SingleInstance
