#pragma once

class QApplication;
class StartupWarmUp;
struct ProgramOptions;

// The desktop program's entry: the engine assembly with the graphical desktop and message boxes,
// the login window first, the main window built behind it, the hidden instances, then the message
// loop.
// warmUp, when given, has read the font configuration before the login window is built.
// Returns the exit status: 0 also when the login window was closed without a login.
int runGuiProgram(QApplication &app, const ProgramOptions &options, StartupWarmUp *warmUp = nullptr);
