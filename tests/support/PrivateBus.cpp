/*
 * Runs a dbus-daemon from a configuration written into the given directory and puts its address
 * into this process's environment. start saves the earlier address, and the destructor puts that
 * back before ending the daemon. waitForName asks the bus itself, so it needs a start that
 * returned true.
 */
#include "support/PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

PrivateBus::PrivateBus(const QString &home)
    : m_home(home)
{
}

PrivateBus::~PrivateBus()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_previous);
    m_daemon.kill();
    m_daemon.waitForFinished();
}

bool PrivateBus::start()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty() || !QDir().mkpath(m_home))
        return false;
    const QString config = m_home + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=" +
               m_home.toUtf8() +
               "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
               "eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
               "</policy></busconfig>\n");
    file.close();
    // --nofork keeps the daemon as the direct child, so that killing m_daemon really ends it.
    m_daemon.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForReadyRead(10000))
        return false;
    // With unix:dir the daemon picks the socket's name itself, so its address is known only from
    // this first line of output.
    m_address = m_daemon.readLine().trimmed();
    m_previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
    return true;
}

bool PrivateBus::waitForName(const char *name)
{
    const QString send = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    return QTest::qWaitFor(
        [&] {
            // Each round runs a new dbus-send. One that has not answered within 5 s is killed and
            // counts as "not owned yet", and the rounds go on for up to 20 s.
            QProcess ask;
            ask.start(send,
                      {QStringLiteral("--bus=") + QString::fromUtf8(m_address), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                       QStringLiteral("string:") + QLatin1String(name)});
            const bool answered = ask.waitForFinished(5000);
            if (!answered)
                ask.kill();
            return answered && ask.readAllStandardOutput().contains("boolean true");
        },
        20000);
}
