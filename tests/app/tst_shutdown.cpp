/*
 * Brings up a simulated connection, runs ShutdownSequence once and checks the network at two
 * moments: when the tunnel is about to be hung up, and after the sequence has returned. The first
 * moment is visible only from inside the dialer, so a forwarding wrapper takes the place of the
 * platform's own and calls back into the test. A hot key that throws gives the sequence one step
 * that must fail. Both replacements are made before the connection starts, and the changed network
 * is checked before the shutdown, so that finding it restored proves something.
 */
#include "app/ShutdownSequence.h"
#include "connection/ConnectionEngine.h"
#include "netconfig/NetworkConfig.h"
#include "platform/HotKeys.h"
#include "platform/sim/SimNetworkAdapters.h"
#include "platform/sim/SimRouteTable.h"
#include "settings/Settings.h"
#include "support/EngineFixture.h"

#include <QFile>
#include <QTest>

#include <stdexcept>

namespace {

// Passes every call on to the simulated dialer; before a hang-up it lets the test look at the
// computer's network.
struct WatchingDialer : Dialer {
    // Takes over the inner dialer; the parameters hide the members of the same name, so the moves
    // read from the parameters.
    WatchingDialer(std::unique_ptr<Dialer> inner, std::function<void()> beforeHangUp)
        : inner(std::move(inner))
        , beforeHangUp(std::move(beforeHangUp))
    {
    }
    int writeEntry(const DialEntry &e) override { return inner->writeEntry(e); }
    int setCredentials(const QString &n, const DialCredentials &c) override { return inner->setCredentials(n, c); }
    bool entryExists(const QString &n) override { return inner->entryExists(n); }
    void deleteEntry(const QString &n) override { inner->deleteEntry(n); }
    int dial(const QString &n, DialHandle *h) override { return inner->dial(n, h); }
    QString lastErrorText() const override { return inner->lastErrorText(); }
    DialCause lastErrorCause() const override { return inner->lastErrorCause(); }
    DialStatus status(DialHandle h) override { return inner->status(h); }
    DialHandle activeDial(QString *n) override { return inner->activeDial(n); }
    bool hangUp(DialHandle h, int waitMs) override
    {
        // Has to come before the forwarded call, while the inner dialer has not yet been told to
        // drop the tunnel.
        beforeHangUp();
        return inner->hangUp(h, waitMs);
    }
    DialProjection projection(DialHandle h) override { return inner->projection(h); }
    DialCounters counters(DialHandle h) override { return inner->counters(h); }
    void resetCounters(DialHandle h) override { inner->resetCounters(h); }
    bool acceptsLoopbackServers() const override { return inner->acceptsLoopbackServers(); }
    void setRecoveryJournal(RecoveryJournal *journal) override { inner->setRecoveryJournal(journal); }

    std::unique_ptr<Dialer> inner;
    std::function<void()> beforeHangUp;
};

struct FailingHotKeys : HotKeys {
    bool available() const override { return true; }
    bool registerKey(const QString &) override { return false; }
    // An exception is the failure under test: the sequence has to catch it, note the step by name
    // and carry on.
    void unregisterKey() override { throw std::runtime_error("the display went away"); }
};

} // namespace

class TestShutdown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("KELVO_TIME_SCALE", "0.01"); }

    // Connected with the local network blocked and a preset DNS: the shutdown puts the routes and
    // the DNS back before the tunnel is hung up, leaves no journal, and a failing step (the hot
    // key here) does not stop the ones after it.
    void restoresTheNetworkBeforeTheTunnelGoes()
    {
        EngineFixture f;
        SimRouteTable &routes = f.platform->simulation()->routes();
        SimNetworkAdapters &adapters = f.platform->simulation()->adapters();
        // A copy from before connecting, the reference for the three route comparisons below.
        const QList<RouteRow> before = routes.routes();
        struct AtHangUp {
            bool seen = false;
            bool routesBack = false;
            QString dnschanged;
        } atHangUp;
        // The simulated dialer moves into the wrapper before the pointer is assigned, so it lives
        // on beneath it.
        f.platform->dialer = std::make_unique<WatchingDialer>(std::move(f.platform->dialer), [&] {
            // Keeps the first hang-up only: a later one could find the network restored by then
            // and cover up a wrong order.
            if (atHangUp.seen)
                return;
            atHangUp = {true, routes.routes() == before, f.engine->network().dns().dnschanged()};
        });
        f.platform->hotKeys = std::make_unique<FailingHotKeys>();
        f.settings->setFlag(Settings::Flag::stoplocalcheck, true);

        Session &s = f.app->session;
        s.loggedin = true;
        s.loginuser = u"demo"_qs;
        s.loginpass = u"demo123"_qs;
        s.directip = u"127.0.0.9"_qs;
        NetworkConfig &network = f.engine->network();
        network.dns().firstShow(u"2"_qs, u"119.29.29.29,182.254.116.116"_qs);
        ConnectionEngine &connection = f.engine->connection();
        // Makes sure the flag has reached the connection's own settings before it connects.
        QVERIFY(connection.settings().stoplocalcheck);
        connection.connectLine({u"L"_qs, true, u"127.0.0.11"_qs, u"1"_qs, DialProtocol::Pptp, false});
        // Waits with the event loop running, so the connection can finish after connectLine() has
        // returned.
        QTRY_VERIFY(connection.connected());
        // Without a change here, routesBack would be true even if the shutdown restored nothing.
        QVERIFY(routes.routes() != before);
        QCOMPARE(network.dns().dnschanged(), u"2"_qs);
        const QString journal = f.platform->machineStateDir() + u'/' + NetworkJournal::fileName();
        // Seen to exist while connected, so its absence at the end shows that the shutdown removed
        // it.
        QVERIFY(QFile::exists(journal));

        bool trayAfterHangUp = false;
        // The callback copies seen at the moment it is called, so the flag becomes true only if
        // the hang-up came first.
        const QStringList failed =
            ShutdownSequence::run(*f.engine, [&] { trayAfterHangUp = atHangUp.seen; });
        // Exactly one entry: the hot key failed, and no other step was reported.
        QCOMPARE(failed, QStringList{u"release the hot key"_qs});
        QVERIFY(atHangUp.seen);
        QVERIFY(atHangUp.routesBack);
        // It was "2" while connected, so the DNS had already been put back when the hang-up began.
        QCOMPARE(atHangUp.dnschanged, u"1"_qs);
        QVERIFY(trayAfterHangUp);
        QVERIFY(!connection.connected());
        QCOMPARE(routes.routes(), before);
        QCOMPARE(adapters.adapters().first().nameServers, QStringList());
        QVERIFY(!QFile::exists(journal));
        QCOMPARE(f.settings->loadLineChoice().area, u"-1"_qs); // saved (nothing was selected)
        // Nothing of the connection runs on: no drop watch, no redial.
        QVERIFY(!connection.autodialstatus().isActive() && !connection.rast12().isActive());
    }
};

QTEST_GUILESS_MAIN(TestShutdown)
#include "tst_shutdown.moc"
