/*
 * Sends real ICMP echo requests from LinuxPinger to a responder running in a private network
 * namespace, and checks the status, address and round-trip time of each result. The setup opens
 * datagram ICMP sockets to every group and gives the responder its loss and delay table, so the
 * expected times in the tests come from the same helpers that built that table. Most tests run
 * once per socket kind, with the kind forced. What the responder recorded about the last request
 * to an address shows which size and TTL really went out.
 */
#include "platform/linux/LinuxPinger.h"
#include "support/IcmpResponder.h"
#include "support/NetNamespace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <thread>
#include <vector>

using Kind = IcmpSocket::Kind;
using Choice = LinuxPinger::SocketChoice;
Q_DECLARE_METATYPE(Kind)

namespace {

// The responder answers 10.77.0.0/24: .10-.13 after known delays, .9 never, .100-.139 for the
// concurrent callers, everything else at once.
constexpr int kConcurrent = 40;
// Entry i is the delay of host 10 + i, so .12 answers after 100 ms. The loops over this table
// count to a literal 4 and must change with it.
const int kKnownDelays[] = {0, 20, 100, 250};

QString host(int last)
{
    return QStringLiteral("10.77.0.%1").arg(last);
}

// Even callers get 5 to 43 ms and odd ones 151 to 189 ms. Even with the slack added, caller 38 may
// take less than 103 ms, so a reply meant for an odd neighbour falls outside its window.
int concurrentDelay(int i)
{
    // Neighbours differ a lot, so a reply handed to the wrong caller shows.
    return i % 2 ? 150 + i : 5 + i;
}

// Slack for the responder's own scheduling on a busy machine; the pinger's stamps are the kernel's.
constexpr double kSlackMs = 60;

// Forces the one socket kind, so a row cannot pass by falling back to the other. Anything but Raw,
// Kind::None included, becomes DatagramOnly.
Choice choiceFor(Kind kind)
{
    return kind == Kind::Raw ? Choice::RawOnly : Choice::DatagramOnly;
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Calls the row builder once per socket kind. The kind's name goes into the row names, which keeps
// the two sets of rows apart.
void addKindRows(const std::function<void(const char *kindName, Kind kind)> &addRows)
{
    addRows("raw", Kind::Raw);
    addRows("datagram", Kind::Datagram);
}

} // namespace

class TestLinuxPinger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void socketChoice_data();
    void socketChoice();
    void knownDelays_data();
    void knownDelays();
    void noReply_data();
    void noReply();
    void hostNames();
    void dataSizeAndTtl_data();
    void dataSizeAndTtl();
    void concurrentCallers_data();
    void concurrentCallers();
    void errors_data();
    void errors();
    void datagramRefusedWithoutRawIsError();

private:
    // Started once in initTestCase and shared by all the tests, so its record of requests carries
    // over from one test to the next.
    IcmpResponder m_responder;
};

void TestLinuxPinger::initTestCase()
{
    // The namespace has to come first: the group range written next and the responder's network
    // then belong to it and not to the machine. A skip here skips every test of the class.
    QString why;
    if (!NetNamespace::enterPrivateNetwork(&why))
        QSKIP(qPrintable(why));
    // Datagram ICMP sockets for every group, in this namespace only.
    QVERIFY(writeFile(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"), "0 2147483647\n"));

    QStringList args{QStringLiteral("--net"), QStringLiteral("10.77.0.0/24"), QStringLiteral("--loss"), host(9)};
    for (int i = 0; i < 4; ++i)
        args << QStringLiteral("--delay") << QStringLiteral("%1=%2").arg(host(10 + i)).arg(kKnownDelays[i]);
    for (int i = 0; i < kConcurrent; ++i)
        args << QStringLiteral("--delay") << QStringLiteral("%1=%2").arg(host(100 + i)).arg(concurrentDelay(i));
    QVERIFY2(m_responder.start(args, &why), qPrintable(why));
}

void TestLinuxPinger::socketChoice_data()
{
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<Kind>("kind");
    // Auto is expected to prefer raw, which holds only where the process may open raw sockets.
    QTest::newRow("auto takes raw as root") << Choice::Auto << Kind::Raw;
    QTest::newRow("raw") << Choice::RawOnly << Kind::Raw;
    QTest::newRow("datagram") << Choice::DatagramOnly << Kind::Datagram;
    QTest::newRow("none") << Choice::None << Kind::None;
}

void TestLinuxPinger::socketChoice()
{
    QFETCH(Choice, choice);
    QFETCH(Kind, kind);
    LinuxPinger pinger(choice);
    QCOMPARE(pinger.socketKind(), kind);
}

void TestLinuxPinger::knownDelays_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("delay");
    addKindRows([](const char *kindName, Kind kind) {
        for (int i = 0; i < 4; ++i)
            QTest::addRow("%s %d ms", kindName, kKnownDelays[i]) << kind << host(10 + i) << kKnownDelays[i];
    });
}

void TestLinuxPinger::knownDelays()
{
    QFETCH(Kind, kind);
    QFETCH(QString, address);
    QFETCH(int, delay);
    LinuxPinger pinger(choiceFor(kind));
    // Three rounds on one pinger, so a late or leftover reply from one round would show up in the
    // next.
    for (int round = 0; round < 3; ++round) {
        const PingResult result = pinger.ping({address, 56, 64, 4000});
        QCOMPARE(result.status, PingResult::Status::Reply);
        QCOMPARE(result.address, address);
        QVERIFY2(result.roundTripMs >= delay - 1 && result.roundTripMs < delay + kSlackMs,
                 qPrintable(QString::number(result.roundTripMs)));
    }
}

void TestLinuxPinger::noReply_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("waitsFullTimeout");
    addKindRows([](const char *kindName, Kind kind) {
        QTest::addRow("%s dropped by the responder", kindName) << kind << host(9) << true;
        QTest::addRow("%s no route", kindName) << kind << QStringLiteral("10.99.0.1") << false;
    });
}

