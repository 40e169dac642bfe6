#include "core/BoundedFile.h"
#include "core/Helpers.h"
#include "core/TextChoice.h"
#include "core/Traditional.h"
#include "core/Wait.h"
#include "service/ServiceProfile.h"
#include "service/SessionTokens.h"
#include "service/Unscramble.h"
#include "support/TestScrambler.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

class TestHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void md5OfChineseIsUtf8Digest()
    {
        const QString text = u"上海01"_qs;
        const QString expected =
            QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
        QCOMPARE(md5hex(text), expected);
        QCOMPARE(md5hex(QString()), u"d41d8cd98f00b204e9800998ecf8427e"_qs);
        QCOMPARE(md5hex(u"abc"_qs), u"900150983cd24fb0d6963f7d28e17f72"_qs);
    }

    void base64decode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("no padding") << u"YWJj"_qs << u"abc"_qs;
        QTest::newRow("one pad gives two") << u"YWI="_qs << u"ab"_qs;
        QTest::newRow("two pads give one") << u"YQ=="_qs << u"a"_qs;
        QTest::newRow("unpadded remainder 2") << u"YQ"_qs << u"a"_qs;
        QTest::newRow("unpadded remainder 3") << u"YWI"_qs << u"ab"_qs;
        QTest::newRow("remainder 1 ignored") << u"YWJjZ"_qs << u"abc"_qs;
        QTest::newRow("byte 200 is one char") << u"yA=="_qs << QString(QChar(200));
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("only padding") << u"=="_qs << QString();
    }
    void base64decode()
    {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(::base64decode(text), decoded);
    }

    void base64GarbageNeverFails()
    {
        // Outside the alphabet counts as 63: "A?" decodes like "A/".
        QCOMPARE(::base64decode(u"A?=="_qs), ::base64decode(u"A/=="_qs));
        QCOMPARE(::base64decode(u"ab\ncd"_qs).size(), 3);
        QCOMPARE(::base64decode(u"中文中文"_qs).size(), 3);
    }

    void unscramble_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("address") << u"127.0.0.11"_qs;
        QTest::newRow("host name") << u"vpn-sh01.example.net"_qs;
        QTest::newRow("short") << u"1.2.3.4"_qs;
    }
    void unscramble()
    {
        QFETCH(QString, plain);
        ServiceProfile p = ServiceProfile::builtIn();
        QCOMPARE(unscrambleAddress(TestScrambler::address(plain, p), p), plain);
        QCOMPARE(unscrambleCredential(TestScrambler::credential(plain, u"xyzxyzxyz"_qs, p), p), plain);
        // Other block lengths (as a profile may set them; the service keeps two blocks within the
        // encoded text) work the same way.
        p.addressBlocks = {2, 2, 5};
        p.credentialBlocksFirst = {5, 1};
        p.credentialDropped = 5;
        p.credentialBlocksSecond = {3, 6};
        QCOMPARE(unscrambleAddress(TestScrambler::address(plain, p), p), plain);
        QCOMPARE(unscrambleCredential(TestScrambler::credential(plain, u"qqqqqqqq"_qs, p), p), plain);
    }

    void removeAndResolve()
    {
        QCOMPARE(removespaces(u" 1 9 2"_qs), u"192"_qs);
        QString address = u"unchanged"_qs;
        QVERIFY(resolvehost(u"127.0.0.5"_qs, address));
        QCOMPARE(address, u"127.0.0.5"_qs);
        QVERIFY(resolvehost(u"localhost"_qs, address));
        QVERIFY(address.startsWith(u"127."_qs));
        address = u"unchanged"_qs;
        QVERIFY(!resolvehost(u"no-such-host.invalid"_qs, address));
        QCOMPARE(address, u"unchanged"_qs);
    }

    // A worker thread that is told to end (QThread::quit) ends its own wait only: the application
    // is not taken for quitting, and the next wait on its thread still waits.
    void workerThreadEndsOnlyItsOwnWait()
    {
        bool done = true;
        std::atomic<int> looks = 0; // the first look comes before the wait's loop, the others in it
        std::unique_ptr<QThread> worker(QThread::create([&] {
            done = Wait::until(
                [&] {
                    ++looks;
                    return false;
                },
                10000);
        }));
        worker->start();
        QTRY_VERIFY(looks >= 2); // the worker is inside its wait
        worker->quit();
        QVERIFY(worker->wait(5000));
        QVERIFY(!done);
        QVERIFY(!Wait::quitRequested());
        QVERIFY(Wait::responsive(1));
    }

    // Numeric texts that a C resolver reads as another address than they show are no address: the
    // dial and the server's host route could otherwise go to two different hosts.
    void otherNumericFormsDoNotResolve_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("octal part") << u"010.0.0.1"_qs;
        QTest::newRow("hex part") << u"0x7f.0.0.1"_qs;
        QTest::newRow("three parts") << u"127.1.1"_qs;
        QTest::newRow("one number") << u"2130706433"_qs;
        QTest::newRow("leading zero") << u"1.2.3.04"_qs;
    }

    void otherNumericFormsDoNotResolve()
    {
        QFETCH(QString, text);
        QString address = u"unchanged"_qs;
        QVERIFY(!resolvehost(text, address));
        QCOMPARE(address, u"unchanged"_qs);
    }

    void traditionalKeepsLength_data()
    {
        QTest::addColumn<QString>("simplified");
        QTest::addColumn<QString>("traditional");
        QTest::newRow("title") << u"凯沃加速器官方版 v2020.4"_qs << u"凱沃加速器官方版 v2020.4"_qs;
        QTest::newRow("message") << u"服务器繁忙或此时网络质量差"_qs << u"服務器繁忙或此時網絡質量差"_qs;
        // Taiwan's standard forms, not the older ones of the plain table.
        QTest::newRow("taiwan forms") << u"启动为"_qs << u"啟動為"_qs;
        QTest::newRow("ascii") << u"Kelvo 10.1.1.5 (ok)"_qs << u"Kelvo 10.1.1.5 (ok)"_qs;
        QTest::newRow("empty") << QString() << QString();
    }
    void traditionalKeepsLength()
    {
        QFETCH(QString, simplified);
        QFETCH(QString, traditional);
        const QString out = totraditional(simplified);
        QCOMPARE(out.size(), simplified.size());
        QCOMPARE(out, traditional);
    }

    void textChoiceRule()
    {
        for (int mode : {0, 1})
            QCOMPARE(textFor(mode, u"Disconnected"_qs, u"已经断开"_qs), u"已经断开"_qs);
        QCOMPARE(textFor(2, u"Disconnected"_qs, u"已经断开"_qs), u"Disconnected"_qs);
        QCOMPARE(textFor(3, u"Disconnected"_qs, u"已经断开"_qs), u"已經斷開"_qs);
        // Fixed pieces convert one by one; data is inserted as it is, even when it is Chinese.
        const QString built = composeText(3, {TextPiece::fixed(u"Line "_qs, u"线路"_qs), TextPiece::data(u"线路23"_qs),
                                              TextPiece::fixed(u" days"_qs, u"天"_qs)});
        QCOMPARE(built, u"線路线路23天"_qs);
        QCOMPARE(composeText(2, {TextPiece::fixed(u"Left: "_qs, u"剩余："_qs), TextPiece::data(u"3"_qs)}),
                 u"Left: 3"_qs);
    }

    // Whole files up to the cap whatever their size says: around the 64 KiB pieces and the cap
    // itself, a file in /proc whose size on disk is 0, and what is not a readable file.
    void boundedFileReadsWholeFilesUpToTheCap_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("fits");
        QTest::newRow("empty") << qint64(0) << qint64(16) << true;
        QTest::newRow("small") << qint64(300) << qint64(1 << 20) << true;
        QTest::newRow("one piece exactly") << qint64(64 * 1024) << qint64(1 << 20) << true;
        QTest::newRow("pieces and a rest") << qint64(3 * 64 * 1024 + 5) << qint64(1 << 20) << true;
        QTest::newRow("at the cap") << qint64(5000) << qint64(5000) << true;
        QTest::newRow("one byte past the cap") << qint64(5001) << qint64(5000) << false;
    }
    void boundedFileReadsWholeFilesUpToTheCap()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, cap);
        QFETCH(bool, fits);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"f"_qs);
        QByteArray content(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            content[i] = char('a' + i % 23);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == size);
        file.close();
        const BoundedFile::Result read = BoundedFile::read(path, cap);
        QCOMPARE(read.ok(), fits);
        if (fits)
            QCOMPARE(read.data, content);
        else
            QVERIFY(read.failure == BoundedFile::Failure::TooLarge && read.data.isEmpty());
    }

    void boundedFileReadsWhatItsSizeHides()
    {
        // /proc/self/maps says 0 bytes and holds several KiB.
        const BoundedFile::Result maps = BoundedFile::read(u"/proc/self/maps"_qs, 16 << 20);
        QVERIFY(maps.ok());
        QVERIFY2(maps.data.size() > 4096 && maps.data.endsWith('\n'), maps.data.right(80).constData());
        QVERIFY(BoundedFile::read(u"/dev/zero"_qs, 10000).failure == BoundedFile::Failure::TooLarge);
        QVERIFY(BoundedFile::read(u"/nonexistent/kelvo"_qs, 10).failure == BoundedFile::Failure::Missing);
        QVERIFY(BoundedFile::read(u"/proc"_qs, 10).failure == BoundedFile::Failure::Unreadable);
    }

    // Fixed values for demo / demo123 and the built-in profile, worked out once by hand.
    void sessionTokens()
    {
        const ServiceProfile p = ServiceProfile::builtIn();
        QCOMPARE(deriveUsertoken(u"demo"_qs, p), u"76ea9ca54b5cf5076cfdac9c05631fda"_qs);
        QCOMPARE(derivePasstoken(u"demo123"_qs, p), u"e0d295201a94d2dead0d93cad669c724"_qs);
        QCOMPARE(deriveViewstr(u"demo"_qs, u"demo123"_qs), u"3bbed32f"_qs);
        QCOMPARE(deriveSecstr(u"demo"_qs), u"c486b5"_qs);
        const QRegularExpression hex8(u"^[0-9a-f]{8}$"_qs);
        QVERIFY(hex8.match(deriveViewstr(u"用户 a"_qs, u"p w"_qs)).hasMatch());
        QVERIFY(deriveViewstr(u"a b"_qs, u"c"_qs) != deriveViewstr(u"ab"_qs, u"c"_qs));
    }
};

QTEST_GUILESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
