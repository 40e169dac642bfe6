// What the dialer hands pppd, pptp and xl2tpd: checked values, the encryption mapping, the exit
// status table, and the real pppd accepting exactly our arguments and option files.
#include "platform/linux/PppdConfig.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace PppdConfig;

class TestPppdConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverAddresses_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("safe");
        QTest::newRow("ipv4") << QStringLiteral("203.0.113.10") << true;
        QTest::newRow("host") << QStringLiteral("vpn-3.example.com") << true;
        QTest::newRow("command") << QStringLiteral("1.2.3.4;touch /tmp/x") << false;
        QTest::newRow("substitution") << QStringLiteral("$(reboot)") << false;
        QTest::newRow("backquote") << QStringLiteral("`id`.example") << false;
        QTest::newRow("blank") << QStringLiteral("a b") << false;
        QTest::newRow("option") << QStringLiteral("-x") << false;
        QTest::newRow("line break") << QStringLiteral("host\nplugin evil.so") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void serverAddresses()
    {
        QFETCH(QString, server);
        QFETCH(bool, safe);
        QCOMPARE(isSafeServer(server), safe);
    }

    void valuesForOptionFiles()
    {
        QVERIFY(isUsableUserName(QByteArray("zadurivid05\\alice")));
        QVERIFY(isUsableUserName(QByteArray::fromHex("c3fbd7d6")));
        QVERIFY(!isUsableUserName(QByteArray()));
        QVERIFY(!isUsableUserName(QByteArray("a\0b", 3)));
        QVERIFY(!isUsableUserName(QByteArray(256, 'a')));
        QVERIFY(!isIpv4Literal(QStringLiteral("203.0.113.300"))); // a name then, which will not resolve
        QVERIFY(isSafeName(QStringLiteral("1231559123")));
        QVERIFY(!isSafeName(QStringLiteral("../x")));
        QVERIFY(!isSafeProgramPath(QStringLiteral("/usr/sbin/pptp;id")));
    }

    void encryptionMapping()
    {
        DialEntry entry;
        entry.name = QStringLiteral("e1");
        entry.protocol = DialProtocol::Pptp;
        entry.requireMaxEncryption = true;
        const QStringList strict = entryOptions(entry).split(QLatin1Char('\n'));
        for (const char *o : {"require-mppe-128", "refuse-pap", "refuse-chap", "refuse-mschap", "refuse-eap",
                              "lcp-echo-interval 10", "nodefaultroute"})
            QVERIFY2(strict.contains(QLatin1String(o)), o);

        QVERIFY(optionalMppeFallback(entryOptions(entry)).isEmpty()); // no second try without MPPE

        // Otherwise, and always for L2TP: PAP, CHAP, MS-CHAP and MS-CHAP v2 (never EAP), MPPE asked
        // for first and a second try with none.
        for (const DialProtocol protocol : {DialProtocol::Pptp, DialProtocol::L2tp}) {
            entry.protocol = protocol;
            entry.requireMaxEncryption = protocol == DialProtocol::L2tp;
            const QString text = entryOptions(entry);
            const QStringList ordinary = text.split(QLatin1Char('\n'));
            QVERIFY(ordinary.contains(QStringLiteral("require-mppe")));
            QVERIFY(ordinary.contains(QStringLiteral("refuse-eap")));
            for (const char *o : {"refuse-pap", "refuse-chap", "refuse-mschap", "require-mppe-128"})
                QVERIFY2(!ordinary.contains(QLatin1String(o)), o);
            const QString fallback = optionalMppeFallback(text);
            QCOMPARE(fallback, QString(text).replace(QStringLiteral("\nrequire-mppe\n"), QStringLiteral("\nnomppe\n")));
            QVERIFY(optionalMppeFallback(fallback).isEmpty()); // one second try, not a loop
        }
    }

    void dialOptionsCarryNoSecret()
    {
        const DialFiles files{QStringLiteral("/run/kelvo/dial-e1")};
        const QString text = dialOptions(QStringLiteral("noauth\n"), QStringLiteral("e1"),
                                         QByteArray("zadurivid05\\alice"), files, DialProtocol::L2tp, 7);
        QVERIFY(text.contains(QStringLiteral("user \"zadurivid05\\134alice\"\n")));
        QVERIFY(text.contains(QStringLiteral("passwordfd 7\n")));
        QVERIFY(text.contains(QStringLiteral("ip-up-script /run/kelvo/dial-e1/ip-up\n")));
        const QStringList args = pptpArguments(files, QStringLiteral("/usr/sbin/pptp"), QStringLiteral("192.0.2.1"), 5);
        QCOMPARE(args.first(), QStringLiteral("nodetach"));
        // pptp's own host route to the server would be left behind when the tunnel ends.
        QCOMPARE(args.last(), QStringLiteral("/usr/sbin/pptp 192.0.2.1 --nolaunchpppd --nohostroute"));
        QVERIFY(args.contains(QStringLiteral("passwordfd")));
    }

    // The user name's bytes reach pppd's parser as they are: every byte that is not plain printable
    // ASCII (a GBK name's bytes, a quote, a line break, a trailing 0x5c) as an octal escape.
    void userNameBytesAreEscaped()
    {
        const DialFiles files{QStringLiteral("/run/kelvo/dial-e1")};
        const QByteArray name = QByteArray::fromHex("c3fbd7d6") + "\"a b\n#" + QByteArray::fromHex("815c");
        const QString text = dialOptions(QString(), QStringLiteral("e1"), name, files, DialProtocol::Pptp, 7);
        QVERIFY2(text.contains(QStringLiteral("user \"\\303\\373\\327\\326\\042a\\040b\\012\\043\\201\\134\"\n")),
                 qPrintable(text));
        for (const QChar c : text)
            QVERIFY(c.unicode() < 0x80);
    }

    void exitStatusTable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("wasUp");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("error");
        QTest::newRow("auth") << 19 << false << true << 691;
        QTest::newRow("peer auth") << 11 << false << false << 930;
        QTest::newRow("unreachable") << 8 << false << false << 800;
        QTest::newRow("hang-up") << 16 << false << false << 619;
        QTest::newRow("hang-up after refusal") << 16 << false << true << 691;
        QTest::newRow("echo") << 15 << false << false << 619;
        QTest::newRow("negotiation") << 10 << false << false << 720;
        for (int s : {1, 2, 3, 4, 6})
            QTest::addRow("system %d", s) << s << false << false << 633;
        QTest::newRow("hang-up when up") << 16 << true << false << 0;
        QTest::newRow("terminated when up") << 5 << true << false << 0;
    }

    void exitStatusTable()
    {
        QFETCH(int, status);
        QFETCH(bool, wasUp);
        QFETCH(bool, refused);
        QFETCH(int, error);
        QCOMPARE(errorForPppdExit(status, wasUp, refused), error);
    }

    // pppd's own lines about our credentials, not the peer's failure to authenticate to us.
    void credentialsRefusedLines()
    {
        for (const char *line : {"MS-CHAP authentication failed: Access denied", "CHAP authentication failed",
                                 "PAP authentication failed"})
            QVERIFY2(saysCredentialsRefused(QString::fromLatin1(line)), line);
        for (const char *line : {"Peer alice failed CHAP authentication", "CHAP authentication succeeded",
                                 "Modem hangup"})
            QVERIFY2(!saysCredentialsRefused(QString::fromLatin1(line)), line);
    }

    // pppd reads every option (and loads its plugins) before it looks for kernel support, which
    // this machine lacks: status 4 proves our arguments and option files parse; 2 would mean not.
    void realPppdAcceptsOurOptions()
    {
        const QString pppd = QStringLiteral("/usr/sbin/pppd");
        if (!TestSupport::isRoot())
            QSKIP("the real pppd checks its options only as root");
        if (!QFileInfo(pppd).isExecutable())
            QSKIP("pppd is not installed");
        if (QFileInfo::exists(QStringLiteral("/dev/ppp")))
            QSKIP("this kernel has PPP: pppd would really dial");

        QTemporaryDir dir;
        const DialFiles files{dir.path()};
        for (const DialProtocol protocol : {DialProtocol::Pptp, DialProtocol::L2tp}) {
            // The 128-bit entry, the ordinary one, and its second try without MPPE.
            for (const int variant : {0, 1, 2}) {
                DialEntry entry;
                entry.name = QStringLiteral("t1");
                entry.server = QStringLiteral("192.0.2.1");
                entry.protocol = protocol;
                entry.requireMaxEncryption = variant == 0;
                const QString entryText =
                    variant == 2 ? optionalMppeFallback(entryOptions(entry)) : entryOptions(entry);
                int fds[2];
                QVERIFY(::pipe(fds) == 0);
                QFile options(files.options());
                QVERIFY(options.open(QIODevice::WriteOnly | QIODevice::Truncate));
                options.write(dialOptions(entryText, entry.name,
                                          QByteArray("zadurivid05\\") + QByteArray::fromHex("c3fbd7d6815c") + "\" x",
                                          files, protocol, fds[0])
                                  .toUtf8());
                options.close();
                // L2TP: xl2tpd starts pppd with its pty first and our file; PPTP: our own vector.
                const int pty = ::posix_openpt(O_RDWR | O_NOCTTY);
                QVERIFY(pty >= 0 && ::grantpt(pty) == 0 && ::unlockpt(pty) == 0);
                const QStringList args =
                    protocol == DialProtocol::Pptp
                        ? pptpArguments(files, QStringLiteral("/usr/sbin/pptp"), entry.server, fds[0])
                        : QStringList{QString::fromLocal8Bit(::ptsname(pty)), QStringLiteral("file"), files.options()};
                QProcess p;
                p.setProcessChannelMode(QProcess::MergedChannels);
                p.start(pppd, args);
                QVERIFY(p.waitForFinished(20000));
                ::close(fds[0]);
                ::close(fds[1]);
                ::close(pty);
                QVERIFY2(p.exitCode() == 4, qPrintable(QStringLiteral("status %1: %2")
                                                           .arg(p.exitCode())
                                                           .arg(QString::fromLocal8Bit(p.readAll()))));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestPppdConfig)
#include "tst_pppdconfig.moc"
