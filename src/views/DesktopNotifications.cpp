/*
 * Shows a desktop notification through the bus module's notify function; a missing module or a
 * failed call gives false and a debug message with the reason.
 */
#include "views/DesktopNotifications.h"

#include "core/LoadableModule.h"
#include "modules/bus/BusModule.h"

#include <QLoggingCategory>

namespace {

// The warning threshold hides the debug message below unless logging rules enable it.
Q_LOGGING_CATEGORY(lcNotifications, "kelvo.views.notifications", QtWarningMsg)

} // namespace

bool DesktopNotifications::notify(const QString &appName, const QString &title, const QString &text, int ms)
{
    auto *send = LoadableModule::function<BusModule::Notify>(BusModule::name, BusModule::notify);
    QString why;
    if (!send || !send(appName, title, text, ms, &why)) {
        qCDebug(lcNotifications) << (send ? why : QStringLiteral("no bus module"));
        return false;
    }
    return true;
}
