/*
 * Runs LineCatalogue against a real LineTableModel and a RecordingPresenter that keeps the
 * messages it is given. The tests first hand over a line list with setLineList, then call
 * loadareas to restore the saved choice, and then pick an area, a line or a side-bar item, or
 * search. Results are read from two places: the catalogue's own boxes, labels and side bar, and
 * the rows it put into the table. The two can differ, since the line box also lists an entry that
 * gets no row, and a search narrows the rows but not the box.
 */
#include "lines/LineCatalogue.h"
#include "lines/LineTableModel.h"
#include "service/ServiceProfile.h"
#include "support/RecordingPresenter.h"
#include "support/TestScrambler.h"

#include <QTest>

class TestLineCatalogue : public QObject
{
    Q_OBJECT

    ServiceProfile m_profile = ServiceProfile::builtIn();

    // Builds an entry by the same route as a received record: the address is scrambled, joined to
    // the remaining fields with a comma and parsed by fromRecord. Both steps must use the same
    // profile, or the plain address would not come back.
    LineEntry entry(const QString &name, const QString &address, const QString &rest)
    {
        // For SH-01 the fields after the address are "98%,1,1", which end up as online rate 98%,
        // L2TP supported and mark number 1.
        return LineEntry::fromRecord(name, TestScrambler::address(address, m_profile) + u","_qs + rest, m_profile);
    }

    // The areas hold four, one and no lines, and the tests depend on these positions. The entry
    // without a record stands third on purpose: it shifts BJ-01 to index 3 in the line box while
    // its table row is 2.
    LineList sample()
    {
        return {
            {u"电信线路"_qs,
             {entry(u"SH-01"_qs, u"127.0.0.11"_qs, u"98%,1,1"_qs), entry(u"sh-02"_qs, u"127.0.0.12"_qs, u"95%,0,2"_qs),
              LineEntry{u"empty"_qs, {}, {}, false, {}, false}, entry(u"BJ-01"_qs, u"127.0.0.13"_qs, u"90%,x,3"_qs)}},
            {u"网通线路"_qs, {entry(u"GZ-01"_qs, u"127.0.0.21"_qs, u"80%,1,1"_qs)}},
            {u"中转加速"_qs, {}},
        };
    }

