/*
 * Tests the two speed tests with a FakePinger, which returns set results and can hold pings back
 * behind a gate. BatchSpeedTest pings the table's rows pass after pass on a pool of threads,
 * writes the delays into the rows and keeps the table sorted until it is paused. SingleSpeedTest
 * pings the catalogue's current line seven times and lists the replies. Batch results arrive while
 * the event loop runs, so those tests wait on a condition; the single series is complete when run
 * returns.
 */
#include "lines/BatchSpeedTest.h"
#include "lines/LineCatalogue.h"
#include "lines/LineTableModel.h"
#include "lines/SingleSpeedTest.h"
#include "service/ServiceProfile.h"
#include "support/FakePinger.h"
#include "support/RecordingPresenter.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

// A row made this way starts with the delay text NA, which the tests take as "no result yet".
LineRowPtr row(const QString &name, const QString &ip)
{
    auto r = std::make_shared<LineRow>();
    r->name = name;
    r->ip = ip;
    return r;
}

} // namespace

class TestSpeedTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the test functions, so the scale is set before a speed test
    // object exists.
    void initTestCase()
    {
        // Timer1 and the producer's spacing run twenty times faster here.
        qputenv("KELVO_TIME_SCALE", "0.05");
    }

    void batchWritesScaledDelaysAndSorts()
    {
        LineTableModel table;
        FakePinger pinger;
        pinger.setResult(u"10.0.0.1"_qs, PingResult::Status::Reply, 100);
        pinger.setResult(u"10.0.0.2"_qs, PingResult::Status::Reply, 333.7);
        pinger.setResult(u"10.0.0.3"_qs, PingResult::Status::TimedOut);
        pinger.setResult(u"10.0.0.4"_qs, PingResult::Status::Error);
        pinger.setResult(u"10.0.0.5"_qs, PingResult::Status::Reply, 1);
        for (int i = 1; i <= 5; ++i)
            table.append(row(u"L%1"_qs.arg(i), u"10.0.0.%1"_qs.arg(i)));
        // Starts from the opposite state, by name and descending, so that the checks below prove
        // that starting the test switches to delay, ascending.
        table.setSortState(LineTableModel::NameColumn, false);

        BatchSpeedTest test(table, &pinger);
        QSignalSpy running(&test, &BatchSpeedTest::speedtestingChanged);
        test.startOrPause(u"L1"_qs);
        QVERIFY(test.speedtesting());
        QCOMPARE(test.btnSpeedCaption(), u"暂停测速"_qs);
        QCOMPARE(table.sortColumn(), 1);
        QVERIFY(table.ascending());
        QCOMPARE(running.takeFirst().first().toBool(), true);

        // Looks a row up by name because the running test keeps re-sorting the table, so a row
        // number may mean another line a moment later.
        auto delayOf = [&](const QString &name) {
            for (const LineRowPtr &r : table.rows())
                if (r->name == name)
                    return r->delay();
            return QString();
        };
        // L4 can't be part of the wait: its pings end in an error, so its delay stays NA.
        QVERIFY(QTest::qWaitFor([&] { return delayOf(u"L3"_qs) != u"NA"_qs && delayOf(u"L5"_qs) != u"NA"_qs; }, 5000));
        // Delays are shown at nine tenths of the ping time, so 100 ms gives 90.
        QCOMPARE(delayOf(u"L1"_qs), u"90"_qs);
        QCOMPARE(delayOf(u"L2"_qs), u"299"_qs); // whole milliseconds, then 0.9 rounded toward zero
        QCOMPARE(delayOf(u"L3"_qs), u"禁ping"_qs);
        QCOMPARE(delayOf(u"L4"_qs), u"NA"_qs); // an error leaves the row as it was
        // 1 ms becomes 0.9 and is cut to 0, which still counts as a measured delay and sorts
        // first.
        QCOMPARE(delayOf(u"L5"_qs), u"0"_qs);
        // Timer1 keeps the table sorted by delay: measured lines first, the rest after them.
        QVERIFY(
            QTest::qWaitFor([&] { return table.row(0)->name == u"L5"_qs && table.row(2)->name == u"L2"_qs; }, 5000));
        // L3 and L4 have no number and share the last two places in either order, so both rows are
        // looked at. The count adds up over the passes.
        QVERIFY(
            QTest::qWaitFor([&] { return table.row(3)->losttimes() >= 2 || table.row(4)->losttimes() >= 2; }, 5000));

        test.startOrPause(u"L1"_qs); // pause
        QVERIFY(!test.speedtesting());
        QCOMPARE(test.btnSpeedCaption(), u"批量测速"_qs);
    }

    // No result is set for this address, and the row ends up with the failure text in the language
    // of mode 2.
    void englishFailureText()
    {
        LineTableModel table;
        FakePinger pinger;
        table.append(row(u"A"_qs, u"10.0.0.9"_qs));
        BatchSpeedTest test(table, &pinger);
        test.setLangmode(2);
        QCOMPARE(test.btnSpeedCaption(), u"Bat Speed"_qs);
        test.startOrPause(u"A"_qs);
        QCOMPARE(test.btnSpeedCaption(), u"Pause Speed"_qs);
        QVERIFY(QTest::qWaitFor([&] { return table.row(0)->delay() == u"Unknown"_qs; }, 5000));
        // Stopping brings back the same caption as a pause does.
        test.stopbatchtest();
        QCOMPARE(test.btnSpeedCaption(), u"Bat Speed"_qs);
    }

    void noLineNameDoesNotStart()
    {
        LineTableModel table;
        FakePinger pinger;
        BatchSpeedTest test(table, &pinger);
        QSignalSpy focus(&test, &BatchSpeedTest::focusLineCombo);
        // A name of blanks counts as no name: the test asks for the focus to go to the line box
        // instead of starting.
        test.startOrPause(u"  "_qs);
        QCOMPARE(focus.size(), 1);
        QVERIFY(!test.speedtesting());
    }

    void pauseDiscardsResultsInFlight()
    {
        LineTableModel table;
        FakePinger pinger;
        pinger.setResult(u"10.0.0.1"_qs, PingResult::Status::Reply, 20);
        table.append(row(u"A"_qs, u"10.0.0.1"_qs));
        // Closed before the start, so the first ping is certain to be waiting when the pause
        // comes.
        pinger.closeGate();
        BatchSpeedTest test(table, &pinger);
        // Locals are destroyed in reverse order, so this guard runs before the destructor of test.
        // That matters when a check fails and returns early: the held pings would otherwise keep
        // the pool from finishing.
        auto reopen = qScopeGuard([&] { pinger.openGate(); }); // before the test waits for its pool
        test.startOrPause(u"A"_qs);
        QVERIFY(QTest::qWaitFor([&] { return pinger.inFlight() >= 1; }, 5000));
        test.startOrPause(u"A"_qs); // pause while the ping waits
        QCOMPARE(test.btnSpeedCaption(), u"批量测速"_qs);
        pinger.openGate();
        QVERIFY(QTest::qWaitFor([&] { return pinger.inFlight() == 0; }, 5000));
        // Gives pending events a turn, so a late result would reach the row before the check. A
        // reply of 20 ms would show as 18.
        QTest::qWait(0);
        QCOMPARE(table.row(0)->delay(), u"NA"_qs);
    }

    void queueStaysBoundedWhenEverythingTimesOut()
    {
        LineTableModel table;
        FakePinger pinger;
        for (int i = 0; i < 100; ++i)
            table.append(row(u"L%1"_qs.arg(i), u"10.1.0.%1"_qs.arg(i)));
        pinger.closeGate(); // every ping hangs, as a line that never answers does
        BatchSpeedTest test(table, &pinger);
        auto reopen = qScopeGuard([&] { pinger.openGate(); }); // before the test waits for its pool
        // Each sort emits layoutChanged, so the spy tells how far the producer has got while no
        // ping comes back.
        QSignalSpy sorted(&table, &LineTableModel::layoutChanged);
        test.startOrPause(u"L0"_qs);
        // Several passes over the table (the producer sorts after each) ...
        QVERIFY(QTest::qWaitFor([&] { return sorted.size() >= 8; }, 20000));
        // ... yet each row has at most one task waiting to start, beside the 40 running.
        QCOMPARE(pinger.inFlight(), 40);
        // A row whose task still waits is not queued again. Without that rule each further pass
        // would add another 100 tasks for as long as the lines hang.
        QVERIFY(test.queuedTasks() <= 100);
        // Paused while the gate is still closed, so the waiting tasks are dropped from the run
        // before the guard lets the pings go.
        test.startOrPause(u"L0"_qs);
    }

    // A pass counts as measured only once every ping of it has come back, and never after a pause.
    void passMeasuredWaitsForEveryResult()
    {
        LineTableModel table;
        FakePinger pinger;
        for (int i = 1; i <= 3; ++i) {
            table.append(row(u"L%1"_qs.arg(i), u"10.3.0.%1"_qs.arg(i)));
            pinger.setResult(u"10.3.0.%1"_qs.arg(i), PingResult::Status::Reply, 10 * i);
        }
        pinger.closeGate();
        BatchSpeedTest test(table, &pinger);
        auto reopen = qScopeGuard([&] { pinger.openGate(); });
        QSignalSpy measured(&test, &BatchSpeedTest::passMeasured);
        // The second pass may start while the first still waits for its replies, so a started pass
        // says nothing about a measured one.
        test.startOrPause(u"L1"_qs);
        // The producer has queued the whole pass (and sorted), but every ping still waits.
        QVERIFY(QTest::qWaitFor([&] { return pinger.inFlight() >= 3 && test.passesStarted() >= 2; }, 5000));
        QVERIFY(measured.isEmpty());
        pinger.openGate();
        QVERIFY(measured.wait(5000));
        QCOMPARE(measured.first().first().toInt(), 1);
        // When pass 1 is reported, its results must already be in the rows, not just received.
        for (const LineRowPtr &r : table.rows())
            QVERIFY2(r->delay() != u"NA"_qs, qPrintable(r->name));
        QVERIFY(QTest::qWaitFor([&] { return measured.size() >= 3; }, 5000));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(measured.at(i).first().toInt(), i + 1); // in order, once each

        test.startOrPause(u"L1"_qs); // pause
        // Drops the signals of the first run, so that what is left at the end can only come from
        // the second.
        measured.clear();
        pinger.closeGate();
        test.startOrPause(u"L1"_qs); // a new run counts from 1 again
        QVERIFY(QTest::qWaitFor([&] { return pinger.inFlight() >= 3; }, 5000));
        test.startOrPause(u"L1"_qs); // pause with the pass in flight
        pinger.openGate();
        QVERIFY(QTest::qWaitFor([&] { return pinger.inFlight() == 0; }, 5000));
        QTest::qWait(0);
        // All pings of the pass did come back, but after the pause, so the pass is not reported.
        QVERIFY(measured.isEmpty());
    }

    void singleTestListsSevenReplies()
    {
        LineTableModel table;
        RecordingPresenter messages;
        LineCatalogue catalogue(table, messages);
        // The entries are built field by field with plain addresses, so no profile is needed. The
        // three lines cover a reply, a timeout and an error.
        catalogue.setLineList({{u"Area"_qs,
                                {LineEntry{u"SH-01"_qs, u"10.2.0.1"_qs, u"90%"_qs, true, u"1"_qs, true},
                                 LineEntry{u"GONE"_qs, u"10.2.0.2"_qs, u"90%"_qs, true, u"1"_qs, true},
                                 LineEntry{u"BAD"_qs, u"10.2.0.3"_qs, u"90%"_qs, true, u"1"_qs, true}}}});
        catalogue.loadareas({}, {});
        FakePinger pinger;
        pinger.setResult(u"10.2.0.1"_qs, PingResult::Status::Reply, 23.6);
        pinger.setResult(u"10.2.0.2"_qs, PingResult::Status::TimedOut);
        pinger.setResult(u"10.2.0.3"_qs, PingResult::Status::Error);
        SingleSpeedTest single(catalogue, &pinger, messages);
        single.setLangmode(2);
        QSignalSpy shown(&single, &SingleSpeedTest::showWindow);
        single.run();
        QCOMPARE(shown.size(), 1);
        // 23.6 ms is cut to 23, without the nine-tenths factor of the batch test.
        QCOMPARE(single.ListBox1(), QStringList(7, u"SH-01:  time=23 ms"_qs));
        QVERIFY(single.cesuEnabled());
        QCOMPARE(pinger.requests().first().dataSize, 32);
        QCOMPARE(pinger.requests().first().timeoutMs, 1000);
        QCOMPARE(single.windowCaption(), u"Test Speed"_qs);
        QCOMPARE(single.Button1Caption(), u"Retry Test"_qs);

        catalogue.chooseLine(1);
        single.run();
        // Timeouts don't end the series, and a new run replaces the old list: there are seven
        // entries again, not fourteen.
        QCOMPARE(single.ListBox1(), QStringList(7, u"Request timed out."_qs));

        catalogue.chooseLine(2);
        single.run();
        QVERIFY(single.ListBox1().isEmpty()); // an error ends the series at once
        QVERIFY(messages.shown.isEmpty());
    }

    // The series pings the selected line's own address, even where two lines share a name.
    void singleTestPingsTheSelectedLine()
    {
        LineTableModel table;
        RecordingPresenter messages;
        LineCatalogue catalogue(table, messages);
        catalogue.setLineList({{u"Area"_qs,
                                {LineEntry{u"SH"_qs, u"10.2.0.1"_qs, u"90%"_qs, true, u"1"_qs, true},
                                 LineEntry{u"SH"_qs, u"10.2.0.9"_qs, u"90%"_qs, true, u"1"_qs, true}}}});
        // The saved index 1 selects the second of the two lines named SH. A lookup by name would
        // find the first and ping 10.2.0.1.
        catalogue.loadareas({}, u"1"_qs);
        FakePinger pinger;
        pinger.setResult(u"10.2.0.9"_qs, PingResult::Status::Reply, 5);
        SingleSpeedTest single(catalogue, &pinger, messages);
        single.run();
        QCOMPARE(pinger.requests().size(), 7);
        QCOMPARE(pinger.requests().first().host, u"10.2.0.9"_qs);
    }

    // A time of 0 is written as "<1", and 1000 ms or more, the ping's own timeout, reads as a
    // timeout. The name is cut at its first comma, so "A,B" becomes "A".
    void replyLines()
    {
        QCOMPARE(SingleSpeedTest::replyLine(u"SH-01"_qs, 23), u"SH-01:  time=23 ms"_qs);
        QCOMPARE(SingleSpeedTest::replyLine(u"SH-01"_qs, 0), u"SH-01:  time<1 ms"_qs);
        QCOMPARE(SingleSpeedTest::replyLine(u"SH-01"_qs, 999), u"SH-01:  time=999 ms"_qs);
        QCOMPARE(SingleSpeedTest::replyLine(u"SH-01"_qs, 1000), u"Request timed out."_qs);
        QCOMPARE(SingleSpeedTest::replyLine(u"A,B"_qs, 5), u"A:  time=5 ms"_qs);
    }
};

// The tests wait with qWait and signal spies, which need the event loop of the application object
// created here.
QTEST_GUILESS_MAIN(TestSpeedTest)
#include "tst_speedtest.moc"
