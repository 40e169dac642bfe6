#include "core/StringLib.h"
#include "core/TerminalText.h"

#include <QTest>

class TestStringLib : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The one trim rule of typed fields: codes up to U+0020 go, other white space is content.
    void trimField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("blanks and controls") << u"\t\x01 demo \r\n"_qs << u"demo"_qs;
        QTest::newRow("inner blanks kept") << u" de mo "_qs << u"de mo"_qs;
        QTest::newRow("wide blanks are content") << u"\u3000pw\u00A0"_qs << u"\u3000pw\u00A0"_qs;
        QTest::newRow("only blanks") << u"  \t"_qs << QString();
    }
    void trimField()
    {
        QFETCH(QString, text);
        QTEST(::trimField(text), "trimmed");
    }

    void terminalText()
    {
        // An escape sequence in a line name reaches the terminal as harmless characters.
        QCOMPARE(printableText(u"SH\x1b[2J01\u009b\x7f"_qs), u"SH\uFFFD[2J01\uFFFD\uFFFD"_qs);
        // A message of paragraphs keeps its line breaks, whatever their form; nothing else passes.
        QCOMPARE(printableMessage(u"operation:\r\n\r\n1、a\n2、b\r3、c\x1b[2J\t"_qs),
                 u"operation:\n\n1、a\n2、b\n3、c\uFFFD[2J\uFFFD"_qs);
        QCOMPARE(displayWidth(u"SH-01"_qs), 5);
        QCOMPARE(displayWidth(u"上海01"_qs), 6);
        QCOMPARE(displayWidth(u"ＡＢ、한"_qs), 8);
        QCOMPARE(displayWidth(u"e\u0301"_qs), 1);
        QCOMPARE(displayWidth(u"\U00020000"_qs), 2);
        // Columns line up on the terminal whatever mix of wide and narrow characters they hold.
        const QString table = alignedTable({{u"Line"_qs, u"Delay(ms)"_qs, u"L2TP"_qs},
                                            {u"上海01"_qs, u"35"_qs, u"支持"_qs},
                                            {u"Shanghai 02"_qs, u"120"_qs, u"-"_qs}});
        QCOMPARE(table, u"Line         Delay(ms)  L2TP\n"
                        u"上海01       35         支持\n"
                        u"Shanghai 02  120        -\n"_qs);
        // A control character in a cell is printed as U+FFFD and takes its one column; a row may
        // have fewer cells; blanks at the end of a line go.
        QCOMPARE(alignedTable({{u"A"_qs, u"B"_qs, u"C"_qs},
                               {u"\x1b[2J"_qs, u"上 "_qs},
                               {u"x"_qs, u"y"_qs, u"z "_qs}}),
                 u"A     B    C\n"
                 u"\uFFFD[2J  上\n"
                 u"x     y    z\n"_qs);
    }

    void splitlist_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QStringList>("pieces");
        const QString bar = QStringLiteral("|");
        QTest::newRow("two") << QStringLiteral("a|b") << bar << QStringList{u"a"_qs, u"b"_qs};
        QTest::newRow("empty between dropped") << QStringLiteral("a||b") << bar << QStringList{u"a"_qs, u"b"_qs};
        QTest::newRow("leading separator") << QStringLiteral("|a") << bar << QStringList{u"a"_qs};
        QTest::newRow("trailing keeps empty last") << QStringLiteral("a|") << bar << QStringList{u"a"_qs, QString()};
        QTest::newRow("empty text") << QString() << bar << QStringList{QString()};
        QTest::newRow("no separator") << QStringLiteral("abc") << bar << QStringList{u"abc"_qs};
        QTest::newRow("open paren") << QStringLiteral("(abc)") << QStringLiteral("(") << QStringList{u"abc)"_qs};
        QTest::newRow("close paren") << QStringLiteral("abc)") << QStringLiteral(")") << QStringList{u"abc"_qs, QString()};
        QTest::newRow("long separator whole") << QStringLiteral("a-b--c") << QStringLiteral("--")
                                              << QStringList{u"a-b"_qs, u"c"_qs};
        QTest::newRow("case-sensitive") << QStringLiteral("aXbxc") << QStringLiteral("x")
                                        << QStringList{u"aXb"_qs, u"c"_qs};
    }
    void splitlist()
    {
        QFETCH(QString, text);
        QFETCH(QString, sep);
        QFETCH(QStringList, pieces);
        QCOMPARE(::splitlist(text, sep), pieces);
    }

    void splitSlots()
    {
        QCOMPARE(split5(u"x|y|z|w|v|u"_qs, u"|"_qs), (QStringList{u"x"_qs, u"y"_qs, u"z"_qs, u"w"_qs, u"v"_qs}));
        QCOMPARE(split5(u"abc"_qs, u"|"_qs), (QStringList{u"abc"_qs, {}, {}, {}, {}}));
        const QStringList ten = split10(u"1,2,3,4,5,6,7,8,9,10,11"_qs, u","_qs);
        QCOMPARE(ten.size(), 10);
        QCOMPARE(ten.last(), u"10"_qs);
        QCOMPARE(split10(QString(), u","_qs), QStringList(10));
    }

    void replace()
    {
        QCOMPARE(replacestr(u"a.b.c"_qs, u"."_qs, u"::"_qs), u"a::b::c"_qs);
        QCOMPARE(replacestr(u"aAa"_qs, u"a"_qs, u"b"_qs), u"bAb"_qs);
        QCOMPARE(replacestr(u"abc"_qs, QString(), u"x"_qs), u"abc"_qs);
    }
};

QTEST_GUILESS_MAIN(TestStringLib)
#include "tst_stringlib.moc"
