/*
 * Reads and writes the stored options through one path: each method hands guarded() a lambda, and
 * guarded() opens the registry key, runs the lambda on it and turns a RegistryError into false.
 * The lambdas fill a local result step by step, so what was read before a failure survives it. The
 * read and write calls on a key take no name, so selectvalue comes before each of them. Value
 * names come from the nameOf functions, apart from the password's, which is kept on its own.
 */
#include "settings/Settings.h"

#include "settings/RegistryKey.h"
#include "settings/RememberedPassword.h"
#include "settings/SettingsLog.h"

namespace {

// These strings are the names already present in users' registries; changing one would leave the
// value stored under the old name unread. The switch has no default label, so a compiler can warn
// when a new enumerator is missing here.
QString nameOf(Settings::Flag flag)
{
    switch (flag) {
    case Settings::Flag::savepassword:
        return QStringLiteral("savepassword");
    case Settings::Flag::saveautodial:
        return QStringLiteral("saveautodial");
    case Settings::Flag::shortcutkeycheck:
        return QStringLiteral("shortcutkeycheck");
    case Settings::Flag::shortcutdelcheck:
        return QStringLiteral("shortcutdelcheck");
    case Settings::Flag::aclcheck:
        return QStringLiteral("aclcheck");
    case Settings::Flag::acldelcheck:
        return QStringLiteral("acldelcheck");
    case Settings::Flag::redialcheck:
        return QStringLiteral("redialcheck");
    case Settings::Flag::taskmincheck:
        return QStringLiteral("taskmincheck");
    case Settings::Flag::stoplocalcheck:
        return QStringLiteral("stoplocalcheck");
    case Settings::Flag::ipv6block:
        return QStringLiteral("ipv6block");
    case Settings::Flag::killswitch:
        return QStringLiteral("killswitch");
    }
    return {};
}

QString nameOf(Settings::Text text)
{
    switch (text) {
    case Settings::Text::username:
        return QStringLiteral("username");
    case Settings::Text::savelang:
        return QStringLiteral("savelang");
    case Settings::Text::shortcutname:
        return QStringLiteral("shortcutname");
    case Settings::Text::acltime:
        return QStringLiteral("acltime");
    case Settings::Text::redialtime:
        return QStringLiteral("redialtime");
    case Settings::Text::selectdnsindex:
        return QStringLiteral("selectdnsindex");
    case Settings::Text::selectdnsvalue:
        return QStringLiteral("selectdnsvalue");
    case Settings::Text::AREACombobox2:
        return QStringLiteral("AREACombobox2");
    case Settings::Text::IPCombobox2:
        return QStringLiteral("IPCombobox2");
    }
    return {};
}

// Used by text() alone. loadAdvancedOptions falls back on the values AdvancedOptions starts with,
// so a default changed here does not change what the settings window shows.
QString defaultOf(Settings::Text text)
{
    switch (text) {
    case Settings::Text::shortcutname:
        return QStringLiteral("F6");
    case Settings::Text::acltime:
        return QStringLiteral("180");
    case Settings::Text::redialtime:
        return QStringLiteral("30");
    default:
        return {};
    }
}

// Consulted by text() and setText(). loadLineChoice and saveLineChoice name the machine hive
// themselves, so moving one of these two values means changing both places.
Hive hiveOf(Settings::Text text)
{
    return text == Settings::Text::AREACombobox2 || text == Settings::Text::IPCombobox2 ? Hive::LocalMachine
                                                                                        : Hive::CurrentUser;
}

// Kept outside the Text enum, so text() and setText() cannot reach the password; it is read and
// written through RememberedPassword.
const QString passwordName = QStringLiteral("password");

// IPv6 leak protection is on until the user turns it off; every other switch starts off.
bool defaultOf(Settings::Flag flag)
{
    return flag == Settings::Flag::ipv6block;
}

// Tests for existence only where the default is on: an absent ipv6block gives true without being
// read, while the other flags go straight to readbool. A RegistryError passes through to the
// caller's guard.
bool readFlag(RegistryKey &key, Settings::Flag flag)
{
    if (defaultOf(flag) && !key.valueexists(nameOf(flag)))
        return true;
    key.selectvalue(nameOf(flag));
    return key.readbool();
}

// Makes no existence test and applies no default; a caller that wants to keep a default checks
// valueexists first, as text() does.
QString readText(RegistryKey &key, Settings::Text text)
{
    key.selectvalue(nameOf(text));
    return key.readstr();
}

} // namespace

