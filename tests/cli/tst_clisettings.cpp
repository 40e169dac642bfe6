#include "support/CliProcess.h"

#include <QTemporaryDir>
#include <QTest>

// kelvo-cli settings: shows the advanced options and changes them with the window's checks.
class CliSettingsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_state;

    CliResult cli(const QStringList &args)
    {
        return runKelvoCli(QStringList{u"--platform"_qs, u"sim"_qs, u"--state-dir"_qs, m_state.path(), u"settings"_qs} +
                           args);
    }

private Q_SLOTS:
    void showsChecksAndSaves()
    {
        CliResult r = cli({});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.outLines().contains(u"acltime           180"_qs), qPrintable(r.out));
        QVERIFY(r.outLines().contains(u"aclcheck          off"_qs));
        QCOMPARE(r.outLines().size(), 10);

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

        // Mistakes of the command line itself are usage errors.
        QCOMPARE(cli({u"set"_qs, u"nosuch"_qs, u"1"_qs}).status, 2);
        QCOMPARE(cli({u"set"_qs, u"aclcheck"_qs, u"maybe"_qs}).status, 2);
        QCOMPARE(cli({u"set"_qs, u"acltime"_qs}).status, 2);
    }
};

QTEST_GUILESS_MAIN(CliSettingsTest)
#include "tst_clisettings.moc"
