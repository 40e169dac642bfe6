/*
 * Checks how LineTableModel presents and orders its rows, without a view: the tests append rows
 * and then ask data, headerData and the sort methods directly. A row's delay text is the common
 * input, as it decides both the background colour and the place in the default sort. Focus belongs
 * to a row rather than to a position, so it has to follow when a sort moves that row.
 */
#include "lines/LineTableModel.h"

#include <QTest>

namespace {

// Sets the delay through setDelay, the same setter the speed results in the catalogue tests go
// through.
LineRowPtr row(const QString &name, const QString &delay, const QString &rate = {})
{
    auto r = std::make_shared<LineRow>();
    r->name = name;
    r->onlinerate = rate;
    r->setDelay(delay);
    return r;
}

QStringList names(const LineTableModel &m)
{
    QStringList out;
    for (const LineRowPtr &r : m.rows())
        out << r->name;
    return out;
}

} // namespace

class TestLineTableModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The values sit on both sides of each limit, and a limit belongs to the lower band: 200 still
    // has the first colour, 201 the second. An invalid QVariant stands for no background.
    void bands_data()
    {
        QTest::addColumn<QString>("delay");
        QTest::addColumn<QVariant>("rgb");
        QTest::newRow("NA plain") << u"NA"_qs << QVariant();
        QTest::newRow("0") << u"0"_qs << QVariant(0xAAFF9Bu);
        QTest::newRow("200") << u"200"_qs << QVariant(0xAAFF9Bu);
        QTest::newRow("201") << u"201"_qs << QVariant(0xC8FF96u);
        QTest::newRow("250") << u"250"_qs << QVariant(0xC8FF96u);
        QTest::newRow("251") << u"251"_qs << QVariant(0xE1FF8Cu);
        QTest::newRow("300") << u"300"_qs << QVariant(0xE1FF8Cu);
        QTest::newRow("301") << u"301"_qs << QVariant(0xF0FF8Cu);
        // Only "NA" (not measured) goes without a band; a failed ping's text counts as 0 ms.
        QTest::newRow("failure text") << u"禁ping"_qs << QVariant(0xAAFF9Bu);
        QTest::newRow("timeout text") << u"Timeout"_qs << QVariant(0xAAFF9Bu);
    }
    void bands()
    {
        QFETCH(QString, delay);
        QFETCH(QVariant, rgb);
        LineTableModel m;
        m.append(row(u"a"_qs, delay));
        const QVariant got = m.data(m.index(0, 1), LineTableModel::BackgroundRgbRole);
        // Validity is compared first because toUInt on an invalid QVariant gives 0, which would
        // look like a colour.
        QCOMPARE(got.isValid(), rgb.isValid());
        if (rgb.isValid())
            QCOMPARE(got.toUInt(), rgb.toUInt());
        // Every column of the row has the same background.
        QCOMPARE(m.data(m.index(0, 3), LineTableModel::BackgroundRgbRole), got);
    }

    // Focus fills in a background only where the row has no band of its own. The row with 260 ms
    // keeps its band colour and shows its focus through the emphasis role alone.
    void focusedRow()
    {
        LineTableModel m;
        m.append(row(u"unmeasured"_qs, u"NA"_qs));
        m.append(row(u"measured"_qs, u"260"_qs));
        m.setFocusedRow(0);
        QCOMPARE(m.data(m.index(0, 0), LineTableModel::BackgroundRgbRole).toUInt(), LineTableModel::focusedBackground);
        QVERIFY(m.data(m.index(0, 0), LineTableModel::EmphasisRole).toBool());
        m.setFocusedRow(1);
        QCOMPARE(m.data(m.index(1, 2), LineTableModel::BackgroundRgbRole).toUInt(), 0xE1FF8Cu);
        QVERIFY(m.data(m.index(1, 2), LineTableModel::EmphasisRole).toBool());
        QVERIFY(!m.data(m.index(0, 0), LineTableModel::EmphasisRole).toBool());
        // Once focus has moved on, the unmeasured row is back to no background at all.
        QVERIFY(!m.data(m.index(0, 0), LineTableModel::BackgroundRgbRole).isValid());
    }

    void sortByDelayAndDirection()
    {
        LineTableModel m;
        // The two rows without a number come first, so the sort has to move them behind the
        // measured ones.
        for (auto [n, d] : {std::pair{"na", "NA"}, {"fail", "Unknown"}, {"slow", "260"}, {"fast", "35"}, {"mid", "120"}})
            m.append(row(QString::fromUtf8(n), QString::fromUtf8(d)));
        QCOMPARE(m.sortColumn(), 1);
        m.sortRows();
        QCOMPARE(names(m).mid(0, 3), (QStringList{u"fast"_qs, u"mid"_qs, u"slow"_qs}));
        QCOMPARE(names(m).mid(3), (QStringList{u"na"_qs, u"fail"_qs})); // equal keys keep their order

        m.headerClick(1); // same column: direction flips
        QVERIFY(!m.ascending());
        // Descending order turns the whole list round, so the rows without a number now take
        // places 0 and 1 and the measured ones start at 2.
        QCOMPARE(names(m).mid(2), (QStringList{u"slow"_qs, u"mid"_qs, u"fast"_qs}));

        m.headerClick(0); // new column: direction flips again, now ascending by name
        QVERIFY(m.ascending());
        QCOMPARE(names(m), (QStringList{u"fail"_qs, u"fast"_qs, u"mid"_qs, u"na"_qs, u"slow"_qs}));
        // A second click on the name column flips the direction once more, to descending.
        m.headerClick(0);
        QCOMPARE(names(m).first(), u"slow"_qs);
    }

    // Row b has the focus at position 0. Sorting puts a, with 10 ms, ahead of it, so the focused
    // index must become 1 to stay on b.
    void sortKeepsFocusOnItsRow()
    {
        LineTableModel m;
        m.append(row(u"b"_qs, u"300"_qs));
        m.append(row(u"a"_qs, u"10"_qs));
        m.setFocusedRow(0);
        m.sortRows();
        QCOMPARE(m.focusedRow(), 1);
        QCOMPARE(m.row(1)->name, u"b"_qs);
    }

    void headersFollowLanguage()
    {
        LineTableModel m;
        // Read before setLangmode is called, so this is the model's default language.
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), u"线路名称"_qs);
        m.setLangmode(2);
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), u"Delay(ms)"_qs);
        m.setLangmode(3);
        QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), u"在線率"_qs);
    }
};

// The model returns colours as plain numbers, so these tests also run without a GUI application.
QTEST_GUILESS_MAIN(TestLineTableModel)
#include "tst_linetablemodel.moc"