QString Settings::valueName(Flag flag)
{
    return nameOf(flag);
}

QString Settings::valueName(Text text)
{
    return nameOf(text);
}

// Goes through the Flag and Text names instead of repeating the strings, so an option has one
// spelling whichever enum it is reached by.
QString Settings::valueName(AdvancedOptions::Field field)
{
    using Field = AdvancedOptions::Field;
    switch (field) {
    case Field::shortcutkeycheck:
        return nameOf(Flag::shortcutkeycheck);
    case Field::shortcutname:
        return nameOf(Text::shortcutname);
    case Field::shortcutdelcheck:
        return nameOf(Flag::shortcutdelcheck);
    case Field::aclcheck:
        return nameOf(Flag::aclcheck);
    case Field::acltime:
        return nameOf(Text::acltime);
    case Field::acldelcheck:
        return nameOf(Flag::acldelcheck);
    case Field::redialcheck:
        return nameOf(Flag::redialcheck);
    case Field::redialtime:
        return nameOf(Text::redialtime);
    case Field::taskmincheck:
        return nameOf(Flag::taskmincheck);
    case Field::stoplocalcheck:
        return nameOf(Flag::stoplocalcheck);
    case Field::ipv6block:
        return nameOf(Flag::ipv6block);
    case Field::killswitch:
        return nameOf(Flag::killswitch);
    }
    return {};
}

// Both arguments are kept as references and used by later calls, so they must outlive this object.
Settings::Settings(RegistryStore &store, SecretProtector &protector)
    : m_store(store)
    , m_protector(protector)
{
}

// Each call opens its own local key, which is gone on return whether or not steps threw. Only
// RegistryError is caught; another exception would reach the caller. Nothing is rolled back: when
// the third of four writes fails, the first two stay stored and the fourth is not tried.
bool Settings::guarded(const char *group, Hive hive, bool create, const std::function<void(RegistryKey &)> &steps) const
{
    try {
        RegistryKey key(m_store);
        key.setroot(hive);
        key.openkey(hive == Hive::CurrentUser ? RegistryKey::userKey : RegistryKey::machineKey, create);
        steps(key);
        return true;
    } catch (const RegistryError &e) {
        qCDebug(lcSettings) << group << "stopped:" << e.what();
        return false;
    }
}

bool Settings::flag(Flag flag) const
{
    // The assignment in the lambda happens only after readFlag returns, so a failure leaves this
    // default in place: ipv6block is reported as true when the key cannot be opened.
    bool on = defaultOf(flag);
    guarded("reading a flag", Hive::CurrentUser, false, [&](RegistryKey &key) { on = readFlag(key, flag); });
    return on;
}

QString Settings::text(Text text) const
{
    QString value = defaultOf(text);
    guarded("reading a text", hiveOf(text), false, [&](RegistryKey &key) {
        // The test separates an absent value from an empty one: a stored empty shortcutname comes
        // back empty, an absent one as "F6".
        if (key.valueexists(nameOf(text)))
            value = readText(key, text);
    });
    return value;
}

bool Settings::setFlag(Flag flag, bool on)
{
    return guarded("writing a flag", Hive::CurrentUser, true, [&](RegistryKey &key) {
        key.selectvalue(nameOf(flag));
        key.writebool(on);
    });
}

bool Settings::setText(Text text, const QString &value)
{
    return guarded("writing a text", hiveOf(text), true, [&](RegistryKey &key) {
        key.selectvalue(nameOf(text));
        key.writestr(value);
    });
}

QString Settings::rememberedPassword() const
{
    QString password;
    // The guard's result is dropped, so after a failure the caller gets an empty password and no
    // other sign of it.
    guarded("reading the password", Hive::CurrentUser, false, [&](RegistryKey &key) {
        key.selectvalue(passwordName);
        password = RememberedPassword(m_protector).read(key).password;
    });
    return password;
}

