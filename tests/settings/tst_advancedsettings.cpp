/*
 * Drives AdvancedSettings on a simulated computer: load() fills the window's options and the
 * session from the store, a test edits options or the DNS choice, and confirm() checks, applies,
 * saves and copies them. Many tests use Form, which records hot-key and DNS calls instead of
 * carrying them out. Others let the engine build the window, so that the connection, the network
 * configuration and the simulated adapters take part. Edits have to come after load(), which
 * replaces the options, and a later window needs its own load() to show what was saved.
 */
#include "connection/ConnectionEngine.h"
#include "core/Wait.h"
#include "netconfig/NetworkConfig.h"
#include "platform/HotKeys.h"
#include "platform/factory/PlatformFactory.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimNetworkAdapters.h"
#include "platform/sim/SimulationControl.h"
#include "settings/AdvancedSettings.h"
#include "settings/RegistryKey.h"
#include "support/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Accepts any key name and notes the calls in order, so a test can see which key was asked for and
// that the old one was released first.
class RecordingHotKeys : public HotKeys
{
public:
    bool available() const override { return true; }
    bool registerKey(const QString &keyName) override
    {
        calls << u"register "_qs + keyName;
        return true;
    }
    void unregisterKey() override { calls << u"unregister"_qs; }
    QStringList calls;
};

QStringList registrations(const RecordingHotKeys &keys)
{
    // The ^ matters: "unregister" contains "register" too and would be counted without it.
    return keys.calls.filter(QRegularExpression(u"^register"_qs));
}

// The settings window's engine side on a fresh store, with the hot key and the DNS recorded.
struct Form {
    EngineFixture f;
    RecordingHotKeys hotKeys;
    QStringList dnsCalls;
    // Has to stay the last member. make() uses the fixture and hands out the address of hotKeys
    // and, through the lambdas, dnsCalls, so all three must be constructed before it and destroyed
    // after it.
    std::unique_ptr<AdvancedSettings> form = make();

    // Each call builds one more window on the same store, session and recorders, which is how the
    // tests look at what the next window opens with.
    std::unique_ptr<AdvancedSettings> make()
    {
        // The list is noted exactly as it was passed, so blanks and commas typed by the user show
        // up in the comparison.
        DnsActions dns{[this](const QString &list) { dnsCalls << u"set "_qs + list; },
                       [this] { dnsCalls << u"restore"_qs; }, {}};
        return std::make_unique<AdvancedSettings>(*f.app, *f.settings, f.engine->sessionSettings(), &hotKeys, dns);
    }
    // Returned by reference: tests plant values in the session through it as well as reading what
    // load() and confirm() copied.
    SessionSettings &session() { return f.engine->sessionSettings(); }
};

// Another program on the same store (kelvo-cli settings while kelvo runs): its own store object
// on the same files, as another process has.
struct OtherProgram {
    // Shares the directory with the fixture but no object, so a change made here can reach the
    // running side only through the files.
    explicit OtherProgram(EngineFixture &f)
        : platform(createPlatform({PlatformKind::Sim, f.dir.path()}))
        , settings(*platform->registry, *platform->secrets)
    {
    }
    // Declared before settings, which is built from this platform's registry and secrets.
    std::unique_ptr<Platform> platform;
    Settings settings;
};

} // namespace