void TestLinuxPinger::noReply()
{
    QFETCH(Kind, kind);
    QFETCH(QString, address);
    QFETCH(bool, waitsFullTimeout);
    LinuxPinger pinger(choiceFor(kind));
    QElapsedTimer elapsed;
    elapsed.start();
    const PingResult result = pinger.ping({address, 56, 64, 300});
    QCOMPARE(result.status, PingResult::Status::TimedOut);
    QCOMPARE(result.address, address);
    if (waitsFullTimeout)
        QVERIFY(elapsed.elapsed() >= 300);
    else
        QVERIFY(!result.error.isEmpty());
    // Holds for both rows: a 300 ms time-out may overrun, but not by seconds.
    QVERIFY(elapsed.elapsed() < 3000);

    // The shared socket goes on answering the next caller correctly.
    const PingResult next = pinger.ping({host(12), 56, 64, 4000});
    QCOMPARE(next.status, PingResult::Status::Reply);
    // Host .12 answers after 100 ms, so the window is 99 to just under 160 ms. A stale reply or a
    // wrong start time would fall outside it.
    QVERIFY(next.roundTripMs >= 99 && next.roundTripMs < 100 + kSlackMs);
}

void TestLinuxPinger::hostNames()
{
    LinuxPinger pinger;
    const PingResult local = pinger.ping({QStringLiteral("localhost"), 32, 64, 1000});
    QCOMPARE(local.status, PingResult::Status::Reply);
    QCOMPARE(local.address, QStringLiteral("127.0.0.1"));

    // Blanks around an address are ignored, yet a name of blanks only counts as unresolved, like
    // an empty one.
    const PingResult spaced = pinger.ping({QStringLiteral(" 10.77.0.11 "), 32, 64, 1000});
    QCOMPARE(spaced.status, PingResult::Status::Reply);

    for (const QString &bad : {QString(), QStringLiteral("   "), QStringLiteral("no-such-line.invalid")}) {
        const PingResult result = pinger.ping({bad, 32, 64, 1000});
        QCOMPARE(result.status, PingResult::Status::Unresolved);
        QVERIFY(result.address.isEmpty());
    }
}

void TestLinuxPinger::dataSizeAndTtl_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("dataSize");
    QTest::addColumn<int>("ttl");
    // Each row gets an address of its own, .20 to .23 for raw and .24 to .27 for datagram, so
    // lastRequestTo cannot return another row's request. The counter is captured by reference to
    // run on across both kinds.
    int next = 20;
    addKindRows([&next](const char *kindName, Kind kind) {
        QTest::addRow("%s batch", kindName) << kind << host(next++) << 56 << 64;
        QTest::addRow("%s single", kindName) << kind << host(next++) << 32 << 64;
        QTest::addRow("%s empty, ttl 1", kindName) << kind << host(next++) << 0 << 1;
        QTest::addRow("%s odd size, ttl 255", kindName) << kind << host(next++) << 1401 << 255;
    });
}

