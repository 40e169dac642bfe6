#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// A session bus of the test's own: nothing is started on demand, and the test points
// DBUS_SESSION_BUS_ADDRESS at it while it lives.
class PrivateBus
{
public:
    explicit PrivateBus(const QString &home);
    ~PrivateBus();
    QString home() const { return m_home; }
    QByteArray address() const { return m_address; }

    // Starts dbus-daemon; false when it is not installed or did not come up.
    bool start();
    // Waits until a client owns name on this bus.
    bool waitForName(const char *name);

private:
    QString m_home;
    QProcess m_daemon;
    QByteArray m_address;
    QByteArray m_previous;
};
