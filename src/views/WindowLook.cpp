/*
 * Supplies the fonts, the icon and the size and position helpers that windows share. centre()
 * works from the frame the window has when called, so the size must be set before it.
 */
#include "views/WindowLook.h"

#include "views/ViewResources.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace WindowLook {

QFont baseFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Sans Serif")});
    font.setPixelSize(12);
    return font;
}

QFont boldFont(const QFont &font)
{
    QFont bold = font;
    // A style name picks the face; the weight then only asks for emboldening.
    bold.setStyleName(QFontInfo(font).styleName());
    bold.setBold(true);
    return bold;
}

void fixClientSize(QWidget *window, QSize client)
{
    window->setFixedSize(client);
}

void centre(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    // The available area leaves out panels and taskbars: a 400 x 300 frame in 1920 x 1040 starts
    // at (760, 370).
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

QIcon appIcon()
{
    // The icon files live in the static library's resources, which must be registered before
    // addFile() looks for them.
    registerViewResources();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addFile(QStringLiteral(":/kelvo/app-icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace WindowLook
