#pragma once

#include <QFont>
#include <QIcon>
#include <QSize>

class QWidget;

// Shared pieces of every window's look.
namespace WindowLook {

// The windows' font: SimSun at 12 pixels where it exists, else the CJK fonts of the desktop.
QFont baseFont();
// A fixed-size window with the given client area, centred on the screen.
void fixClientSize(QWidget *window, QSize client);
void centre(QWidget *window);
// The program's icon (window and tray): a blue rounded square with a white "K".
QIcon appIcon();

} // namespace WindowLook
