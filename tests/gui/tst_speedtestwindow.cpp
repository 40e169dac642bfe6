/*
 * Runs SpeedTestWindow with a SingleSpeedTest, a LineCatalogue and a SimPinger that supplies the
 * round-trip times. The catalogue gets its lines and loads an area before the series starts; run()
 * then shows the window and fills its list, and the button starts another series. The objects are
 * declared in order of dependence, so the window is destroyed before the test it is bound to.
 */
#include "lines/LineCatalogue.h"
#include "lines/LineTableModel.h"
#include "lines/SingleSpeedTest.h"
#include "lines/ui/SpeedTestWindow.h"
#include "platform/sim/SimPinger.h"
#include "service/ServiceProfile.h"
#include "support/RecordingPresenter.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>

// The speed test window bound to the single test on the simulated pinger.
class TestSpeedTestWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("KELVO_TIME_SCALE", "0.05"); // the simulated round trips block for a twentieth
    }

    void retryListsSevenLinesWithEnglishCaptions()
    {
        LineTableModel table;
        RecordingPresenter messages;
        LineCatalogue catalogue(table, messages);
        catalogue.setLineList(
            {{u"Area"_qs, {LineEntry{u"SH-01"_qs, u"10.2.0.1"_qs, u"90%"_qs, true, u"1"_qs, true}}}});
        catalogue.loadareas({}, {});
        SimPinger pinger;
        pinger.setLatency(u"10.2.0.1"_qs, 23);
        SingleSpeedTest single(catalogue, &pinger, messages);
        single.setLangmode(2);

        QWidget mainWindow;
        mainWindow.setGeometry(100, 80, 600, 400);
        mainWindow.show();
        SpeedTestWindow window(single, &mainWindow);
        QVERIFY(!window.isVisible()); // created hidden
        QCOMPARE(window.size(), QSize(254, 205));
        // Equal minimum and maximum sizes mean the user cannot resize the window.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        auto *list = window.findChild<QListWidget *>(u"ListBox1"_qs);
        auto *button = window.findChild<QPushButton *>(u"Button1"_qs);
        QVERIFY(list && button);
        QCOMPARE(list->geometry(), QRect(4, 3, 245, 161));
        QCOMPARE(button->geometry(), QRect(88, 172, 75, 25));

        // The single test shows the window (not modal) beside the main window and fills it.
        single.run();
        QVERIFY(window.isVisible());
        QVERIFY(!window.isModal());
        QCOMPARE(window.frameGeometry().topLeft(), mainWindow.frameGeometry().topLeft() + QPoint(300, 20));
        QCOMPARE(window.windowTitle(), u"Test Speed"_qs);
        QCOMPARE(button->text(), u"Retry Test"_qs);
        QCOMPARE(list->count(), 7);
        QCOMPARE(list->item(0)->text(), u"SH-01:  time=23 ms"_qs);
        QCOMPARE(list->visualItemRect(list->item(1)).height(), 13);

        // Retry empties the list and lists a new series of seven.
        pinger.setLatency(u"10.2.0.1"_qs, 1000);
        // A latency of 1000 is listed as a timeout. The count is 7 before and after, so only the
        // changed texts prove the old items are gone. They are read right after the click, so the
        // series must be complete when the click returns.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(list->count(), 7);
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->item(i)->text(), u"Request timed out."_qs);
        QVERIFY(single.cesuEnabled());

        window.close(); // closing only hides
        QVERIFY(!window.isVisible());
        QCOMPARE(list->count(), 7);
    }

    void chineseCaptions()
    {
        LineTableModel table;
        RecordingPresenter messages;
        LineCatalogue catalogue(table, messages);
        SimPinger pinger;
        SingleSpeedTest single(catalogue, &pinger, messages);
        // No language mode is set and no series is run, so the captions must be Chinese by
        // default.
        SpeedTestWindow window(single);
        window.show();
        QCOMPARE(window.windowTitle(), u"速度测试"_qs);
        QCOMPARE(window.findChild<QPushButton *>(u"Button1"_qs)->text(), u"重新测试"_qs);
    }
};

QTEST_MAIN(TestSpeedTestWindow)
#include "tst_speedtestwindow.moc"
