#pragma once

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QSize>
#include <QWidget>

// Shared pieces of every window's look.
namespace WindowLook {

// The windows' font: SimSun at 12 pixels where it exists, else the CJK fonts of the desktop.
QFont baseFont();
// The bold form of a font: the regular face the font resolves to, emboldened as it is drawn, the
// way Windows draws SimSun bold. The desktop's CJK bold is a face file of its own (some 20 MB)
// whose loading would hold up the first window by several milliseconds.
QFont boldFont(const QFont &font);
// A fixed-size window with the given client area, centred on the screen.
void fixClientSize(QWidget *window, QSize client);
void centre(QWidget *window);
// The program's icon (window and tray): a blue rounded square with a white "K", drawn at 16, 24,
// 32, 48 and 64 pixels into the images of the resources.
QIcon appIcon();

// Names a child control after its designer name and puts it at its designer geometry.
template <typename W>
W *place(W *widget, const char *name, const QRect &geometry)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

} // namespace WindowLook
