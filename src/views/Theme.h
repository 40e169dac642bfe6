#pragma once

class QApplication;

// The light-blue look of every window: one style sheet, applied once at start.
void applyTheme(QApplication &app);

// Reads the theme's images once and drops them: the image reader looks up its format plugins on
// first use, which the first window then need not wait for. Safe on any thread once the
// application object exists.
void warmUpThemeImages();
