#include "core/StringLib.h"

#include <QTest>

class TestStringLib : public QObject
{
    Q_OBJECT
private Q_SLOTS:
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
