#include "views/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QLoggingCategory>
#include <QVariantMap>

namespace {

Q_LOGGING_CATEGORY(lcNotifications, "kelvo.views.notifications", QtWarningMsg)

const QString service = QStringLiteral("org.freedesktop.Notifications");

bool serviceThere(const QDBusConnection &bus)
{
    QDBusConnectionInterface *daemon = bus.interface();
    if (!daemon)
        return false;
    if (daemon->isServiceRegistered(service).value())
        return true;
    const QDBusReply<QStringList> startable = daemon->activatableServiceNames();
    return startable.isValid() && startable.value().contains(service);
}

} // namespace

bool DesktopNotifications::notify(const QString &appName, const QString &title, const QString &text, int ms)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !serviceThere(bus)) {
        qCDebug(lcNotifications) << "no notification service on the session bus";
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                                       service, QStringLiteral("Notify"));
    // Servers may read the body as simple markup: service texts are escaped so they show as typed.
    call << appName << uint(0) << QString() << title << text.toHtmlEscaped() << QStringList() << QVariantMap()
         << ms;
    if (!bus.send(call)) {
        qCDebug(lcNotifications) << "the notice could not be sent:" << bus.lastError().message();
        return false;
    }
    return true;
}
