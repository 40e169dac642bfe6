/*
 * Checks that a service profile survives printing and reading, that a text overrides the keys it
 * names, and that a bad value is refused with its line number. The first cases call
 * ServiceProfile::fromText directly, whose result tests false on failure while the reason goes
 * into the error text. The last two run other programs: kelvo-cli, found through KELVO_CLI, and a
 * bash script of the source tree that is given KELVO_BUILD_DIR. Both variables must be set for the
 * run.
 */
#include "service/ServiceProfile.h"

#include <QProcess>
#include <QTest>
#include <QUrl>

class TestServiceProfile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void printedProfileReadsBack()
    {
        const ServiceProfile builtIn = ServiceProfile::builtIn();
        QString error;
        const auto again = ServiceProfile::fromText(builtIn.toText(), &error);
        QVERIFY2(again, qPrintable(error));
        // Compares printed texts, so a value that toText() leaves out would go unnoticed here.
        QCOMPARE(again->toText(), builtIn.toText());
    }

    void fileOverridesSomeValues()
    {
        QString error;
        // Mixes \n, \r\n and a lone \r as line ends, with blanks around keys and values. Host and
        // port are separate keys, which discoveryAddress() joins.
        const auto p = ServiceProfile::fromText(
            u"# demo\n discovery_host = 127.0.0.1\ndiscovery_port=18000\r\naddress_blocks = 2, 3, 4\r"
            "fallback_host = 127.0.0.1:7000\ncode_page = ibm-1386_P100-2001\n"_qs,
            &error);
        QVERIFY2(p, qPrintable(error));
        QCOMPARE(p->discoveryAddress(), u"127.0.0.1:18000"_qs);
        QCOMPARE(p->addressBlocks, (QList<int>{2, 3, 4}));
        QCOMPARE(p->fallbackHost, u"127.0.0.1:7000"_qs);
        QCOMPARE(p->codePage, u"ibm-1386_P100-2001"_qs);
        // A key the text does not name keeps its built-in value.
        QCOMPARE(p->saltA, ServiceProfile::builtIn().saltA);
    }

    void badValuesAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown key") << u"salt_c = abcd"_qs;
        QTest::newRow("salt length") << u"salt_a = abcde"_qs;
        QTest::newRow("separator not hex") << u"user_only_separator = zzzz"_qs;
        QTest::newRow("blocks count") << u"address_blocks = 1,2"_qs;
        // Port numbers end at 65535.
        QTest::newRow("port") << u"discovery_port = 70000"_qs;
        QTest::newRow("no equals") << u"discovery_host"_qs;
        QTest::newRow("host with blank") << u"discovery_host = a b"_qs;
        // The discovery host has a port key of its own, so host:port is refused here;
        // fallback_host takes a port, and its row fails for the path.
        QTest::newRow("host with port") << u"discovery_host = a:80"_qs;
        QTest::newRow("host with ideographic space") << u"banner_host = a\u3000b"_qs;
        QTest::newRow("fallback with path") << u"fallback_host = a:70/x"_qs;
        QTest::newRow("separator in capitals") << u"full_credential_separator = 533A739AB1BD90803D04C03F38F4BD70"_qs;
        QTest::newRow("answer with a dash") << u"own_account_answer = z3zf9xecdk3yxvhtexasili1p3re22d-"_qs;
        QTest::newRow("code constant with a letter") << u"code_constant = 73a"_qs;
        QTest::newRow("code page with a slash") << u"code_page = GB/K"_qs;
        QTest::newRow("unknown code page") << u"code_page = NOPE"_qs;
        QTest::newRow("code page of another sort of name") << u"code_page = x-mac.Chinese_1:2"_qs;
    }
    void badValuesAreRefused()
    {
        QFETCH(QString, text);
        QString error;
        QVERIFY(!ServiceProfile::fromText(text, &error));
        QVERIFY(error.startsWith(u"line 1: "_qs));
    }

    void cliPrintsEffectiveProfile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"p.conf"_qs);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("code_page = GB18030\n");
        // Closing writes out the buffer; the program started next would otherwise find the file
        // empty.
        f.close();
        QProcess cli;
        cli.start(qEnvironmentVariable("KELVO_CLI"), {u"--profile"_qs, path, u"profile"_qs});
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitCode(), 0);
        const QString out = QString::fromUtf8(cli.readAllStandardOutput());
        QVERIFY(out.contains(u"code_page = GB18030\n"_qs));
        QVERIFY(out.contains(u"salt_a = "_qs + ServiceProfile::builtIn().saltA));

        // The same QProcess can be started again because waitForFinished() has seen the previous
        // run end.
        cli.start(qEnvironmentVariable("KELVO_CLI"), {u"--profile"_qs, dir.filePath(u"missing"_qs), u"profile"_qs});
        QVERIFY(cli.waitForFinished(10000));
        QVERIFY(cli.exitCode() != 0);
        QVERIFY(cli.readAllStandardError().startsWith("kelvo-cli: cannot read"));

        // A file without end stops at the size cap with a clear error instead of eating memory.
        cli.start(qEnvironmentVariable("KELVO_CLI"), {u"--profile"_qs, u"/dev/zero"_qs, u"profile"_qs});
        // /dev/zero has no end, so finishing within the ten seconds is itself part of the check.
        QVERIFY(cli.waitForFinished(10000));
        QVERIFY(cli.exitCode() != 0);
        QCOMPARE(cli.readAllStandardError().split('\n').value(0),
                 "kelvo-cli: cannot read /dev/zero: the file is larger than 1 MiB");
    }

    // The profile the demo and the screenshots use sends nothing to the internet: every host
    // and page address names the simulator.
    void demoProfilePinsEveryAddress()
    {
        QProcess shell;
        // bash -c takes the next arguments as $0 and $1: the source directory and the build
        // directory. Sourcing the script makes its function and $PROFILE known to the later
        // commands, and && lets a failed step reach the exit code.
        shell.start(u"bash"_qs, {u"-c"_qs, u". \"$0/tools/sim-session.sh\" && start_service_sim \"$1\" && cat \"$PROFILE\""_qs,
                                 QStringLiteral(KELVO_SOURCE_DIR), qEnvironmentVariable("KELVO_BUILD_DIR")});
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitCode(), 0);
        QString error;
        const auto p = ServiceProfile::fromText(QString::fromUtf8(shell.readAllStandardOutput()), &error);
        QVERIFY2(p, qPrintable(error));
        const QString host = u"127.0.0.1"_qs;
        QCOMPARE(p->discoveryHost, host);
        QCOMPARE(p->bannerHost, host);
        QVERIFY(p->fallbackHost.startsWith(host + u':'));
        QCOMPARE(QUrl(p->shopUrl).host(), host);
        QCOMPARE(QUrl(p->serviceUrl).host(), host);
        QCOMPARE(QUrl(u"http://"_qs + p->fallbackHost).port(), p->discoveryPort);
    }
};

QTEST_GUILESS_MAIN(TestServiceProfile)
#include "tst_serviceprofile.moc"