    // Returns the names in the table's current order, so a comparison checks both the filter and
    // the order.
    static QStringList rowNames(const LineTableModel &m)
    {
        QStringList out;
        for (const LineRowPtr &r : m.rows())
            out << r->name;
        return out;
    }

private Q_SLOTS:
    // The first two columns are the saved index texts, the last two the indexes expected after
    // loading. Unusable text falls back to 0.
    void restoreSavedIndexes_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("areaIndex");
        QTest::addColumn<int>("lineIndex");
        QTest::newRow("absent") << QString() << QString() << 0 << 0;
        QTest::newRow("minus one") << u"-1"_qs << u"-1"_qs << 0 << 0;
        QTest::newRow("too large") << u"7"_qs << u"9"_qs << 0 << 0;
        // "1x" is refused as a whole; its leading digit is not taken as index 1.
        QTest::newRow("not a number") << u"x"_qs << u"1x"_qs << 0 << 0;
        QTest::newRow("valid") << u"1"_qs << u"0"_qs << 1 << 0;
        // Index 3 is the last of the first area's four entries, so the entry without a record
        // counts here.
        QTest::newRow("valid line") << u"0"_qs << u"3"_qs << 0 << 3;
        QTest::newRow("line beyond shrunk area") << u"1"_qs << u"2"_qs << 1 << 0;
    }
    void restoreSavedIndexes()
    {
        QFETCH(QString, area);
        QFETCH(QString, line);
        QFETCH(int, areaIndex);
        QFETCH(int, lineIndex);
        LineTableModel table;
        RecordingPresenter messages;
        LineCatalogue c(table, messages);
        c.setLineList(sample());
        c.loadareas(area, line);
        QCOMPARE(c.areaIndex(), areaIndex);
        QCOMPARE(c.hiddenAreaIndex(), areaIndex);
        QCOMPARE(c.lineIndex(), lineIndex);
        // One side-bar item per area plus one for the current area, which is highlighted.
        QCOMPARE(c.sideBar().size(), 4);
        QCOMPARE(c.sideBar().last().caption, c.currentArea());
        // The three areas take items 0 to 2, so the item for the current area is item 3.
        QCOMPARE(c.currentSideBarItem(), 3);
        QCOMPARE(c.highlightedSideBarItem(), 3);
        QVERIFY(c.sideBar().last().highlighted);
        QVERIFY(!c.sideBar().first().highlighted);
        // A bad saved index is replaced without telling the user.
        QVERIFY(messages.shown.isEmpty());
    }

    void areaChangeFillsRows()
    {
        LineTableModel table;
        RecordingPresenter messages;
        LineCatalogue c(table, messages);
        c.setLangmode(2);
        c.setLineList(sample());
        c.loadareas({}, {});
        // Put in beforehand so that the check below can show that choosing an area clears the
        // search text.
        c.setLinenametxt(u"old search"_qs);
        c.chooseArea(0);
        // The entry without a record is listed in the combo but gets no row; a third field that is
        // no integer means "not supported" and the fill goes on.
        QCOMPARE(rowNames(table), (QStringList{u"SH-01"_qs, u"sh-02"_qs, u"BJ-01"_qs}));
        QCOMPARE(c.lineItems(), (QStringList{u"SH-01"_qs, u"sh-02"_qs, u"empty"_qs, u"BJ-01"_qs}));
        QCOMPARE(c.lineIndex(), 0);
        QCOMPARE(c.linenametxt(), QString());
        const LineRow &first = *table.row(0);
        QCOMPARE(first.ip, u"127.0.0.11"_qs);
        QCOMPARE(first.delay(), u"NA"_qs);
        QCOMPARE(first.onlinerate, u"98%"_qs);
        QCOMPARE(first.l2tpstatus, u"yes"_qs);
        QCOMPARE(first.marknum, u"1"_qs);
        // The record of sh-02 has 0 in its third field, which language mode 2 shows as a dash
        // rather than a word.
        QCOMPARE(table.row(1)->l2tpstatus, u"-"_qs);
        QCOMPARE(table.row(2)->l2tpstatus, u"-"_qs);

        c.chooseArea(2); // an area without lines
        QCOMPARE(table.rowCount(), 0);
        QVERIFY(c.lineItems().isEmpty());
        QCOMPARE(c.currentLine(), QString());
    }

    // SH-01 supports L2TP and sh-02 does not, so rows 0 and 1 show both texts. The language is set
    // before the rows are filled.
    void l2tpTextsByLanguage()
    {
        for (auto [mode, yes, no] : {std::tuple{1, u"支持"_qs, u"不支持"_qs}, {3, u"支持"_qs, u"不支持"_qs}}) {
            LineTableModel table;
            RecordingPresenter messages;
            LineCatalogue c(table, messages);
            c.setLangmode(mode);
            c.setLineList(sample());
            c.loadareas({}, {});
            c.showSelectedArea();
            QCOMPARE(table.row(0)->l2tpstatus, yes);
            QCOMPARE(table.row(1)->l2tpstatus, no);
        }
    }

    // The search text may match anywhere in a name, but upper and lower case count as different:
    // "SH" finds SH-01 and not sh-02, while "-0" finds all three rows.
    void searchIsCaseSensitive()
    {
        LineTableModel table;
        RecordingPresenter messages;
        LineCatalogue c(table, messages);
        c.setLineList(sample());
        c.loadareas({}, {});
        c.showSelectedArea();
        c.setLinenametxt(u"SH"_qs);
        c.search();
        QCOMPARE(rowNames(table), QStringList{u"SH-01"_qs});
        // The line box still has its four entries, as the filter works on the table alone.
        QCOMPARE(c.lineItems().size(), 4);
        QCOMPARE(c.currentLine(), u"SH-01"_qs);
        QCOMPARE(c.linenametxt(), u"SH"_qs);

        c.setLinenametxt(u"-0"_qs);
        c.search();
        QCOMPARE(rowNames(table), (QStringList{u"SH-01"_qs, u"sh-02"_qs, u"BJ-01"_qs}));

        c.setLinenametxt(u"nothing"_qs);
        c.search();
        QCOMPARE(table.rowCount(), 0);
        QCOMPARE(c.currentLine(), u"SH-01"_qs); // nothing matched: the combo keeps its first entry

        // An empty text matches each name, which is how a search is undone.
        c.setLinenametxt(QString());
        c.search();
        QCOMPARE(table.rowCount(), 3);
    }

    // A search filters the rows the speed test measured: each line keeps its delay and lost pings
    // while the filter changes and when it is cleared. Another area, or a new line list, starts
    // unmeasured.
    void searchKeepsSpeedResults()
    {
        LineTableModel table;
        RecordingPresenter messages;
        LineCatalogue c(table, messages);
        c.setLineList(sample());
        c.loadareas({}, {});
        c.showSelectedArea();
        const QStringList measured = {u"35"_qs, u"Timeout"_qs, u"260"_qs};
        for (int i = 0; i < 3; ++i) {
            table.row(i)->setDelay(measured[i]);
            table.row(i)->addLostTime();
        }
        // Puts name, delay and lost pings into one string, such as "SH-01=35/1", so one comparison
        // covers all three.
        const auto delays = [&] {
            QStringList out;
            for (const LineRowPtr &r : table.rows())
                out << r->name + u'=' + r->delay() + u'/' + QString::number(r->losttimes());
            return out;
        };
        c.setLinenametxt(u"02"_qs);
        c.search();
        QCOMPARE(delays(), QStringList{u"sh-02=Timeout/1"_qs});
        c.setLinenametxt(QString());
        c.search();
        QCOMPARE(delays(), (QStringList{u"SH-01=35/1"_qs, u"sh-02=Timeout/1"_qs, u"BJ-01=260/1"_qs}));

        // Going to another area and back builds the rows anew, so the delays return to NA and the
        // counts to 0.
        c.chooseArea(1);
        c.chooseArea(0);
        QCOMPARE(delays(), (QStringList{u"SH-01=NA/0"_qs, u"sh-02=NA/0"_qs, u"BJ-01=NA/0"_qs}));
        table.row(0)->setDelay(u"35"_qs);
        // Even a list with the same content counts as new: the delay of 35 must not be carried
        // over by name or address.
        c.setLineList(sample());
        c.loadareas({}, {});
        c.search();
        QCOMPARE(table.row(0)->delay(), u"NA"_qs);
    }

    // A side-bar click only changes what the table shows. The area and line boxes, and with them
    // the current line, stay on the first area.
    void sideBarClickLeavesCombos()
    {
        LineTableModel table;
        RecordingPresenter messages;
        LineCatalogue c(table, messages);
        c.setLineList(sample());
        c.loadareas({}, u"1"_qs);
        c.showSelectedArea();
        c.chooseLine(1);
        c.chooseSideBarItem(1);
        QCOMPARE(rowNames(table), QStringList{u"GZ-01"_qs});
        QCOMPARE(c.areaIndex(), 0);
        QCOMPARE(c.currentLine(), u"sh-02"_qs);
        // The highlight moves from the last item, 3, to the clicked one.
        QCOMPARE(c.highlightedSideBarItem(), 1);
        QVERIFY(c.sideBar()[1].highlighted);
    }

    void refusedWhileBatchTestRuns()
    {
        LineTableModel table;
        RecordingPresenter messages;
        LineCatalogue c(table, messages);
        c.setApplicationTitle(u"Kelvo Network Client v2020.4"_qs);
        c.setLangmode(2);
        c.setLineList(sample());
        c.loadareas({}, {});
        c.showSelectedArea();
        // From here on each of the next three calls must be refused with one message and leave the
        // rows alone, since a running batch test works on them.
        c.setSpeedtesting(true);
        c.chooseArea(1);
        c.chooseSideBarItem(1);
        c.search();
        QCOMPARE(messages.texts(), QStringList(3, u"please close bat speed"_qs));
        QCOMPARE(messages.shown.first().caption, u"Kelvo Network Client v2020.4"_qs);
        QCOMPARE(rowNames(table), (QStringList{u"SH-01"_qs, u"sh-02"_qs, u"BJ-01"_qs}));
        QCOMPARE(c.lineItems().first(), u"SH-01"_qs);
        // The area box goes back to the area the table and the line box show, so the current
        // line stays a line of the current area.
        QCOMPARE(c.areaIndex(), 0);
        QCOMPARE(c.currentArea(), c.areaItems().first());
        QCOMPARE(c.currentLine(), u"SH-01"_qs);
    }

    void tableClickSelectsLine()
    {
        LineTableModel table;
        RecordingPresenter messages;
        LineCatalogue c(table, messages);
        c.setLineList(sample());
        c.loadareas({}, {});
        c.showSelectedArea();
        // Row 2 is BJ-01, but index 2 in the line box is the entry without a record. The row
        // number therefore can't be used as a box index.
        c.chooseRow(2);
        QCOMPARE(c.currentLine(), u"BJ-01"_qs);
        QCOMPARE(c.linelabel(), u"当前节点：BJ-01"_qs);
        // With no row chosen, the line box goes back to its first entry while the label keeps the
        // last line clicked.
        c.chooseRow(-1);
        QCOMPARE(c.currentLine(), u"SH-01"_qs);
        QCOMPARE(c.linelabel(), u"当前节点：BJ-01"_qs);
    }

    // No list is set, so even the saved index "0" is out of range. Nothing may be indexed, and the
    // current area is an empty string.
    void emptyLineList()
    {
        LineTableModel table;
        RecordingPresenter messages;
        LineCatalogue c(table, messages);
        c.loadareas(u"0"_qs, u"0"_qs);
        c.showSelectedArea();
        QVERIFY(c.areaItems().isEmpty());
        QVERIFY(c.sideBar().isEmpty());
        QCOMPARE(c.currentArea(), QString());
        QCOMPARE(table.rowCount(), 0);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The include below it brings in
// the moc output, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TestLineCatalogue)
#include "tst_linecatalogue.moc"
