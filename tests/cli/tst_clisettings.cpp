#include "support/CliProcess.h"

#include <QTemporaryDir>
#include <QTest>

// kelvo-cli settings: shows the advanced options and changes them with the window's checks.
class CliSettingsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_state;

    CliResult cli(const QStringList &args, const QString &state = {})
    {
        return runKelvoCli(QStringList{u"--platform"_qs, u"sim"_qs, u"--state-dir"_qs,
                                       state.isEmpty() ? m_state.path() : state, u"settings"_qs} +
                           args);
    }

private Q_SLOTS:
    void showsChecksAndSaves()
    {
        CliResult r = cli({});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.outLines().contains(u"acltime           180"_qs), qPrintable(r.out));
        QVERIFY(r.outLines().contains(u"aclcheck          off"_qs));
        QCOMPARE(r.outLines().size(), 14);
        QVERIFY(r.outLines().contains(u"dns               keep"_qs));
        // Leak protection: IPv6 on and the kill switch off until the user says otherwise.
        QVERIFY(r.outLines().contains(u"ipv6block         on"_qs));
        QVERIFY(r.outLines().contains(u"killswitch        off"_qs));

        // Refused with the window's message, in the language asked for; nothing saved.
        r = cli({u"set"_qs, u"aclcheck"_qs, u"on"_qs, u"acltime"_qs, u"29"_qs, u"--lang"_qs, u"en"_qs});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err.trimmed(), u"kelvo-cli: Interval Time cannot be less than 30 seconds"_qs);
        r = cli({u"set"_qs, u"acltime"_qs, u"x"_qs, u"--lang"_qs, u"tw"_qs});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err.trimmed(), u"kelvo-cli: 間隔時間“x”不是整數秒數"_qs);
        QVERIFY(cli({}).outLines().contains(u"aclcheck          off"_qs));

        r = cli({u"set"_qs, u"aclcheck"_qs, u"on"_qs, u"acltime"_qs, u"30"_qs, u"shortcutname"_qs, u"F7"_qs});
        QCOMPARE(r.status, 0);
        r = cli({});
        QVERIFY(r.outLines().contains(u"aclcheck          on"_qs));
        QVERIFY(r.outLines().contains(u"acltime           30"_qs));
        QCOMPARE(cli({u"set"_qs, u"ipv6block"_qs, u"off"_qs, u"killswitch"_qs, u"on"_qs}).status, 0);
        r = cli({});
        QVERIFY(r.outLines().contains(u"ipv6block         off"_qs));
        QVERIFY(r.outLines().contains(u"killswitch        on"_qs));

        // Mistakes of the command line itself are usage errors.
        QCOMPARE(cli({u"set"_qs, u"nosuch"_qs, u"1"_qs}).status, 2);
        QCOMPARE(cli({u"set"_qs, u"aclcheck"_qs, u"maybe"_qs}).status, 2);
        QCOMPARE(cli({u"set"_qs, u"acltime"_qs}).status, 2);
        QCOMPARE(cli({u"set"_qs, u"dns"_qs, u"google"_qs}).status, 2);
    }

    // A text set while its switch is off is the one kept and shown, and turning the switch on
    // later keeps it.
    void textsAreKeptWhateverTheirSwitch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("switchName");
        QTest::newRow("redial interval") << u"redialtime"_qs << u"45"_qs << u"redialcheck"_qs;
        QTest::newRow("automatic change interval") << u"acltime"_qs << u"86400"_qs << u"aclcheck"_qs;
        QTest::newRow("hot key") << u"shortcutname"_qs << u"F9"_qs << u"shortcutkeycheck"_qs;
    }

    void textsAreKeptWhateverTheirSwitch()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, switchName);
        const QTemporaryDir state;
        const QString shown = u"%1 %2"_qs.arg(name, -17).arg(value);
        CliResult r = cli({u"set"_qs, name, value}, state.path());
        QCOMPARE(r.status, 0);
        QVERIFY2(r.outLines().contains(shown), qPrintable(r.out));
        r = cli({}, state.path());
        QVERIFY2(r.outLines().contains(shown), qPrintable(r.out));
        r = cli({u"set"_qs, switchName, u"on"_qs}, state.path());
        QCOMPARE(r.status, 0);
        r = cli({}, state.path());
        QVERIFY2(r.outLines().contains(shown), qPrintable(r.out));
        QVERIFY(r.outLines().contains(u"%1 on"_qs.arg(switchName, -17)));
    }

    // The checks the window makes and kelvo-cli did not: intervals above a day, hot-key names the
    // window does not offer, a custom DNS that is not IPv4 addresses. Each refusal saves nothing.
    void refusesWhatTheWindowRefuses_data()
    {
        QTest::addColumn<QStringList>("set");
        QTest::addColumn<QString>("message");
        QTest::newRow("interval above a day") << QStringList{u"acltime"_qs, u"3000000"_qs, u"--lang"_qs, u"en"_qs}
                                              << u"Interval Time cannot be more than 86400 seconds (one day)"_qs;
        QTest::newRow("redial interval above a day, Traditional")
            << QStringList{u"redialtime"_qs, u"86401"_qs, u"--lang"_qs, u"tw"_qs} << u"自動重撥間隔時間不能大於86400秒（一天）"_qs;
        QTest::newRow("a key the window does not offer")
            << QStringList{u"shortcutkeycheck"_qs, u"on"_qs, u"shortcutname"_qs, u"F13"_qs, u"--lang"_qs, u"en"_qs}
            << u"The hot key must be one of F6 to F12, HOME and END"_qs;
        QTest::newRow("custom DNS that is no IPv4 list")
            << QStringList{u"dns"_qs, u"custom"_qs, u"dnsiptxt"_qs, u"2001:db8::1"_qs, u"--lang"_qs, u"zh"_qs}
            << u"DNS IP必须是用逗号分开的IPv4地址，例如223.5.5.5,223.6.6.6"_qs;
    }

    void refusesWhatTheWindowRefuses()
    {
        QFETCH(QStringList, set);
        QFETCH(QString, message);
        const QString before = cli({}).out;
        const CliResult r = cli(QStringList{u"set"_qs} + set);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err.trimmed(), u"kelvo-cli: "_qs + message);
        QCOMPARE(cli({}).out, before);
    }

    // The DNS choice is one of the settings: set here, it is what the window opens with.
    void dnsChoiceIsASetting()
    {
        CliResult r = cli({u"set"_qs, u"dns"_qs, u"ali"_qs});
        QCOMPARE(r.status, 0);
        QVERIFY2(cli({}).outLines().contains(u"dns               ali"_qs), qPrintable(r.out));
        r = cli({u"set"_qs, u"dns"_qs, u"custom"_qs, u"dnsiptxt"_qs, u"9.9.9.9, 149.112.112.112"_qs});
        QCOMPARE(r.status, 0);
        r = cli({});
        QVERIFY(r.outLines().contains(u"dns               custom"_qs));
        QVERIFY2(r.outLines().contains(u"dnsiptxt          9.9.9.9, 149.112.112.112"_qs), qPrintable(r.out));
        QCOMPARE(cli({u"set"_qs, u"dns"_qs, u"keep"_qs}).status, 0);
        QVERIFY(cli({}).outLines().contains(u"dns               keep"_qs));
    }
};

QTEST_GUILESS_MAIN(CliSettingsTest)
#include "tst_clisettings.moc"