bool Settings::setRememberedPassword(const QString &password)
{
    return guarded("writing the password", Hive::CurrentUser, true, [&](RegistryKey &key) {
        // write() receives just the key and the password, so the target value must be selected
        // beforehand.
        key.selectvalue(passwordName);
        RememberedPassword(m_protector).write(key, password);
    });
}

Settings::LoginChoices Settings::loadLoginChoices() const
{
    LoginChoices v;
    // The order of the reads decides what a failure costs: if reading the password throws, the
    // name is kept but savelang, read last, stays empty.
    guarded("reading the login choices", Hive::CurrentUser, true, [&](RegistryKey &key) {
        v.savepassword = readFlag(key, Flag::savepassword);
        if (v.savepassword) {
            v.username = readText(key, Text::username);
            key.selectvalue(passwordName);
            v.password = RememberedPassword(m_protector).read(key).password;
        }
        v.savelang = readText(key, Text::savelang);
    });
    return v;
}

void Settings::saveLoginChoices(bool savepassword, int languageIndex, const QString &username, const QString &password)
{
    guarded("saving the login choices", Hive::CurrentUser, true, [&](RegistryKey &key) {
        key.selectvalue(nameOf(Flag::savepassword));
        key.writebool(savepassword);
        key.selectvalue(nameOf(Flag::saveautodial));
        key.writebool(false);
        key.selectvalue(nameOf(Text::savelang));
        // Stored as decimal text, index 2 as "2", because loadLoginChoices reads savelang as a
        // string.
        key.writestr(QString::number(languageIndex));
        if (savepassword) {
            key.selectvalue(nameOf(Text::username));
            key.writestr(username);
            key.selectvalue(passwordName);
            RememberedPassword(m_protector).write(key, password);
        }
    });
}

Settings::LineChoice Settings::loadLineChoice() const
{
    // Filled as it is read: a failing line index keeps the area read before it.
    LineChoice choice;
    guarded("reading the saved area and line", Hive::LocalMachine, false, [&](RegistryKey &key) {
        choice.area = readText(key, Text::AREACombobox2);
        choice.line = readText(key, Text::IPCombobox2);
    });
    return choice;
}

void Settings::saveLineChoice(const LineChoice &choice)
{
    // Area and line are written one after the other, so a failure at the first leaves both stored
    // values as they were. The method returns nothing, and a failure shows only in the log.
    guarded("saving the area and line", Hive::LocalMachine, true, [&](RegistryKey &key) {
        key.selectvalue(nameOf(Text::AREACombobox2));
        key.writestr(choice.area);
        key.selectvalue(nameOf(Text::IPCombobox2));
        key.writestr(choice.line);
    });
}

AdvancedOptions Settings::loadAdvancedOptions(OptionGroups *read) const
{
    AdvancedOptions o;
    OptionGroups groups;
    // A stored text is read whatever its switch: the value the user set is the one kept and
    // shown; only the session copies follow the switch (SessionSettings::takeFrom).
    const auto readStored = [](RegistryKey &key, Text text, QString *value) {
        // An absent text leaves the value AdvancedOptions started with, where readText alone would
        // overwrite it.
        if (key.valueexists(nameOf(text)))
            *value = readText(key, text);
    };
    // The result covers the whole group. If reading shortcutname throws, both switches are already
    // in o but hotKey is false, and takeFrom, given these groups, then leaves all the hot-key
    // copies alone. The groups after it are still read.
    groups.hotKey = guarded("reading the hot-key group", Hive::CurrentUser, true, [&](RegistryKey &key) {
        o.shortcutdelcheck = readFlag(key, Flag::shortcutdelcheck);
        o.shortcutkeycheck = readFlag(key, Flag::shortcutkeycheck);
        readStored(key, Text::shortcutname, &o.shortcutname);
    });
    groups.autoChange = guarded("reading the automatic-change group", Hive::CurrentUser, true, [&](RegistryKey &key) {
        o.acldelcheck = readFlag(key, Flag::acldelcheck);
        o.aclcheck = readFlag(key, Flag::aclcheck);
        readStored(key, Text::acltime, &o.acltime);
    });
    groups.redial = guarded("reading the redial group", Hive::CurrentUser, true, [&](RegistryKey &key) {
        o.redialcheck = readFlag(key, Flag::redialcheck);
        readStored(key, Text::redialtime, &o.redialtime);
    });
    groups.other = guarded("reading the other settings", Hive::CurrentUser, true, [&](RegistryKey &key) {
        o.stoplocalcheck = readFlag(key, Flag::stoplocalcheck);
        o.ipv6block = readFlag(key, Flag::ipv6block);
        o.killswitch = readFlag(key, Flag::killswitch);
        // readFlag keeps a default for ipv6block alone, so this flag needs its own test to keep
        // its starting value when absent.
        if (key.valueexists(nameOf(Flag::taskmincheck)))
            o.taskmincheck = readFlag(key, Flag::taskmincheck);
    });
    if (read)
        *read = groups;
    return o;
}

