#include "platform/x11/DesktopHotKeys.h"

#include "platform/unavailable/UnavailableHotKeys.h"
#include "platform/x11/X11HotKeys.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <xcb/xcb.h>

Q_DECLARE_LOGGING_CATEGORY(lcHotKeys)

std::unique_ptr<HotKeys> createDesktopHotKeys()
{
    // Under XWayland a grab sees only the keys pressed in X11 windows, so a Wayland session has no
    // hot key even when Qt runs on its xcb platform.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    const bool wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    if (app && !wayland && QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
            xcb_connection_t *connection = x11->connection();
            const xcb_screen_t *screen =
                connection ? xcb_setup_roots_iterator(xcb_get_setup(connection)).data : nullptr;
            if (screen)
                return std::make_unique<X11HotKeys>(connection, screen->root);
        }
    }
    qCDebug(lcHotKeys) << "no X11 display: the hot key is not available";
    return std::make_unique<UnavailableHotKeys>();
}
