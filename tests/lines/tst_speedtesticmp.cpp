#include "lines/BatchSpeedTest.h"
#include "lines/LineCatalogue.h"
#include "lines/LineTableModel.h"
#include "lines/SingleSpeedTest.h"
#include "platform/linux/LinuxPinger.h"
#include "service/ServiceProfile.h"
#include "support/IcmpResponder.h"
#include "support/NetNamespace.h"
#include "support/RecordingPresenter.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>

// The batch and single speed tests end to end over real ICMP: the Linux pinger in a private
// network namespace, answered by the responder on a TUN device with known delays and a loss.
namespace {

// 10.78.0.0/24: .9 is dropped, .10-.12 answer after kKnown, .100-.139 after concurrentDelay.
const int kKnown[] = {20, 100, 1000};
constexpr int kConcurrent = 40;
// The responder's own scheduling on a busy machine; the pinger's stamps are the kernel's.
constexpr double kSlackMs = 60;

QString host(int last)
{
    return QStringLiteral("10.78.0.%1").arg(last);
}

int concurrentDelay(int i)
{
    // Long enough that most of the table is in flight at once; neighbours far apart.
    return i % 2 ? 700 + 5 * i : 200 + 5 * i;
}

LineRowPtr row(const QString &name, const QString &ip)
{
    auto r = std::make_shared<LineRow>();
    r->name = name;
    r->ip = ip;
    return r;
}

// The real pinger, counting the pings that have come back.
class CountingPinger : public Pinger
{
public:
    PingResult ping(const PingRequest &request) override
    {
        PingResult result = m_pinger.ping(request);
        ++m_done;
        return result;
    }
    int done() const { return m_done; }

private:
    LinuxPinger m_pinger;
    std::atomic<int> m_done{0};
};

// True when the shown delay is the round trip of a line answering after ms, times 0.9, truncated.
bool scaledDelay(const QString &shown, int ms)
{
    bool ok = false;
    const int value = shown.toInt(&ok);
    return ok && value >= ms * 9 / 10 && value <= int((ms + kSlackMs) * 0.9);
}

} // namespace