// The advanced settings: load, the checks of OK in their order and with their messages, what is
// saved, the session copies, the hot key and the DNS choice.
class TestAdvancedSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void confirmChecksInOrder_data()
    {
        QTest::addColumn<bool>("aclcheck");
        QTest::addColumn<QString>("acltime");
        QTest::addColumn<bool>("redialcheck");
        QTest::addColumn<QString>("redialtime");
        QTest::addColumn<int>("langmode");
        QTest::addColumn<QString>("refusal"); // empty: accepted and saved

        // Both lower limits are inclusive: 29 fails and 30 passes for the interval, 14 fails and
        // 15 passes for the redial.
        QTest::newRow("interval 29 refused")
            << true << u"29"_qs << false << u"30"_qs << 2 << u"Interval Time cannot be less than 30 seconds"_qs;
        QTest::newRow("interval 30 accepted") << true << u"30"_qs << false << u"30"_qs << 2 << QString();
        QTest::newRow("redial 14 refused") << false << u"180"_qs << true << u"14"_qs << 2
                                           << u"auto redial Interval Time cannot be less than 15 seconds"_qs;
        QTest::newRow("redial 15 accepted") << false << u"180"_qs << true << u"15"_qs << 2 << QString();
        // The text is checked whatever its switch, because it is saved whatever its switch.
        QTest::newRow("empty interval blocks while off")
            << false << QString() << false << u"30"_qs << 2 << u"Interval can not be empty"_qs;
        QTest::newRow("too small interval blocks while off")
            << false << u"10"_qs << false << u"30"_qs << 1 << u"间隔时间不能小于30秒"_qs;
        QTest::newRow("empty redial blocks while off")
            << false << u"180"_qs << false << QString() << 2 << u"auto redial Interval can not be empty"_qs;
        QTest::newRow("both features ticked") << true << u"180"_qs << true << u"30"_qs << 2
                                              << u"Auto redial and Auto Change IP cannot simultaneously enabled"_qs;
        // Both texts are empty as well, yet the one message is about the two switches, which shows
        // that this check comes before those of the intervals.
        QTest::newRow("both ticked come before the intervals")
            << true << u""_qs << true << u""_qs << 1 << u"自动换IP和自动重拨不能同时启用"_qs;
        // The text ends in the letter o, not in a zero, and the message quotes it as typed.
        QTest::newRow("interval not whole, English")
            << true << u"3o"_qs << false << u"30"_qs << 2 << u"Interval \"3o\" is not a whole number of seconds"_qs;
        QTest::newRow("interval not whole, Simplified")
            << true << u"3o"_qs << false << u"30"_qs << 1 << u"间隔时间“3o”不是整数秒数"_qs;
        QTest::newRow("interval not whole, Traditional")
            << true << u"3o"_qs << false << u"30"_qs << 3 << u"間隔時間“3o”不是整數秒數"_qs;
        QTest::newRow("redial not whole") << false << u"180"_qs << true << u"1.5"_qs << 2
                                          << u"auto redial Interval \"1.5\" is not a whole number of seconds"_qs;
        // A day at most: longer intervals would overflow the timers.
        QTest::newRow("interval of a day accepted") << true << u"86400"_qs << false << u"30"_qs << 2 << QString();
        QTest::newRow("interval above a day refused")
            << true << u"86401"_qs << false << u"30"_qs << 2 << u"Interval Time cannot be more than 86400 seconds (one day)"_qs;
        QTest::newRow("interval far above a day, Simplified")
            << true << u"3000000"_qs << false << u"30"_qs << 1 << u"间隔时间不能大于86400秒（一天）"_qs;
        // The first whole second that no longer fits a 32-bit count of milliseconds: 2147484 *
        // 1000 is 2147484000, which is 353 more than 2147483647. The limit of one day, 86400000
        // ms, stays far below that.
        QTest::newRow("redial above a day refused while off")
            << false << u"180"_qs << false << u"2147484"_qs << 2
            << u"auto redial Interval Time cannot be more than 86400 seconds (one day)"_qs;
        QTest::newRow("redial above a day, Traditional")
            << false << u"180"_qs << true << u"99999999"_qs << 3 << u"自動重撥間隔時間不能大於86400秒（一天）"_qs;
    }

    void confirmChecksInOrder()
    {
        QFETCH(bool, aclcheck);
        QFETCH(QString, acltime);
        QFETCH(bool, redialcheck);
        QFETCH(QString, redialtime);
        QFETCH(int, langmode);
        QFETCH(QString, refusal);
        Form t;
        // Selects the language of the messages: in these rows 1 is Simplified, 2 English and 3
        // Traditional.
        t.f.app->session.langmode = langmode;
        t.form->load();
        QSignalSpy closed(t.form.get(), &AdvancedSettings::closeRequested);
        t.form->options.aclcheck = aclcheck;
        t.form->options.acltime = acltime;
        t.form->options.redialcheck = redialcheck;
        t.form->options.redialtime = redialtime;
        // A change that no check looks at. After a refusal it must be found neither in the store
        // nor in the session, which shows that nothing was saved in part.
        t.form->options.stoplocalcheck = true;

        QCOMPARE(t.form->confirm(), refusal.isEmpty());
        // A refusal shows one message only, that of the first check that fails, and a success
        // shows none.
        QCOMPARE(t.f.messages.texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        // The window asks to be closed once after a success and stays open after a refusal, so the
        // user can correct the value.
        QCOMPARE(closed.size(), refusal.isEmpty() ? 1 : 0);
        if (refusal.isEmpty()) {
            QCOMPARE(t.f.messages.shown.size(), 0);
            // Saved (texts whatever their switch) and copied into the session.
            QCOMPARE(t.f.settings->text(Settings::Text::acltime), acltime);
            QCOMPARE(t.f.settings->text(Settings::Text::redialtime), redialtime);
            QVERIFY(t.f.settings->flag(Settings::Flag::stoplocalcheck));
            QVERIFY(t.session().stoplocalcheck);
            QCOMPARE(t.session().aclcheck, aclcheck);
        } else {
            QCOMPARE(t.f.messages.shown.first().kind, Message::Kind::Warning);
            // The store was fresh, so after a refusal it still reads as the defaults.
            QCOMPARE(t.f.settings->loadAdvancedOptions(), AdvancedOptions());
            QVERIFY(!t.session().stoplocalcheck);
        }
    }

    void dnsIsAppliedBeforeTheChecks_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("keep current") << int(DnsOption::keepCurrent) << QString() << QStringList();
        QTest::newRow("restore local") << int(DnsOption::restoreLocal) << QString() << QStringList{u"restore"_qs};
        QTest::newRow("DNSPod sets the servers its caption names")
            << int(DnsOption::dnsPod) << QString() << QStringList{u"set 119.29.29.29,182.254.116.116"_qs};
        QTest::newRow("Ali") << int(DnsOption::ali) << QString() << QStringList{u"set 223.5.5.5,223.6.6.6"_qs};
        QTest::newRow("OpenDNS") << int(DnsOption::openDns) << QString()
                                 << QStringList{u"set 208.67.222.222,208.67.220.220"_qs};
        QTest::newRow("security") << int(DnsOption::security) << QString()
                                  << QStringList{u"set 114.114.114.119,114.114.115.119"_qs};
        // Neither the blanks nor the comma at the end are removed, hence the two blanks after
        // "set" in the expected call.
        QTest::newRow("custom passed as typed") << int(DnsOption::custom) << u" 1.2.3.4 , 5.6.7.8,"_qs
                                                << QStringList{u"set  1.2.3.4 , 5.6.7.8,"_qs};
    }

    void dnsIsAppliedBeforeTheChecks()
    {
        QFETCH(int, option);
        QFETCH(QString, custom);
        QFETCH(QStringList, calls);
        Form t;
        t.f.app->session.langmode = 2;
        t.form->load();
        t.form->dnsOption = DnsOption(option);
        // A null text means that the row sets none and the one from load() stays; an empty text
        // that is not null would be put in.
        if (!custom.isNull())
            t.form->dnsiptxt = custom;
        // With both switches on, confirm() is bound to refuse. The DNS call must have been made by
        // then, and no restore follows the refusal.
        t.form->options.aclcheck = true;
        t.form->options.redialcheck = true;
        QVERIFY(!t.form->confirm());
        QCOMPARE(t.dnsCalls, calls);
        QCOMPARE(t.f.messages.texts(), QStringList{u"Auto redial and Auto Change IP cannot simultaneously enabled"_qs});
    }

    // A custom text that is not IPv4 addresses could not be set: it is refused with a message
    // instead of being dropped silently, before anything is applied or saved.
    void customDnsMustBeIpv4Addresses_data()
    {
        QTest::addColumn<QString>("custom");
        QTest::newRow("IPv6") << u"2001:4860:4860::8888"_qs;
        QTest::newRow("a name") << u"dns.google"_qs;
        // A semicolon does not separate, so this is a single item and not an address.
        QTest::newRow("semicolons") << u"1.2.3.4;5.6.7.8"_qs;
        // 256 is above the 255 a part can hold, and one bad address refuses the whole list, the
        // good one included.
        QTest::newRow("one bad of two") << u"1.2.3.4,1.2.3.256"_qs;
        // Two blank items and no address at all. A blank item is tolerated beside real addresses,
        // as the comma at the end of the custom row above shows.
        QTest::newRow("commas only") << u" , "_qs;
    }

    void customDnsMustBeIpv4Addresses()
    {
        QFETCH(QString, custom);
        Form t;
        t.f.app->session.langmode = 2;
        t.form->load();
        t.form->dnsOption = DnsOption::custom;
        t.form->dnsiptxt = custom;
        QVERIFY(!t.form->confirm());
        QCOMPARE(t.f.messages.texts(),
                 QStringList{u"DNS IP must be IPv4 addresses separated by commas, such as 223.5.5.5,223.6.6.6"_qs});
        QVERIFY(t.dnsCalls.isEmpty());
        // An empty index means that no DNS choice has been stored.
        QCOMPARE(t.f.settings->loadDnsPreset().selectdnsindex, QString());
    }

    // The hot key names of the combo are the only ones accepted, whatever the switch.
    void hotKeyNameMustBeOneTheWindowOffers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("F6") << u"F6"_qs << true;
        QTest::newRow("END") << u"END"_qs << true;
        QTest::newRow("F13") << u"F13"_qs << false;
        // Names are compared with their case, so f8 is refused although F8 is on offer.
        QTest::newRow("lower case") << u"f8"_qs << false;
        QTest::newRow("empty") << QString() << false;
    }

    void hotKeyNameMustBeOneTheWindowOffers()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        Form t;
        t.f.app->session.langmode = 1;
        t.form->load();
        t.form->options.shortcutkeycheck = true;
        t.form->options.shortcutname = name;
        QCOMPARE(t.form->confirm(), accepted);
        QCOMPARE(t.f.messages.texts(), accepted ? QStringList() : QStringList{u"热键只能是F6至F12、HOME或END"_qs});
        // After a refusal the switch must still be off in the store, as it was in the fresh one.
        QCOMPARE(t.f.settings->flag(Settings::Flag::shortcutkeycheck), accepted);
    }

    // The confirmed DNS choice is what the next window opens with, and the preset the next
    // connections of the run apply.
    void dnsChoiceShowsBack()
    {
        Form t;
        t.form->load();
        t.form->dnsOption = DnsOption::ali;
        QVERIFY(t.form->confirm());
        auto next = t.make();
        next->load();
        QCOMPARE(next->dnsOption, DnsOption::ali);
        // Choosing Ali leaves the custom text at its default; the servers of the choice are kept
        // apart from it, in the preset.
        QCOMPARE(next->dnsiptxt, AdvancedSettings::defaultCustomDns);
        QCOMPARE(t.f.settings->loadDnsPreset().selectdnsvalue, u"223.5.5.5,223.6.6.6"_qs);

        next->dnsOption = DnsOption::custom;
        next->dnsiptxt = u"9.9.9.9,149.112.112.112"_qs;
        QVERIFY(next->confirm());
        auto third = t.make();
        third->load();
        QCOMPARE(third->dnsOption, DnsOption::custom);
        QCOMPARE(third->dnsiptxt, u"9.9.9.9,149.112.112.112"_qs);

        // Restoring the computer's own servers presets nothing.
        third->dnsOption = DnsOption::restoreLocal;
        QVERIFY(third->confirm());
        auto fourth = t.make();
        fourth->load();
        // The choice is still stored, as index 1, so that the window can show it again.
        QCOMPARE(fourth->dnsOption, DnsOption::restoreLocal);
        QCOMPARE(t.f.settings->loadDnsPreset().selectdnsindex, u"1"_qs);
    }

    // A group whose read fails (a value of the wrong type) keeps its session copies and, for the
    // hot-key group, the key as it is; the other groups are read as usual.
    void failedGroupReadKeepsTheSession()
    {
        Form t;
        // Chosen to differ from the stored values: 90 against the 45 below, F9 against a number.
        // Only a session left alone can still hold them after load().
        t.session().aclcheck = true;
        t.session().acltime = u"90"_qs;
        t.session().shortcutkeycheck = true;
        t.session().shortcutname = u"F9"_qs;
        t.f.settings->setFlag(Settings::Flag::aclcheck, true);
        t.f.settings->setFlag(Settings::Flag::shortcutkeycheck, true);
        t.f.settings->setFlag(Settings::Flag::redialcheck, false);
        t.f.settings->setFlag(Settings::Flag::stoplocalcheck, true);
        // An integer under a name that is read as text makes the read of the interval group fail;
        // the next statement does the same to the hot-key group.
        t.f.platform->registry->setValue(Hive::CurrentUser, RegistryKey::userKey, u"acltime"_qs,
                                         RegistryValue::fromInteger(45));
        t.f.platform->registry->setValue(Hive::CurrentUser, RegistryKey::userKey, u"shortcutname"_qs,
                                         RegistryValue::fromInteger(7));
        t.form->load();
        QVERIFY(t.session().aclcheck);
        QCOMPARE(t.session().acltime, u"90"_qs);
        QVERIFY(t.session().shortcutkeycheck);
        QCOMPARE(t.session().shortcutname, u"F9"_qs);
        // Not even an unregister may be recorded, or the user would lose a key that still worked.
        QVERIFY(t.hotKeys.calls.isEmpty());
        QVERIFY(t.session().stoplocalcheck); // a group that read well
    }

    // What OK puts into the session is the run's truth: a store that refuses the save changes
    // nothing of it, neither for the connection nor for the next settings window.
    void failedSaveLeavesOneTruth()
    {
        EngineFixture f;
        f.engine->connection();
        auto form = f.engine->newAdvancedSettings();
        form->load();
        // The user's hive cannot be written (nor read) any more.
        const QString hive = f.dir.filePath(u"user.reg"_qs);
        // A directory takes the place of the hive file. It cannot be opened as a file by any user,
        // whereas removed permissions would not stop a test run as root.
        QFile::remove(hive);
        QVERIFY(QDir().mkpath(hive));
        form->options.redialcheck = true;
        // Passes the limit of 15 and differs from the default of 30, so a fall back to the default
        // would be noticed.
        form->options.redialtime = u"20"_qs;
        form->options.taskmincheck = true;
        form->options.stoplocalcheck = true;
        // The options are valid, so OK succeeds even though they cannot be written.
        QVERIFY(form->confirm());
        // The reload has to take its values from the session here, because the store can no longer
        // supply them.
        f.engine->reloadConnectionSettings();
        const ConnectionSettings &used = f.engine->connection().settings();
        QVERIFY(used.redialcheck);
        QCOMPARE(used.redialtime, u"20"_qs);
        QVERIFY(used.taskmincheck);
        QVERIFY(used.stoplocalcheck);
        // A new window has to agree with the connection: 'load()' must show what was confirmed,
        // not the defaults of an unreadable store.
        auto next = f.engine->newAdvancedSettings();
        next->load();
        QVERIFY(next->options.redialcheck);
        QVERIFY(next->options.taskmincheck);
        QVERIFY(f.engine->sessionSettings().stoplocalcheck);
    }

    void emptyCustomDnsStopsBeforeEverything()
    {
        Form t;
        t.f.app->session.langmode = 1;
        t.form->load();
        t.form->dnsOption = DnsOption::custom;
        // Needed because load() fills in a default list, which would pass the check.
        t.form->dnsiptxt.clear();
        t.form->options.acltime.clear(); // would be refused next
        QVERIFY(!t.form->confirm());
        // Only the DNS message appears although the interval is empty too, so the DNS text is
        // checked first.
        QCOMPARE(t.f.messages.texts(), QStringList{u"DNS IP不能为空"_qs});
        QVERIFY(t.dnsCalls.isEmpty());
    }

    void firstStartAndWhatLoadReads()
    {
        Form t;
        t.form->load();
        QCOMPARE(t.form->options, AdvancedOptions());
        QCOMPARE(t.form->options.shortcutname, u"F6"_qs);
        QCOMPARE(t.form->options.acltime, u"180"_qs);
        QCOMPARE(t.form->options.redialtime, u"30"_qs);
        QCOMPARE(t.form->dnsOption, DnsOption::keepCurrent);
        QCOMPARE(t.form->dnsiptxt, u"202.96.128.86,202.96.134.33"_qs);
        QCOMPARE(t.session(), SessionSettings());
        // Only registrations are ruled out; an unregister may be recorded during load().
        QVERIFY(registrations(t.hotKeys).isEmpty());

        // A stored text is read whatever its switch (the value the user set is the one shown);
        // the session copies only the texts whose switch is on.
        t.f.settings->setText(Settings::Text::acltime, u"45"_qs);
        t.f.settings->setFlag(Settings::Flag::shortcutkeycheck, true);
        t.f.settings->setFlag(Settings::Flag::redialcheck, true);
        t.f.settings->setText(Settings::Text::redialtime, u"20"_qs);
        // The three texts now differ: acltime is stored with its switch off, shortcutname is not
        // stored but switched on, and redialtime is stored and switched on.
        auto again = t.make();
        again->load();
        QCOMPARE(again->options.acltime, u"45"_qs);
        QCOMPARE(again->options.shortcutname, u"F6"_qs); // not stored: the default
        QCOMPARE(again->options.redialtime, u"20"_qs);
        QCOMPARE(t.session().redialtime, u"20"_qs);
        // The window shows 45, but aclcheck is off, so the session's copy stays empty.
        QCOMPARE(t.session().acltime, QString());
        QVERIFY(t.session().shortcutkeycheck);
        QCOMPARE(registrations(t.hotKeys), QStringList{u"register F6"_qs});
    }

    // OK writes only what the user changed in the window: what another program stored
    // meanwhile stays, and a window opened afterwards shows the store, not the run's old copy.
    void windowWritesOnlyWhatTheUserChanged()
    {
        EngineFixture f;
        // The window goes away at the end of the statement; what remains are the copies load()
        // made in the session.
        f.engine->newAdvancedSettings()->load(); // the hidden instance of the start
        auto open = f.engine->newAdvancedSettings();
        open->load();
        // Created after open was loaded, so open still holds the old values of what is written
        // here: taskmincheck off and redialtime 30.
        OtherProgram other(f);
        other.settings.setFlag(Settings::Flag::taskmincheck, true);
        other.settings.setText(Settings::Text::redialtime, u"45"_qs);

        // The only option the user touches. If OK wrote all of them, the old 30 would replace the
        // 45 in the store and taskmincheck would be off again.
        open->options.stoplocalcheck = true;
        QVERIFY(open->confirm());
        QVERIFY(f.settings->flag(Settings::Flag::stoplocalcheck));
        QVERIFY(f.settings->flag(Settings::Flag::taskmincheck));
        QCOMPARE(f.settings->text(Settings::Text::redialtime), u"45"_qs);

        // Changed between two windows, while the session still has it off: the next load() must
        // prefer the store.
        other.settings.setFlag(Settings::Flag::aclcheck, true);
        auto next = f.engine->newAdvancedSettings();
        next->load();
        QVERIFY(next->options.taskmincheck);
        QVERIFY(next->options.stoplocalcheck);
        QVERIFY(next->options.aclcheck);
        QCOMPARE(next->options.redialtime, u"45"_qs);
        // Opening a window brings the session up to date as well, even before OK.
        QVERIFY(f.engine->sessionSettings().taskmincheck);
        QVERIFY(f.engine->sessionSettings().aclcheck);
    }

    // A running program sees what another program changes in the store without opening a
    // window: the session copies, the hot key, the connection's settings and the DNS preset
    // follow, and an open window shows the change where the user has not changed that option.
    void runningProgramFollowsTheStore()
    {
        EngineFixture f;
        f.engine->connection();
        // Starts with no preset servers, so the pair compared further down has to come from the
        // other program's preset.
        f.engine->network().dns().loadpresetdns(u"0"_qs, QString());
        f.engine->newAdvancedSettings()->load();
        // Must be on before the other program writes. The window opened next is loaded with the
        // old values and has to be updated while it is open.
        f.engine->followSettingsStore();
        auto open = f.engine->newAdvancedSettings();
        open->load();
        open->options.stoplocalcheck = true; // the user's own change, not yet confirmed

        OtherProgram other(f);
        // The name is written before its switch, so whoever reads between the two writes does not
        // find the key switched on with the default name F6.
        other.settings.setText(Settings::Text::shortcutname, u"F8"_qs);
        other.settings.setFlag(Settings::Flag::shortcutkeycheck, true);
        other.settings.setText(Settings::Text::redialtime, u"45"_qs);
        other.settings.setFlag(Settings::Flag::redialcheck, true);
        // Touches the option the user has changed but not confirmed; the open window must keep the
        // user's true against it.
        other.settings.setFlag(Settings::Flag::stoplocalcheck, false);
        other.settings.setFlag(Settings::Flag::taskmincheck, true);
        other.settings.saveDnsPreset({u"3"_qs, u"223.5.5.5,223.6.6.6"_qs});

        const SessionSettings &session = f.engine->sessionSettings();
        // Changes in the files are noticed only after a while, and the separate writes may be
        // noticed one by one, so the wait is for all three switches together.
        QVERIFY(Wait::until([&] { return session.shortcutkeycheck && session.redialcheck && session.taskmincheck; },
                            10000));
        QCOMPARE(session.shortcutname, u"F8"_qs);
        // The session alone would not prove this: the simulated computer must really hold the new
        // key.
        QCOMPARE(f.platform->simulation()->hotKeys().registered, u"F8"_qs);
        const ConnectionSettings &used = f.engine->connection().settings();
        QVERIFY(used.redialcheck);
        QCOMPARE(used.redialtime, u"45"_qs);
        QCOMPARE(f.engine->network().dns().presetdns(), u"223.5.5.5,223.6.6.6"_qs);

        QVERIFY(open->options.shortcutkeycheck);
        QCOMPARE(open->options.redialtime, u"45"_qs);
        QVERIFY(open->options.taskmincheck);
        QVERIFY(open->options.stoplocalcheck); // the user's change stays
        // Confirming writes the user's true over the other program's false and leaves the followed
        // values as they are in the store.
        QVERIFY(open->confirm());
        QVERIFY(f.settings->flag(Settings::Flag::stoplocalcheck));
        QVERIFY(f.settings->flag(Settings::Flag::taskmincheck));
        QCOMPARE(f.settings->text(Settings::Text::shortcutname), u"F8"_qs);
    }

    void sessionCopiesTextsOnlyWhileTheirSwitchIsOn()
    {
        Form t;
        t.form->load();
        // Set after load() as markers: a text that confirm() copies replaces its marker, and one
        // it leaves alone keeps it.
        t.session().acltime = u"90"_qs;
        t.session().redialtime = u"40"_qs;
        t.session().shortcutname = u"END"_qs;
        t.form->options.acltime = u"45"_qs;
        t.form->options.shortcutname = u"F9"_qs;
        t.form->options.redialcheck = true;
        t.form->options.redialtime = u"25"_qs;
        QVERIFY(t.form->confirm());
        // aclcheck and shortcutkeycheck are off, so 90 and END survive the new texts 45 and F9.
        // redialcheck is on, so 25 replaces 40.
        QCOMPARE(t.session().acltime, u"90"_qs);
        QCOMPARE(t.session().shortcutname, u"END"_qs);
        QCOMPARE(t.session().redialtime, u"25"_qs);
    }

    void hotKeyFollowsTheSwitchAndTheName()
    {
        Form t;
        t.form->load();
        // Drops what load() recorded, so that the positions below count from the first confirm().
        t.hotKeys.calls.clear();
        t.form->options.shortcutkeycheck = true;
        QVERIFY(t.form->confirm());
        // The old key is released before the new one is taken, even if none was held. Each
        // confirm() with the switch on thus adds two calls, which is why the next comparisons skip
        // 2 and then 4.
        QCOMPARE(t.hotKeys.calls, (QStringList{u"unregister"_qs, u"register F6"_qs}));
        t.form->options.shortcutname = u"F7"_qs;
        QVERIFY(t.form->confirm());
        QCOMPARE(t.hotKeys.calls.mid(2), (QStringList{u"unregister"_qs, u"register F7"_qs}));
        // Changed together with switching off: HOME is saved but not registered, and the old key
        // is still released.
        t.form->options.shortcutname = u"HOME"_qs;
        t.form->options.shortcutkeycheck = false;
        QVERIFY(t.form->confirm());
        QCOMPARE(t.hotKeys.calls.mid(4), QStringList{u"unregister"_qs});

        // The next start's hidden instance registers the saved key.
        t.form->options.shortcutkeycheck = true;
        QVERIFY(t.form->confirm());
        RecordingHotKeys next;
        // Uses its own recorder on the same store and session, so its calls do not mix with those
        // of the first window. It gets no DNS actions, as load() alone is tested.
        AdvancedSettings hidden(*t.f.app, *t.f.settings, t.session(), &next, {});
        hidden.load();
        QCOMPARE(next.calls, (QStringList{u"unregister"_qs, u"register HOME"_qs}));
    }

    void hiddenAndDisabledGroupsAreStillChecked()
    {
        Form t;
        t.f.app->session.langmode = 2;
        // With this flag and show(false), sGroupBox1 and sGroupBox2 are hidden and the other three
        // groups stay visible.
        t.f.app->session.ipchangeflag = u"1"_qs;
        t.form->load();
        t.form->show(false);
        const QStringList groups = {u"sGroupBox2"_qs, u"sGroupBox1"_qs, u"sGroupBox3"_qs, u"sGroupBox4"_qs,
                                    u"sGroupBox5"_qs};
        for (const QString &g : groups)
            QCOMPARE(t.form->isGroupVisible(g), g != u"sGroupBox2"_qs && g != u"sGroupBox1"_qs);
        // One second under the limit: refused with groups hidden just as with all of them shown.
        t.form->options.acltime = u"29"_qs;
        QVERIFY(!t.form->confirm());
        QCOMPARE(t.f.messages.texts(), QStringList{u"Interval Time cannot be less than 30 seconds"_qs});

        // Connected: only the DNS group can be changed; OK still checks the unchanged values.
        t.f.app->session.ipchangeflag = u"2"_qs;
        // Valid again, so that the second confirm() can succeed with the other groups disabled.
        t.form->options.acltime = u"180"_qs;
        t.form->dnsOption = DnsOption::ali;
        t.form->show(true);
        for (const QString &g : groups) {
            QVERIFY(t.form->isGroupVisible(g));
            QCOMPARE(t.form->isGroupEnabled(g), g == u"sGroupBox5"_qs);
        }
        QVERIFY(t.form->confirm());
        QCOMPARE(t.dnsCalls, QStringList{u"set 223.5.5.5,223.6.6.6"_qs});
        QCOMPARE(t.f.settings->text(Settings::Text::acltime), u"180"_qs);
    }

    void assembledDnsReachesTheComputersAdapter()
    {
        // The assembly's settings go through the network configuration: the local adapter of
        // the simulated computer (servers from DHCP) gets the DNSPod pair, and restore local
        // clears the fixed list again.
        EngineFixture f;
        f.engine->network().dns().firstShow({}, {});
        SimNetworkAdapters &adapters = f.platform->simulation()->adapters();
        // Reads the adapters anew on each call. A missing adapter gives "(none)", which keeps it
        // apart from one without fixed servers, the empty list expected after the restore.
        auto eth0 = [&] {
            for (const AdapterInfo &a : adapters.adapters())
                if (a.id == u"eth0"_qs)
                    return a.nameServers;
            return QStringList{u"(none)"_qs};
        };
        // Built by the engine rather than by Form, so its DNS actions are the real ones and not
        // recorders.
        auto form = f.engine->newAdvancedSettings();
        form->load();
        form->dnsOption = DnsOption::dnsPod;
        QVERIFY(form->confirm());
        QCOMPARE(eth0(), (QStringList{u"119.29.29.29"_qs, u"182.254.116.116"_qs}));
        auto second = f.engine->newAdvancedSettings();
        second->load();
        second->dnsOption = DnsOption::restoreLocal;
        QVERIFY(second->confirm());
        QCOMPARE(eth0(), QStringList());
        QCOMPARE(f.engine->network().dns().dnschanged(), u"2"_qs); // the shutdown restores once more
    }

    void hotKeyNoteWhereNoKeyCanBeHeld()
    {
        Form t;
        t.f.app->session.langmode = 2;
        // Keys count as available until the window is told otherwise, and then there is nothing to
        // note.
        QCOMPARE(t.form->hotKeyNote(), QString());
        t.form->setHotKeysAvailable(false);
        // Checks only that the note names the command that can stand in for the key, not its
        // wording.
        QVERIFY(t.form->hotKeyNote().contains(u"kelvo-cli change-ip"_qs));
    }
};

// Runs with a QCoreApplication: no display is needed, but there is still an event loop for the
// signals and the wait on the store.
QTEST_GUILESS_MAIN(TestAdvancedSettings)
#include "tst_advancedsettings.moc"
