/*
 * Compares the connection code's formatted texts, generated names and parsed targets with exact
 * expected values, without starting a dial or an engine. Qt Test runs the private slots one after
 * another; traffic_data() supplies the rows that traffic() runs through, while the other slots
 * hold their cases inline. The class has no fields, so no slot depends on another having run. The
 * int passed to the text functions is the language mode: 2 gives English, 1 and 3 give Chinese.
 */
#include "connection/ConnectionFormats.h"
#include "connection/ConnectionTarget.h"
#include "connection/ConnectionTexts.h"
#include "service/LineList.h"
#include "service/ServiceProfile.h"
#include "support/TestScrambler.h"

#include <QTest>

// The formats and texts of a dial that the engine tests do not reach one by one.
class ConnectionFormatsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void traffic_data()
    {
        // Column names and types must match the QFETCH calls in traffic(), hence the explicit
        // quint64 and qint64 casts in the rows.
        QTest::addColumn<int>("mode");
        QTest::addColumn<quint64>("sent");
        QTest::addColumn<quint64>("received");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("text");
        // Bytes are rounded to the nearest 1000, not cut off: 1499 gives 1KB and 1501 gives 2KB.
        QTest::newRow("1499 and 1501 bytes") << 2 << quint64(1499) << quint64(1501) << qint64(0)
                                             << "Data:1KB/2KB  Time:00:00:00";
        // Time is cut to whole seconds, so 999 ms still shows 00:00:00.
        QTest::newRow("nothing yet") << 2 << quint64(0) << quint64(0) << qint64(999) << "Data:0KB/0KB  Time:00:00:00";
        QTest::newRow("ten minutes") << 2 << quint64(2500000) << quint64(12345678) << qint64(600000)
                                     << "Data:2500KB/12346KB  Time:00:10:00";
        // The clock wraps after a day: 25 hours shows 01:00:00.
        QTest::newRow("25 hours") << 2 << quint64(0) << quint64(0) << qint64(25LL * 3600 * 1000)
                                  << "Data:0KB/0KB  Time:01:00:00";
        QTest::newRow("Simplified") << 1 << quint64(1000) << quint64(2000) << qint64(3723000)
                                    << "已加速:1KB/2KB  在线时间:01:02:03";
        QTest::newRow("Traditional") << 3 << quint64(1000) << quint64(2000) << qint64(0)
                                     << "已加速:1KB/2KB  在線時間:00:00:00";
    }

    void traffic()
    {
        QFETCH(int, mode);
        QFETCH(quint64, sent);
        QFETCH(quint64, received);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, text);
        QCOMPARE(ConnectionFormats::trafficText(mode, {sent, received}, elapsedMs), text);
    }

    void entryNames()
    {
        const QDateTime t(QDate(2026, 3, 5), QTime(7, 8, 9, 5));
        // Month and day are padded to two digits, hour, minute and second are not, and
        // milliseconds get at least two: 03, 05, 7, 8, 9, 05. The name's length therefore varies
        // with the time.
        QCOMPARE(ConnectionFormats::entryName(t), QStringLiteral("030578905"));
        QCOMPARE(ConnectionFormats::entryName(QDateTime(QDate(2026, 12, 25), QTime(23, 59, 58, 123))),
                 QStringLiteral("1225235958123"));
        // The counter replaces a random source: the id is the year, the entry name's digits, then
        // eight digits drawn in order, 0 to 7.
        int digit = 0;
        QCOMPARE(ConnectionFormats::uniqueId(t, [&] { return digit++; }), QStringLiteral("202603057890501234567"));
    }

    void deviceNames()
    {
        QCOMPARE(ConnectionFormats::deviceName(DialProtocol::Pptp, 2), QStringLiteral("WAN Miniport (PPTP)"));
        // Mode 0 gets the Chinese name too.
        QCOMPARE(ConnectionFormats::deviceName(DialProtocol::Pptp, 0), QStringLiteral("WAN 微型端口 (PPTP)"));
        QCOMPARE(ConnectionFormats::deviceName(DialProtocol::L2tp, 3), QStringLiteral("WAN 微型端口 (L2TP)"));
    }

    // The catalogue entry's fields (read by the service's split rule: an empty field moves the kind
    // forward) become the target.
    void targetFromEntry()
    {
        const ServiceProfile p = ServiceProfile::builtIn();
        const QString address = TestScrambler::address(QStringLiteral("127.0.0.7"), p);
        const LineEntry entry = LineEntry::fromRecord(QStringLiteral("x"), address + QStringLiteral(",98%,1,5,0"), p);
        const auto t = ConnectionTarget::fromEntry(QStringLiteral("x"), &entry, DialProtocol::Pptp, true);
        QVERIFY(t.lineFound);
        QCOMPARE(t.server, QStringLiteral("127.0.0.7"));
        QCOMPARE(t.kind, QStringLiteral("5"));
        // With the empty second field dropped, the fourth value is 0 instead of 5.
        const LineEntry shifted = LineEntry::fromRecord(QStringLiteral("x"), address + QStringLiteral(",,1,5,0"), p);
        QCOMPARE(ConnectionTarget::fromEntry(QStringLiteral("x"), &shifted, DialProtocol::Pptp, false).kind,
                 QStringLiteral("0"));
        // An empty record counts as no line, just like the null entry below.
        const LineEntry empty = LineEntry::fromRecord(QStringLiteral("x"), QString(), p);
        QVERIFY(!ConnectionTarget::fromEntry(QStringLiteral("x"), &empty, DialProtocol::Pptp, false).lineFound);
        QVERIFY(!ConnectionTarget::fromEntry(QStringLiteral("x"), nullptr, DialProtocol::Pptp, false).lineFound);
    }

    void texts()
    {
        QCOMPARE(ConnectionTexts::dialNotStarted(2, 623, QStringLiteral("no entry")),
                 QStringLiteral("Error cole:623-no entry"));
        QCOMPARE(ConnectionTexts::dialNotStarted(1, 623, QStringLiteral("x")), QStringLiteral("错误代码623-x"));
        QCOMPARE(ConnectionTexts::dialError(1, 691), QStringLiteral("错误：691 用户名和密码无法验证"));
        QCOMPARE(ConnectionTexts::connectedBalloon(2, QStringLiteral("alice"), QStringLiteral("info")),
                 QStringLiteral("UserName:alice\ninfo"));
        // QString::count includes overlapping matches, so three line breaks in a row would count
        // twice.
        QCOMPARE(ConnectionTexts::connectionHelp(2).count(QStringLiteral("\r\n\r\n")), 6);
        QVERIFY(ConnectionTexts::connectionHelp(1).contains(QStringLiteral("再选择\"安全\",添加SYSTEM")));
        QCOMPARE(ConnectionTexts::l2tpForceDone(2), QStringLiteral("Have finished setting!\r\n\r\nTry to connect"));
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(ConnectionFormatsTest)
#include "tst_connectionformats.moc"