class TestSpeedTestIcmp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        if (!NetNamespace::enterPrivateNetwork(&why))
            QSKIP(qPrintable(why));
        // The producer's 50 ms spacing and Timer1 run twenty times faster; the pings stay real.
        qputenv("KELVO_TIME_SCALE", "0.05");
        QStringList args{QStringLiteral("--net"), QStringLiteral("10.78.0.0/24"), QStringLiteral("--loss"), host(9)};
        for (int i = 0; i < 3; ++i)
            args << QStringLiteral("--delay") << QStringLiteral("%1=%2").arg(host(10 + i)).arg(kKnown[i]);
        for (int i = 0; i < kConcurrent; ++i)
            args << QStringLiteral("--delay") << QStringLiteral("%1=%2").arg(host(100 + i)).arg(concurrentDelay(i));
        QVERIFY2(m_responder.start(args, &why), qPrintable(why));
    }

    void batchShowsScaledDelaysAndLosses_data()
    {
        QTest::addColumn<int>("langmode");
        QTest::addColumn<QString>("lost");
        QTest::newRow("Chinese") << 1 << QStringLiteral("禁ping");
        QTest::newRow("English") << 2 << QStringLiteral("Unknown");
    }

    void batchShowsScaledDelaysAndLosses()
    {
        QFETCH(int, langmode);
        QFETCH(QString, lost);
        LineTableModel table;
        table.append(row(u"dropped"_qs, host(9)));
        for (int i = 0; i < 3; ++i)
            table.append(row(u"L%1"_qs.arg(kKnown[i]), host(10 + i)));
        CountingPinger pinger;
        BatchSpeedTest test(table, &pinger);
        test.setLangmode(langmode);
        QSignalSpy measured(&test, &BatchSpeedTest::passMeasured);
        test.startOrPause(u"L20"_qs);
        // Two passes: the lost line has timed out twice after 4000 ms each.
        QVERIFY(QTest::qWaitFor([&] { return measured.size() >= 2; }, 30000));

        // Ranked by delay: the answering lines in order, the lost one last.
        const QStringList order = {u"L20"_qs, u"L100"_qs, u"L1000"_qs, u"dropped"_qs};
        QVERIFY(QTest::qWaitFor([&] { return table.row(3)->name == u"dropped"_qs; }, 5000));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(table.row(i)->name, order[i]);
            QVERIFY2(scaledDelay(table.row(i)->delay(), kKnown[i]), qPrintable(table.row(i)->delay()));
            QCOMPARE(table.row(i)->losttimes(), 0);
        }
        QCOMPARE(table.row(3)->delay(), lost);
        QVERIFY(table.row(3)->losttimes() >= 2);
        QCOMPARE(m_responder.lastRequestTo(host(9)).value(u"outcome"_qs), u"dropped"_qs);
        QCOMPARE(m_responder.lastRequestTo(host(10)).value(u"data"_qs), u"56"_qs);
        QCOMPARE(m_responder.lastRequestTo(host(10)).value(u"ttl"_qs), u"64"_qs);
        test.startOrPause(u"L20"_qs);
    }

    // Many rows in flight at once on the one socket: each row gets its own reply.
    void concurrentRowsGetTheirOwnReplies()
    {
        LineTableModel table;
        for (int i = 0; i < kConcurrent; ++i)
            table.append(row(u"C%1"_qs.arg(i), host(100 + i)));
        CountingPinger pinger;
        BatchSpeedTest test(table, &pinger);
        QSignalSpy measured(&test, &BatchSpeedTest::passMeasured);
        test.startOrPause(u"C0"_qs);
        QVERIFY(measured.wait(20000));
        test.startOrPause(u"C0"_qs);
        for (const LineRowPtr &r : table.rows()) {
            const int i = r->name.mid(1).toInt();
            QVERIFY2(scaledDelay(r->delay(), concurrentDelay(i)),
                     qPrintable(u"%1 shows %2 for a %3 ms line"_qs.arg(r->name, r->delay()).arg(concurrentDelay(i))));
        }
        // Sorted by delay after the pause: the fast half first.
        QVERIFY(table.row(0)->name.mid(1).toInt() % 2 == 0);
        QVERIFY(table.row(kConcurrent - 1)->name.mid(1).toInt() % 2 == 1);
    }

    // Pausing, or a connection coming up, while a 1000 ms reply is on its way: the reply is
    // discarded and the caption is back at once.
    void stopDiscardsRepliesInFlight_data()
    {
        QTest::addColumn<bool>("connectionUp");
        QTest::newRow("pause") << false;
        QTest::newRow("connection up") << true;
    }

    void stopDiscardsRepliesInFlight()
    {
        QFETCH(bool, connectionUp);
        LineTableModel table;
        table.append(row(u"slow"_qs, host(12)));
        CountingPinger pinger;
        BatchSpeedTest test(table, &pinger);
        test.setLangmode(2);
        const int seen = int(m_responder.requests().size());
        test.startOrPause(u"slow"_qs);
        QCOMPARE(test.btnSpeedCaption(), u"Pause Speed"_qs);
        QVERIFY(QTest::qWaitFor([&] { return m_responder.requests().size() > seen; }, 5000));
        if (connectionUp)
            test.stopbatchtest();
        else
            test.startOrPause(u"slow"_qs);
        QVERIFY(!test.speedtesting());
        QCOMPARE(test.btnSpeedCaption(), u"Bat Speed"_qs);
        QVERIFY(QTest::qWaitFor([&] { return pinger.done() >= 1; }, 5000));
        QTest::qWait(0);
        QCOMPARE(table.row(0)->delay(), u"NA"_qs);
        QCOMPARE(table.row(0)->losttimes(), 0);
    }

    void singleTestListsSevenReplies_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("delay"); // -1: dropped
        QTest::newRow("answering") << host(11) << kKnown[1];
        QTest::newRow("dropped") << host(9) << -1;
    }

    void singleTestListsSevenReplies()
    {
        QFETCH(QString, address);
        QFETCH(int, delay);
        LineTableModel table;
        RecordingPresenter messages;
        LineCatalogue catalogue(table, messages);
        catalogue.setLineList(
            {{u"Area"_qs, {LineEntry{u"SH-01"_qs, address, u"90%"_qs, true, u"1"_qs, true}}}});
        catalogue.loadareas({}, {});
        LinuxPinger pinger;
        SingleSpeedTest single(catalogue, &pinger, messages);
        const auto before = m_responder.requests().filter(u" dst=%1 "_qs.arg(address)).size();
        single.run();
        const QStringList lines = single.ListBox1();
        QCOMPARE(lines.size(), 7);
        const QRegularExpression reply(u"^SH-01:  time=(\\d+) ms$"_qs);
        for (const QString &line : lines) {
            if (delay < 0) {
                QCOMPARE(line, u"Request timed out."_qs);
                continue;
            }
            const auto match = reply.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            const int ms = match.captured(1).toInt();
            QVERIFY2(ms >= delay - 1 && ms < delay + kSlackMs, qPrintable(line)); // not scaled here
        }
        const QStringList sent = m_responder.requests().filter(u" dst=%1 "_qs.arg(address)).mid(before);
        QCOMPARE(sent.size(), 7);
        QVERIFY2(sent.first().contains(u" data=32 "_qs), qPrintable(sent.first()));
        QVERIFY(messages.shown.isEmpty());
    }

private:
    IcmpResponder m_responder;
};

QTEST_GUILESS_MAIN(TestSpeedTestIcmp)
#include "tst_speedtesticmp.moc"
