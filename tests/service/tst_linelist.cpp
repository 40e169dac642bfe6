/*
 * Checks how the text of a line list becomes areas of typed entries, and how the list is fetched
 * over HTTP. Tables of answers go through readLineList, or in pieces through LineListReader, and
 * are compared with expected LineList values. The fetch tests start a simulator on this computer,
 * point a Session at its address, and then read the logged request back. The viewstr in the
 * session has to be derived from the same user and password as the simulator's account. Scrambled
 * addresses are made and read with the same profile, m_profile.
 */
#include "core/Session.h"
#include "service/SessionTokens.h"
#include "service/HttpTransport.h"
#include "service/LineListReader.h"
#include "service/LineListRequest.h"
#include "support/SimServer.h"
#include "support/TestScrambler.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTest>

class LineListTest : public QObject
{
    Q_OBJECT

private:
    ServiceProfile m_profile = ServiceProfile::builtIn();

    // How the splitting test expects an entry; the record itself is checked in recordIsReadOnce.
    LineEntry entry(const char *name, const char *record) const
    {
        return LineEntry::fromRecord(QString::fromUtf8(name), QString::fromUtf8(record), m_profile);
    }

private Q_SLOTS:
    // The kill switch lets the catalogue's servers through: dotted addresses only, each once.
    void numericServersOfTheCatalogue()
    {
        // The other fields are equal in each entry, so only the address and its place can decide
        // the result.
        const auto line = [](const char *address) {
            return LineEntry(u"l", QString::fromLatin1(address), u"90%", false, u"1", true);
        };
        const LineList lines{{QStringLiteral("A"), {line("198.51.100.1"), line("vpn.example.net"), line("")}},
                             {QStringLiteral("B"), {line("198.51.100.2"), line("198.51.100.1"), line("1.2.3")}}};
        QCOMPARE(numericServers(lines), (QStringList{QStringLiteral("198.51.100.1"), QStringLiteral("198.51.100.2")}));
    }

