#pragma once

#include "settings/SessionSettings.h"

#include <QString>

#include <functional>

class RegistryKey;
class RegistryStore;
class SecretProtector;
enum class Hive;

// Every value the program keeps in its two settings keys, and the only place that knows their
// names: the current user's "Software\vazovadezozarur" (login choices, advanced options) and the
// machine's "\SOFTWARE\vazovadezozarur" (last area and line). Booleans are stored as integers
// 1/0, the rest as strings, the password protected.
//
// Group reads and writes run in one guard each, as the windows do them: a failure (a value of
// the wrong type, a key that cannot be opened or written) ends the group silently; what was
// read before it is kept, what comes after keeps its default. Single values are guarded alone.
class Settings
{
public:
    enum class Flag {
        savepassword,
        saveautodial,
        shortcutkeycheck,
        shortcutdelcheck,
        aclcheck,
        acldelcheck,
        redialcheck,
        taskmincheck,
        stoplocalcheck,
        ipv6block, // on when absent
        killswitch,
    };
    enum class Text {
        username,
        savelang,
        shortcutname,
        acltime,
        redialtime,
        selectdnsindex,
        selectdnsvalue,
        AREACombobox2, // machine key
        IPCombobox2,   // machine key
    };

    // Lowest intervals the settings window saves, in seconds.
    static constexpr int acltimeMinimum = 30;
    static constexpr int redialtimeMinimum = 15;

    Settings(RegistryStore &store, SecretProtector &protector);

    // The stored name of a value (kelvo-cli names the options by it).
    static QString valueName(Flag flag);
    static QString valueName(Text text);
    static QString valueName(AdvancedOptions::Field field);

    // One value. Absent or unreadable: false, or the text's default ("F6", "180", "30", else empty).
    bool flag(Flag flag) const;
    QString text(Text text) const;
    // False when the value could not be written.
    bool setFlag(Flag flag, bool on);
    bool setText(Text text, const QString &value);
    QString rememberedPassword() const;
    bool setRememberedPassword(const QString &password);

    // The login window's remembered choices.
    struct LoginChoices {
        bool savepassword = false;
        QString username; // read only when savepassword is set
        QString password; // as username
        QString savelang; // empty: no language is applied
    };
    LoginChoices loadLoginChoices() const;
    // After a successful login: savepassword, saveautodial off, the language index, and with
    // savepassword the name and the password (protected; a clear-text value is replaced).
    void saveLoginChoices(bool savepassword, int languageIndex, const QString &username, const QString &password);

    // The area and line indexes of the last run, as texts (empty when absent). Reading creates
    // nothing.
    struct LineChoice {
        QString area; // "AREACombobox2"
        QString line; // "IPCombobox2"
    };
    LineChoice loadLineChoice() const;
    void saveLineChoice(const LineChoice &choice);

    // The advanced options as the settings window's creation reads them: four groups (hot key,
    // automatic change, redial, other), each in its own guard; a text that is not stored keeps the
    // control's default, taskmincheck is read only when it exists. read, when given, says which
    // groups came through whole.
    AdvancedOptions loadAdvancedOptions(OptionGroups *read = nullptr) const;
    // The session copies of those options (the switch rule of SessionSettings::takeFrom, from an
    // empty session).
    SessionSettings loadSessionSettings() const;
    // The settings window's OK: the given fields, in three groups with their own guard each, in
    // this order: hot key (shortcutdelcheck, shortcutkeycheck, shortcutname); other and automatic
    // change (taskmincheck, stoplocalcheck, ipv6block, killswitch, acldelcheck, aclcheck, acltime); redial (redialcheck,
    // redialtime). Texts are written whatever their switch. False when a group was not written.
    bool saveAdvancedOptions(const AdvancedOptions &options,
                             const QList<AdvancedOptions::Field> &fields = AdvancedOptions::allFields);

    // The preset DNS choice: read at the first show (the list a connection applies) and by the
    // settings window (the option it opens with); written when the settings window is confirmed.
    // selectdnsindex is the option's place in the window, top to bottom from "0"; "1" (restore
    // the computer's own servers) and an empty list preset nothing.
    struct DnsPreset {
        QString selectdnsindex;
        QString selectdnsvalue;
    };
    DnsPreset loadDnsPreset() const;
    bool saveDnsPreset(const DnsPreset &preset);

private:
    // Opens the key of the hive (created when create is set) and runs steps inside one guard.
    // False when the guard caught a failure.
    bool guarded(const char *group, Hive hive, bool create, const std::function<void(RegistryKey &)> &steps) const;

    RegistryStore &m_store;
    SecretProtector &m_protector;
};