void TestLinuxPinger::dataSizeAndTtl()
{
    QFETCH(Kind, kind);
    QFETCH(QString, address);
    QFETCH(int, dataSize);
    QFETCH(int, ttl);
    LinuxPinger pinger(choiceFor(kind));
    // A reply also proves the request's checksum was right, and the raw path checks the reply's.
    QCOMPARE(pinger.ping({address, dataSize, ttl, 2000}).status, PingResult::Status::Reply);
    const auto seen = m_responder.lastRequestTo(address);
    QCOMPARE(seen.value(QStringLiteral("data")), QString::number(dataSize));
    QCOMPARE(seen.value(QStringLiteral("ttl")), QString::number(ttl));
}

void TestLinuxPinger::concurrentCallers_data()
{
    QTest::addColumn<Kind>("kind");
    addKindRows([](const char *kindName, Kind kind) { QTest::newRow(kindName) << kind; });
}

void TestLinuxPinger::concurrentCallers()
{
    QFETCH(Kind, kind);
    LinuxPinger pinger(choiceFor(kind));
    constexpr int kRounds = 3;
    // Sized before the threads start: each thread appends only to its own inner vector, so no lock
    // is needed. The checks wait until all threads are joined.
    std::vector<std::vector<PingResult>> results(kConcurrent);
    std::vector<std::thread> threads;
    for (int i = 0; i < kConcurrent; ++i) {
        threads.emplace_back([&pinger, &results, i] {
            // Mixed sizes and TTLs on the one socket at the same time.
            for (int round = 0; round < kRounds; ++round)
                results[i].push_back(pinger.ping({host(100 + i), 16 + i, 32 + i, 4000}));
        });
    }
    for (auto &thread : threads)
        thread.join();

    for (int i = 0; i < kConcurrent; ++i) {
        const int delay = concurrentDelay(i);
        for (const PingResult &result : results[i]) {
            QCOMPARE(result.status, PingResult::Status::Reply);
            QCOMPARE(result.address, host(100 + i));
            QVERIFY2(result.roundTripMs >= delay - 1 && result.roundTripMs < delay + kSlackMs,
                     qPrintable(QStringLiteral("caller %1: %2 ms for a %3 ms line").arg(i).arg(result.roundTripMs).arg(delay)));
        }
        // Caller i sent TTL 32 + i, so caller 5 must show 37. A TTL set on the shared socket by
        // another thread would appear here.
        QCOMPARE(m_responder.lastRequestTo(host(100 + i)).value(QStringLiteral("ttl")), QString::number(32 + i));
    }
}

void TestLinuxPinger::errors_data()
{
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<int>("dataSize");
    QTest::addColumn<int>("ttl");
    QTest::addColumn<int>("timeout");
    QTest::newRow("no socket allowed") << Choice::None << 56 << 64 << 1000;
    QTest::newRow("negative size") << Choice::Auto << -1 << 64 << 1000;
    // The largest IPv4 packet is 65535 bytes; less 20 for the IP header and 8 for the ICMP header,
    // 65507 remain for data, so 65508 is the first size too many.
    QTest::newRow("size beyond an IP packet") << Choice::Auto << 65508 << 64 << 1000;
    QTest::newRow("ttl 0") << Choice::Auto << 56 << 0 << 1000;
    QTest::newRow("ttl 256") << Choice::Auto << 56 << 256 << 1000;
    QTest::newRow("negative time-out") << Choice::Auto << 56 << 64 << -1;
}

void TestLinuxPinger::errors()
{
    QFETCH(Choice, choice);
    QFETCH(int, dataSize);
    QFETCH(int, ttl);
    QFETCH(int, timeout);
    LinuxPinger pinger(choice);
    // Host .10 answers at once, so an Error can only come from the arguments or the socket choice,
    // not from silence.
    const PingResult result = pinger.ping({host(10), dataSize, ttl, timeout});
    QCOMPARE(result.status, PingResult::Status::Error);
    QVERIFY(!result.error.isEmpty());
}

void TestLinuxPinger::datagramRefusedWithoutRawIsError()
{
    const QString range = QStringLiteral("/proc/sys/net/ipv4/ping_group_range");
    // A range whose lower end is above its upper end contains no group, so the kernel refuses
    // datagram ICMP sockets.
    QVERIFY(writeFile(range, "1 0\n"));
    LinuxPinger pinger(Choice::DatagramOnly);
    const PingResult result = pinger.ping({host(10), 56, 64, 1000});
    // Restored before the result is checked, because a failed check leaves the function at once
    // and would keep the range closed.
    QVERIFY(writeFile(range, "0 2147483647\n"));
    QCOMPARE(result.status, PingResult::Status::Error);
    QVERIFY2(result.error.contains(QLatin1String("ping_group_range")), qPrintable(result.error));
}

QTEST_GUILESS_MAIN(TestLinuxPinger)
#include "tst_linuxpinger.moc"
