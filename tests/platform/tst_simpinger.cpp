/*
 * Pings literal addresses and names through SimPinger and compares the status, address and
 * round-trip time of each PingResult with the built-in or set values. Each test builds its own
 * pinger, so what one test sets is not carried over to another through the object. What they do
 * share is the time scale in the environment, which initTestCase sets first and on which the
 * measured minimum times depend.
 */
#include "platform/sim/SimPinger.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTest>

#include <thread>
#include <vector>

using Status = PingResult::Status;

class TestSimPinger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void builtInResultsAreDeterministic();
    void namesResolveToFixedAddresses();
    void control();
    void blocksForTheScaledLatency_data();
    void blocksForTheScaledLatency();
    void callersDoNotWaitForEachOther();
};

void TestSimPinger::initTestCase()
{
    // Before the first scaled wait: one tenth of every latency and time-out.
    qputenv("KELVO_TIME_SCALE", "0.1");
}

void TestSimPinger::builtInResultsAreDeterministic()
{
    SimPinger first;
    SimPinger second;
    int lost = 0;
    // Two separate pingers must agree on each address, so a result may depend on the address but
    // not on the instance or on earlier pings.
    for (int i = 1; i <= 40; ++i) {
        const QString address = QStringLiteral("10.1.0.%1").arg(i);
        const PingResult a = first.ping({address, 56, 64, 1000});
        const PingResult b = second.ping({address, 56, 64, 1000});
        QCOMPARE(a.status, b.status);
        QCOMPARE(a.roundTripMs, b.roundTripMs);
        QCOMPARE(a.address, address);
        // A negative latency marks an address that never answers. The others stay below 300 ms,
        // well inside the 1000 ms time-out, so they must reply.
        const int latency = SimPinger::builtInLatency(address);
        if (latency < 0) {
            QCOMPARE(a.status, Status::TimedOut);
            ++lost;
        } else {
            QCOMPARE(a.status, Status::Reply);
            QCOMPARE(a.roundTripMs, double(latency));
            QVERIFY(latency >= 1 && latency < 300);
        }
    }
    // The demo table shows both ranked lines and lines that never answer.
    QVERIFY(lost > 0 && lost < 20);
}

void TestSimPinger::namesResolveToFixedAddresses()
{
    SimPinger pinger;
    // The latency is set for the address while the ping below uses the name.
    pinger.setLatency(QStringLiteral("127.0.0.1"), 0);
    QCOMPARE(pinger.ping({QStringLiteral("localhost"), 32, 64, 1000}).address, QStringLiteral("127.0.0.1"));

    // Only the address is read here, not the status, so the short time-out of 10 does no harm if
    // the host turns out to be slow or lost.
    const QString address = pinger.ping({QStringLiteral("sh01.example.net"), 32, 64, 10}).address;
    QCOMPARE(pinger.ping({QStringLiteral("SH01.example.net"), 32, 64, 10}).address, address);
    QVERIFY(QHostAddress(address).isInSubnet(QHostAddress(QStringLiteral("198.18.0.0")), 15));

    QCOMPARE(pinger.ping({QStringLiteral("  "), 32, 64, 1000}).status, Status::Unresolved);
}

void TestSimPinger::control()
{
    SimPinger pinger;
    const QString a = QStringLiteral("10.2.0.1");
    const QString b = QStringLiteral("10.2.0.2");
    pinger.setLatency(a, 42);
    pinger.setLost(b);
    pinger.setUnresolvable(QStringLiteral("gone.example.net"));

    const PingResult replied = pinger.ping({a, 56, 64, 4000});
    QCOMPARE(replied.status, Status::Reply);
    QCOMPARE(replied.roundTripMs, 42.0);
    QCOMPARE(pinger.ping({a, 56, 64, 42}).status, Status::TimedOut); // the reply comes too late
    QCOMPARE(pinger.ping({b, 56, 64, 10}).status, Status::TimedOut);
    QCOMPARE(pinger.ping({QStringLiteral("gone.example.net"), 56, 64, 10}).status, Status::Unresolved);
    // Both pings of this address count, the one that was answered and the one that timed out at
    // exactly 42 ms.
    QCOMPARE(pinger.pingCount(a), 2);
    QCOMPARE(pinger.pingCount(b), 1);

    pinger.setFailing(true);
    const PingResult failed = pinger.ping({a, 56, 64, 4000});
    QCOMPARE(failed.status, Status::Error);
    QVERIFY(!failed.error.isEmpty());

    // Reset drops the counts, the set latency and the failure mode together. If the built-in
    // latency is negative, the round trip is expected to be 0, hence the qMax.
    pinger.reset();
    QCOMPARE(pinger.pingCount(a), 0);
    const PingResult builtIn = pinger.ping({a, 56, 64, 4000});
    QCOMPARE(builtIn.roundTripMs, qMax(0.0, double(SimPinger::builtInLatency(a))));
}

void TestSimPinger::blocksForTheScaledLatency_data()
{
    QTest::addColumn<bool>("lost");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("minimumMs");
    // The minimum is the shorter of latency and time-out times 0.1: 300 gives 30 ms, and a lost
    // ping waits out its time-out, so 4000 gives 400 ms.
    QTest::newRow("reply after 300 ms") << false << 4000 << 30;
    QTest::newRow("lost, batch time-out") << true << 4000 << 400;
    QTest::newRow("lost, single time-out") << true << 1000 << 100;
}

void TestSimPinger::blocksForTheScaledLatency()
{
    QFETCH(bool, lost);
    QFETCH(int, timeout);
    QFETCH(int, minimumMs);
    SimPinger pinger;
    const QString address = QStringLiteral("10.3.0.1");
    if (lost)
        pinger.setLost(address);
    else
        pinger.setLatency(address, 300);
    QElapsedTimer elapsed;
    elapsed.start();
    const PingResult result = pinger.ping({address, 56, 64, timeout});
    QVERIFY(elapsed.elapsed() >= minimumMs);
    QCOMPARE(result.status, lost ? Status::TimedOut : Status::Reply);
}

void TestSimPinger::callersDoNotWaitForEachOther()
{
    SimPinger pinger;
    constexpr int kCallers = 20;
    for (int i = 0; i < kCallers; ++i)
        pinger.setLatency(QStringLiteral("10.4.0.%1").arg(i), 1000); // 100 ms each when scaled
    QElapsedTimer elapsed;
    elapsed.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < kCallers; ++i)
        threads.emplace_back([&pinger, i] { pinger.ping({QStringLiteral("10.4.0.%1").arg(i), 56, 64, 4000}); });
    // The threads hold a reference to the local pinger, so all of them must be joined before it
    // goes out of scope, and before the total time is read.
    for (auto &thread : threads)
        thread.join();
    // One after the other they would take 2000 ms.
    QVERIFY2(elapsed.elapsed() < 1500, qPrintable(QString::number(elapsed.elapsed())));
}

QTEST_GUILESS_MAIN(TestSimPinger)
#include "tst_simpinger.moc"
