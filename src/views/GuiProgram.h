#pragma once

class QApplication;
struct PlatformOptions;
struct ServiceProfile;

// The desktop program's entry: the application title, the main window (whose creation runs the
// login), the hidden instances, then the message loop. Returns the exit status: 0 also when the
// login window was closed without a login.
int runGuiProgram(QApplication &app, const ServiceProfile &profile, const PlatformOptions &options);
