/*
 * Checks how Settings loads and stores values when some are missing or have the wrong type. Each
 * test builds its own EngineFixture, and so starts with an empty private registry, plants values
 * and compares what the settings object returns.
 */
#include "settings/RegistryKey.h"
#include "settings/Settings.h"
#include "support/EngineFixture.h"

#include <QTest>

// The settings object's guarded groups: a value of the wrong type ends its own group only, and
// what that group read before it is kept.
class TestSettings : public QObject
{
    Q_OBJECT

    static void writeUser(EngineFixture &f, const QString &name, const RegistryValue &value)
    {
        // Goes to the registry directly, below the settings object, so a test can plant a type
        // that does not fit the setting. The key is created first because a new fixture starts
        // without stored state.
        f.platform->registry->createKey(Hive::CurrentUser, RegistryKey::userKey);
        f.platform->registry->setValue(Hive::CurrentUser, RegistryKey::userKey, name, value);
    }

private Q_SLOTS:
    void wrongTypeEndsOnlyItsGroup()
    {
        EngineFixture f;
        writeUser(f, u"acldelcheck"_qs, RegistryValue::fromInteger(1));
        // The text looks like a valid 1, but the type decides: aclcheck stays false and its group
        // ends there.
        writeUser(f, u"aclcheck"_qs, RegistryValue::fromString(u"1"_qs)); // wrong type
        writeUser(f, u"redialcheck"_qs, RegistryValue::fromInteger(1));
        writeUser(f, u"redialtime"_qs, RegistryValue::fromString(u"45"_qs));
        writeUser(f, u"stoplocalcheck"_qs, RegistryValue::fromInteger(1));
        const SessionSettings s = f.settings->loadSessionSettings();
        QVERIFY(s.acldelcheck); // read before the failure
        QVERIFY(!s.aclcheck);
        QVERIFY(s.redialcheck); // the next group reads on
        QCOMPARE(s.redialtime, u"45"_qs);
        QVERIFY(s.stoplocalcheck);
        QVERIFY(!s.taskmincheck); // absent
    }

    void loginChoicesKeepWhatWasReadBeforeAFailure()
    {
        EngineFixture f;
        f.settings->saveLoginChoices(true, 1, u"demo"_qs, u"pw"_qs);
        // Written after the save, so it spoils one value of an otherwise complete set.
        writeUser(f, u"savelang"_qs, RegistryValue::fromInteger(1)); // wrong type, read last
        const Settings::LoginChoices v = f.settings->loadLoginChoices();
        QVERIFY(v.savepassword);
        QCOMPARE(v.username, u"demo"_qs);
        QCOMPARE(v.password, u"pw"_qs);
        QCOMPARE(v.savelang, QString());
    }

    void singleValuesAndDefaults()
    {
        EngineFixture f;
        // Nothing is stored yet: acltime falls back to 180, while AREACombobox2 has no default
        // text.
        QCOMPARE(f.settings->text(Settings::Text::acltime), u"180"_qs);
        QCOMPARE(f.settings->text(Settings::Text::AREACombobox2), QString());
        QVERIFY(f.settings->setText(Settings::Text::IPCombobox2, u"2"_qs));
        // Read through the other accessor, which shows that both use the same stored value.
        QCOMPARE(f.settings->loadLineChoice().line, u"2"_qs);
        QVERIFY(f.settings->setFlag(Settings::Flag::taskmincheck, true));
        QVERIFY(f.settings->flag(Settings::Flag::taskmincheck));
        QVERIFY(f.settings->setRememberedPassword(u"秘密"_qs));
        QCOMPARE(f.settings->rememberedPassword(), u"秘密"_qs);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
