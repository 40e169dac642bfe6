#pragma once

class QApplication;
struct ProgramOptions;

// The desktop program's entry: the engine assembly with the graphical desktop and message boxes,
// the main window (whose creation runs the login), the hidden instances, then the message loop.
// Returns the exit status: 0 also when the login window was closed without a login.
int runGuiProgram(QApplication &app, const ProgramOptions &options);