    void reader_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<LineList>("areas");
        QTest::newRow("one area") << "[A]\r\nx=abc,90%,1,3"
                                  << LineList{{QStringLiteral("A"), {entry("x", "abc,90%,1,3")}}};
        // A lone CR ends the first line. Blanks go both outside and inside the brackets, so the
        // area is 电信. "x = a=b" is split at its first = only, which leaves a=b as the record. [B]
        // has no lines and is still an area.
        QTest::newRow("every line break, trimming, first =")
            << " [ 电信 ] \rx = a=b \n\ty\t=\tc\t\r\n[B]\n"
            << LineList{{QStringLiteral("电信"), {entry("x", "a=b"), entry("y", "c")}}, {QStringLiteral("B"), {}}};
        // z=before has no area to go to, the two lines with ; start neither an area C nor an
        // entry, and noequals is dropped. An empty name and an empty record are both kept, as
        // "=empty name" and "q=" show.
        QTest::newRow("comments, blanks, lines before any area, lines without =")
            << "z=before\n\n;[C]\n[A]\n; x=no\nnoequals\n=empty name\nq="
            << LineList{{QStringLiteral("A"), {entry("", "empty name"), entry("q", "")}}};
        // A container sorted by name would give 1, 2, 3 here.
        QTest::newRow("areas keep their order")
            << "[2]\n[1]\n[3]"
            << LineList{{QStringLiteral("2"), {}}, {QStringLiteral("1"), {}}, {QStringLiteral("3"), {}}};
        QTest::newRow("empty answer") << "" << LineList{};
        // A [ or ] alone on its line starts nothing, but [] opens an area with an empty name, and
        // x=1 goes into it.
        QTest::newRow("bracket alone is no area") << "[\n]\n[]\nx=1" << LineList{{QString(), {entry("x", "1")}}};
    }

    void reader()
    {
        QFETCH(QString, answer);
        QFETCH(LineList, areas);
        QCOMPARE(readLineList(answer, m_profile), areas);
    }

    // Each record is read once into its typed entry: the address comes out unscrambled.
    void recordIsReadOnce_data()
    {
        // Appended directly to the scrambled address, so a filled rest begins with the comma that
        // ends the address.
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("onlinerate");
        QTest::addColumn<bool>("l2tp");
        QTest::addColumn<QString>("marknum");
        QTest::newRow("all fields") << ",98%,1,3" << "98%" << true << "3";
        QTest::newRow("no L2TP") << ",80%,0,1" << "80%" << false << "1";
        // An unreadable L2TP field counts as off and does not disturb the mark after it.
        QTest::newRow("L2TP not a number") << ",80%,x,1" << "80%" << false << "1";
        QTest::newRow("missing fields") << "" << "" << false << "";
    }
    void recordIsReadOnce()
    {
        QFETCH(QString, rest);
        const QString answer = u"[A]\nSH-01="_qs + TestScrambler::address(u"127.0.0.11"_qs, m_profile) + rest;
        // value(0) yields a default area or entry when nothing was read, so a failure shows as a
        // wrong name below instead of an access out of range.
        const LineEntry e = readLineList(answer, m_profile).value(0).lines.value(0);
        QCOMPARE(e.name(), u"SH-01"_qs);
        QCOMPARE(e.address(), u"127.0.0.11"_qs);
        // QTEST compares with the named column of the current row, which is why these three are
        // not fetched first.
        QTEST(e.onlinerate(), "onlinerate");
        QTEST(e.l2tp(), "l2tp");
        QTEST(e.marknum(), "marknum");
        QVERIFY(e.hasRecord());
        QVERIFY(!readLineList(u"[A]\nempty="_qs, m_profile)[0].lines[0].hasRecord());
    }

    // Characters the code page cannot hold come back replaced, as the service's clients see them.
    void codePageRoundTrip()
    {
        const LineList areas = readLineList(QStringLiteral("[A😀]\nx=1"), m_profile);
        QCOMPARE(areas.size(), 1);
        QVERIFY(!areas[0].name.contains(QStringLiteral("😀")));
        // GBK holds both of these characters, so they must come back unchanged.
        QCOMPARE(readLineList(QStringLiteral("[東京]\n"), m_profile)[0].name, QStringLiteral("東京"));
    }

    // The answer arrives in pieces of any size: cut anywhere (inside a character, between CR and
    // LF, inside bytes the code page cannot read), it reads as the whole text does.
    void piecesReadAsTheWholeText_data()
    {
        QTest::addColumn<QByteArray>("answer");
        const QByteArray scrambled = TestScrambler::address(u"127.0.0.11"_qs, m_profile).toLatin1();
        // The literal is broken before "01=" because a hex escape takes in all hex digits that
        // follow: without the break, 0 and 1 would join \xa3.
        QTest::newRow("lines and areas")
            << QByteArray("; c\r\n[\xb5\xe7\xd0\xc5]\r\n\xc9\xcf\xba\xa3" "01=" + scrambled +
                          ",98%,1,3,0\r\nSH-02 = " + scrambled + ",80%,0,1\n\r[B]\rx=1");
        // 0x81 opens a two-byte character in GBK, but here a blank, a line break or the end
        // follows it. A reader that decides too early about such a byte could treat the break
        // differently from the whole text.
        QTest::newRow("bytes GBK cannot read, next to breaks")
            << QByteArray("[\x81 A]\r\nx=1\x81\r\n\xff\xffy=2\r\n[B\x81\n]\nz=\x81");
        // The second byte never comes, so this row covers what finish() makes of half a character.
        QTest::newRow("a lead byte at the very end") << QByteArray("[A]\nx=1\xb5");
    }

    void piecesReadAsTheWholeText()
    {
        QFETCH(QByteArray, answer);
        const LineList whole = readLineList(QStringDecoder("GBK").decode(answer), m_profile);
        // Without this, two empty lists would pass as equal in the loop.
        QVERIFY(!whole.isEmpty());
        for (const qsizetype size : {1, 2, 3, 5, 64 * 1024}) {
            // A new reader for each size, since a reader carries unfinished bytes and lines from
            // one read() to the next. Size 1 cuts inside each two-byte character and between each
            // CR and LF.
            LineListReader reader(m_profile);
            for (qsizetype at = 0; at < answer.size(); at += size)
                reader.read(QByteArrayView(answer).sliced(at, std::min(size, answer.size() - at)));
            QCOMPARE(reader.finish(), whole);
        }
        // Bytes the code page cannot read come back as the code page's clients see them.
        if (answer.contains('\x81'))
            QVERIFY(!whole[0].name.contains(QChar(0xFFFD)));
    }

    void queryIsExact_data()
    {
        QTest::addColumn<int>("langmode");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::newRow("login, simplified") << 1 << int(LineListKind::Login) << "vpnlistkelvo20204.php";
        QTest::newRow("login, english") << 2 << int(LineListKind::Login) << "vpnlistkelvo20204_en.php";
        // With no language chosen (0) the path has no suffix, as for 1 in the login rows; 2 adds
        // _en and 3 adds _tw.
        QTest::newRow("refresh, nothing chosen") << 0 << int(LineListKind::Refresh) << "flushvpnlistkelvo20204.php";
        QTest::newRow("refresh, english") << 2 << int(LineListKind::Refresh) << "flushvpnlistkelvo20204_en.php";
        QTest::newRow("refresh, traditional") << 3 << int(LineListKind::Refresh) << "flushvpnlistkelvo20204_tw.php";
    }

    void queryIsExact()
    {
        QFETCH(int, langmode);
        QFETCH(int, kind);
        QFETCH(QString, path);
        SimServer sim;
        QString error;
        QVERIFY2(sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &error), qPrintable(error));
        Session session;
        session.accounthost = sim.host();
        session.langmode = langmode;
        session.viewstr = deriveViewstr(QStringLiteral("demo"), QStringLiteral("demo123"));
        const auto lines = fetchLineList(session, LineListKind(kind), QStringLiteral("demo"), m_profile,
                                         HttpTransport(QStringLiteral("GBK")));
        // The result is tested before size() is called on it. The four areas, and the six lines in
        // the first, come from the demo configuration.
        QVERIFY(lines && lines->size() == 4);
        QCOMPARE(lines->at(0).lines.size(), 6);
        QCOMPARE(lines->at(0).lines.at(0).address(), QStringLiteral("127.0.0.11"));
        const QJsonObject logged = sim.requests().value(0);
        QCOMPARE(logged.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
        QCOMPARE(logged.value(QStringLiteral("userAgent")).toString(), QStringLiteral("iisuser_class"));
        QCOMPARE(logged.value(QStringLiteral("path")).toString(), QStringLiteral("/sysadmin/useradmin/") + path);
        QCOMPARE(logged.value(QStringLiteral("query")).toString(),
                 QStringLiteral("viewstr=%1&&viewuser=demo").arg(session.viewstr));
    }

    // A user name with query characters stays one value; the service reads it back unchanged.
    void userNameCannotAlterTheQuery()
    {
        // Sent raw, the & would start a second viewstr parameter and the # would end the query.
        const QString user = QStringLiteral("a&viewstr=0 #用");
        const QJsonObject config{
            {QStringLiteral("accounts"),
             QJsonArray{QJsonObject{
                 {QStringLiteral("user"), user},
                 {QStringLiteral("password"), QStringLiteral("pw")},
                 {QStringLiteral("areas"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("A")}}}}}}}};
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(config, ServiceProfile::builtIn(), &error), qPrintable(error));
        Session session;
        session.accounthost = sim.host();
        session.viewstr = deriveViewstr(user, QStringLiteral("pw"));
        const auto lines = fetchLineList(session, LineListKind::Login, user, m_profile, HttpTransport(QStringLiteral("GBK")));
        QVERIFY(lines);
        QCOMPARE(lines->value(0).name, QStringLiteral("A"));
        // 用 is sent as its two GBK bytes D3 C3, not as UTF-8. arg() fills only the lowest-numbered
        // marker, %1, so %26, %20 and %23 stay in the expected text.
        QCOMPARE(sim.requests().value(0).value(QStringLiteral("query")).toString(),
                 QStringLiteral("viewstr=%1&&viewuser=a%26viewstr%3D0%20%23%D3%C3").arg(session.viewstr));
    }

    void emptyOrFailedAnswerGivesNothing()
    {
        Session session;
        // Nothing listens on this port, so the connection fails, and the fetch has to return no
        // result at all rather than a list.
        session.accounthost = QStringLiteral("127.0.0.1:%1").arg(SimServer::closedPort());
        QVERIFY(!fetchLineList(session, LineListKind::Refresh, QStringLiteral("demo"), m_profile,
                               HttpTransport(QStringLiteral("GBK"))));
    }
};

QTEST_MAIN(LineListTest)
#include "tst_linelist.moc"
