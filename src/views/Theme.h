#pragma once

class QApplication;

// The light-blue look of every window: one style sheet, applied once at start.
void applyTheme(QApplication &app);
