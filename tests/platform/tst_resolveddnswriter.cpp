// The systemd-resolved writer against a stand-in for resolved on a private bus of the test's own
// (set as the system bus): which calls reach it for the tunnel's link and for the local one.
#include "platform/linux/ResolvedDnsWriter.h"
#include "support/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// resolved's manager object: records each call as one line of text and answers it, or refuses
// the method named in refused.
class FakeResolved : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QStringList words{message.member()};
        for (const QVariant &v : message.arguments())
            words << describe(v);
        QMutexLocker lock(&m_mutex);
        m_calls << words.join(QLatin1Char(' '));
        connection.send(message.member() == m_refused
                            ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                       QStringLiteral("refused"))
                            : message.createReply());
        return true;
    }

    QStringList takeCalls()
    {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_calls, {});
    }

    void refuse(const QString &method)
    {
        QMutexLocker lock(&m_mutex);
        m_refused = method;
    }

private:
    // a(iay) as "family:a.b.c.d", a(sb) as "domain:routing", anything else as its text.
    static QString describe(const QVariant &v)
    {
        if (!v.canConvert<QDBusArgument>())
            return v.toString();
        const QDBusArgument arg = v.value<QDBusArgument>();
        QStringList items;
        const QString signature = arg.currentSignature();
        arg.beginArray();
        while (!arg.atEnd()) {
            arg.beginStructure();
            if (signature == QLatin1String("a(iay)")) {
                int family = 0;
                QByteArray bytes;
                arg >> family >> bytes;
                QStringList parts;
                for (const char b : bytes)
                    parts << QString::number(uchar(b));
                items << QStringLiteral("%1:%2").arg(family).arg(parts.join(QLatin1Char('.')));
            } else {
                QString domain;
                bool routing = false;
                arg >> domain >> routing;
                items << domain + (routing ? QStringLiteral(":routing") : QString());
            }
            arg.endStructure();
        }
        arg.endArray();
        return items.join(QLatin1Char(','));
    }

    QMutex m_mutex;
    QStringList m_calls;
    QString m_refused;
};

} // namespace

class TestResolvedDnsWriter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    std::unique_ptr<PrivateBus> m_bus;
    QThread m_thread; // resolved answers there while the writer's calls block this thread
    FakeResolved m_resolved;

private Q_SLOTS:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateBus>(m_home.filePath(QStringLiteral("bus")));
        if (!m_bus->start())
            QSKIP("dbus-daemon is not installed");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus->address());
        m_resolved.moveToThread(&m_thread);
        m_thread.start();
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(m_bus->address()), QStringLiteral("r"));
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/resolve1"), &m_resolved));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.resolve1")));
        QVERIFY(ResolvedDnsWriter::isRunning());
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("r"));
        m_thread.quit();
        m_thread.wait();
    }

    // The tunnel's link takes every look-up: its servers, the routing domain "~." and the
    // default-route flag, in that order. The local adapter only gets its servers, and an empty
    // list reverts the link (domains and flag with it).
    void tunnelLinkTakesEveryLookup()
    {
        ResolvedDnsWriter writer;
        QVERIFY(writer.setTunnelServers(QStringLiteral("ppp0"), 7,
                                        {QStringLiteral("10.1.1.53"), QStringLiteral("10.1.1.54")}));
        QCOMPARE(m_resolved.takeCalls(), (QStringList{QStringLiteral("SetLinkDNS 7 2:10.1.1.53,2:10.1.1.54"),
                                                      QStringLiteral("SetLinkDomains 7 .:routing"),
                                                      QStringLiteral("SetLinkDefaultRoute 7 true")}));

        QVERIFY(writer.setServers(QStringLiteral("eth0"), 2, {QStringLiteral("119.29.29.29")}));
        QCOMPARE(m_resolved.takeCalls(), QStringList{QStringLiteral("SetLinkDNS 2 2:119.29.29.29")});

        QVERIFY(writer.setTunnelServers(QStringLiteral("ppp0"), 7, {}));
        QCOMPARE(m_resolved.takeCalls(), QStringList{QStringLiteral("RevertLink 7")});
    }

    // A link whose look-ups cannot all be routed there is not a protected tunnel.
    void refusedRoutingIsAFailure_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::addColumn<int>("calls");
        QTest::newRow("servers") << QStringLiteral("SetLinkDNS") << 1;
        QTest::newRow("routing domain") << QStringLiteral("SetLinkDomains") << 2;
        QTest::newRow("default route") << QStringLiteral("SetLinkDefaultRoute") << 3;
    }

    void refusedRoutingIsAFailure()
    {
        QFETCH(QString, refused);
        m_resolved.refuse(refused);
        ResolvedDnsWriter writer;
        QVERIFY(!writer.setTunnelServers(QStringLiteral("ppp0"), 7, {QStringLiteral("10.1.1.53")}));
        QTEST(int(m_resolved.takeCalls().size()), "calls");
        m_resolved.refuse(QString());
    }
};

QTEST_GUILESS_MAIN(TestResolvedDnsWriter)
#include "tst_resolveddnswriter.moc"
