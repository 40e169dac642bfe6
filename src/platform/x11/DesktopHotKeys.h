#pragma once

#include "platform/HotKeys.h"

#include <memory>

// The hot key this desktop offers: the X11 grab when the application runs on an X11 display,
// otherwise a backend that is not available. Needs a QGuiApplication for the X11 case.
std::unique_ptr<HotKeys> createDesktopHotKeys();