SessionSettings Settings::loadSessionSettings() const
{
    SessionSettings s;
    // The copy goes into a fresh object, so a text whose switch is off stays empty: with aclcheck
    // off and "180" stored, acltime is empty here although loadAdvancedOptions returned "180".
    s.takeFrom(loadAdvancedOptions());
    return s;
}

bool Settings::saveAdvancedOptions(const AdvancedOptions &o, const QList<AdvancedOptions::Field> &fields)
{
    using Field = AdvancedOptions::Field;
    // One guard per group, in the window's order; a group with nothing to write is not opened.
    const auto saveGroup = [&](const char *group, std::initializer_list<Field> members) {
        // The order comes from members, not from the caller's list. With fields {redialtime,
        // aclcheck}, the hot-key group is skipped, the second group writes aclcheck, and the
        // redial group writes redialtime last.
        QList<Field> written;
        for (const Field field : members) {
            if (fields.contains(field))
                written << field;
        }
        // Nothing to write counts as success, so a partial save is not reported as failed because
        // of groups it did not touch.
        if (written.isEmpty())
            return true;
        return guarded(group, Hive::CurrentUser, true, [&](RegistryKey &key) {
            for (const Field field : written) {
                key.selectvalue(valueName(field));
                // The kind of field decides the stored type, which must match what readFlag and
                // readText expect when loading.
                if (AdvancedOptions::isFlag(field))
                    key.writebool(o.flag(field));
                else
                    key.writestr(o.text(field));
            }
        });
    };
    bool saved =
        saveGroup("saving the hot-key group", {Field::shortcutdelcheck, Field::shortcutkeycheck, Field::shortcutname});
    // &= evaluates its right side even when saved is already false, so a failed group does not
    // keep the later ones from being written; && would skip them. One failure still makes the
    // final result false.
    saved &= saveGroup("saving the other and automatic-change groups",
                       {Field::taskmincheck, Field::stoplocalcheck, Field::ipv6block, Field::killswitch,
                        Field::acldelcheck, Field::aclcheck, Field::acltime});
    saved &= saveGroup("saving the redial group", {Field::redialcheck, Field::redialtime});
    return saved;
}

Settings::DnsPreset Settings::loadDnsPreset() const
{
    DnsPreset preset;
    // Both texts are read without a default, the index first, so a failure at the address list
    // still returns the index.
    guarded("reading the preset DNS", Hive::CurrentUser, true, [&](RegistryKey &key) {
        preset.selectdnsindex = readText(key, Text::selectdnsindex);
        preset.selectdnsvalue = readText(key, Text::selectdnsvalue);
    });
    return preset;
}

bool Settings::saveDnsPreset(const DnsPreset &preset)
{
    // Index and list share one guard; false can therefore also mean that the index was stored and
    // the list was not.
    return guarded("saving the preset DNS", Hive::CurrentUser, true, [&](RegistryKey &key) {
        key.selectvalue(nameOf(Text::selectdnsindex));
        key.writestr(preset.selectdnsindex);
        key.selectvalue(nameOf(Text::selectdnsvalue));
        key.writestr(preset.selectdnsvalue);
    });
}
