#pragma once

#include <QStringList>

#include <functional>

class EngineAssembly;

// The end of a run, one sequence for every way out: the window's close, the tray's exit, a
// termination signal to kelvo and the end of kelvo-cli connect. In order: the selected area and
// line are saved (after a login), the hot key is released, the batch speed test stops, our
// routes go and the default route comes back, the DNS goes back, the tunnel is torn down, the
// tray icon goes. Each step is guarded: a failing step is logged and the next one runs, so one
// failure never leaves the rest undone (the recovery journal holds whatever is left).
namespace ShutdownSequence {

// removeTrayIcon: the desktop program's last step (none for kelvo-cli). Returns the names of the
// steps that failed.
QStringList run(EngineAssembly &engine, const std::function<void()> &removeTrayIcon = {});

} // namespace ShutdownSequence
