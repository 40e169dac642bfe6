#include "platform/helper/HelperFrameReader.h"
#include "platform/helper/HelperProtocol.h"

#include <QTest>

#include <algorithm>

// The helper's reading of a connection's bytes into messages, however the bytes are cut.
class TestHelperFrameReader : public QObject
{
    Q_OBJECT

    static QByteArray framed(const QByteArray &body) { return HelperProtocol::lengthPrefix(body.size()) + body; }

    // Feeds the stream in pieces of the given size, taking messages out whenever one is whole as
    // the helper does (it reads only while no message waits).
    static QList<QByteArray> readAll(HelperFrameReader &reader, const QByteArray &stream, qsizetype piece,
                                     bool *oversized)
    {
        QList<QByteArray> messages;
        *oversized = false;
        qsizetype fed = 0;
        while (!*oversized) {
            QByteArray body;
            const HelperFrameReader::Next next = reader.next(&body);
            if (next == HelperFrameReader::Next::Message) {
                messages << body;
                continue;
            }
            if (next == HelperFrameReader::Next::Oversized) {
                *oversized = true;
                break;
            }
            if (fed == stream.size())
                break;
            const qsizetype size = std::min({piece, stream.size() - fed, reader.room()});
            if (size <= 0)
                break;
            reader.append(stream.constData() + fed, size);
            fed += size;
        }
        return messages;
    }

private Q_SLOTS:
    void messagesComeOutWholeHoweverTheBytesAreCut()
    {
        const QList<QByteArray> bodies{"{}", QByteArray(), QByteArray(100, 'a'), QByteArray(60, '\0'), "x"};
        QByteArray stream;
        for (const QByteArray &b : bodies)
            stream += framed(b);
        for (qsizetype piece = 1; piece <= stream.size(); ++piece) {
            HelperFrameReader reader(100);
            bool oversized = false;
            QCOMPARE(readAll(reader, stream, piece, &oversized), bodies);
            QVERIFY(!oversized);
            QVERIFY(!reader.partial());
        }
    }

    // At most one largest message and its prefix is held: a longer announced length is the
    // oversized verdict as soon as its prefix is in, whatever follows; one at the bound passes.
    void boundsAndOversized()
    {
        HelperFrameReader reader(10);
        QCOMPARE(reader.room(), 14);
        bool oversized = false;
        QCOMPARE(readAll(reader, framed(QByteArray(10, 'b')) + framed("c"), 3, &oversized),
                 (QList<QByteArray>{QByteArray(10, 'b'), "c"}));
        QVERIFY(!oversized);

        HelperFrameReader strict(10);
        const QByteArray tooLong = framed("ok") + HelperProtocol::lengthPrefix(11) + QByteArray(11, 'd');
        QCOMPARE(readAll(strict, tooLong, 5, &oversized), QList<QByteArray>{"ok"});
        QVERIFY(oversized);
        QVERIFY(strict.ready());
        QVERIFY(strict.room() <= 14);

        // A partial message is held and told apart from nothing at all.
        HelperFrameReader partial(10);
        partial.append("\0\0\0\5ab", 6);
        QVERIFY(partial.partial());
        QByteArray body;
        QCOMPARE(partial.next(&body), HelperFrameReader::Next::More);
        partial.append("cdeEXTRA", 8); // only what fits is taken
        QCOMPARE(partial.next(&body), HelperFrameReader::Next::Message);
        QCOMPARE(body, QByteArray("abcde"));
        partial.clear();
        QVERIFY(!partial.partial());
        QCOMPARE(partial.room(), 14);
    }

    // The helper's request reading: what is not a request of this version is refused with a reason.
    void requestsAreParsedOrRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("error");
        QTest::newRow("request") << QByteArray(R"({"v":1,"op":"hello","args":{"a":1}})") << "hello" << "";
        QTest::newRow("not JSON") << QByteArray("{\"op\": [}") << "" << "not a JSON object";
        QTest::newRow("array") << QByteArray("[1]") << "" << "not a JSON object";
        QTest::newRow("other version") << QByteArray(R"({"v":2,"op":"hello","args":{}})") << "" << "version 1";
        QTest::newRow("no operation") << QByteArray(R"({"v":1,"op":7,"args":{}})") << "" << "names no operation";
        QTest::newRow("no arguments") << QByteArray(R"({"v":1,"op":"hello","args":[]})") << "" << "no arguments";
    }

    void requestsAreParsedOrRefused()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, op);
        QFETCH(QString, error);
        QString why;
        const auto request = HelperProtocol::parseRequest(body, &why);
        QCOMPARE(request.has_value(), error.isEmpty());
        if (request)
            QCOMPARE(request->op, op);
        else
            QVERIFY2(why.contains(error), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(TestHelperFrameReader)
#include "tst_helperframereader.moc"
