#pragma once

#include <QString>

// Names and defaults of the values the program keeps in its two settings keys. Booleans are
// integer values 1/0, the rest string values; absent values read as the defaults below (or
// empty text / false).
namespace SettingNames {

// Below RegistryKey::userKey.
inline const QString savepassword = QStringLiteral("savepassword");
inline const QString username = QStringLiteral("username");
inline const QString password = QStringLiteral("password"); // protected, see RememberedPassword
inline const QString saveautodial = QStringLiteral("saveautodial");
inline const QString savelang = QStringLiteral("savelang");
inline const QString shortcutkeycheck = QStringLiteral("shortcutkeycheck");
inline const QString shortcutname = QStringLiteral("shortcutname");
inline const QString shortcutdelcheck = QStringLiteral("shortcutdelcheck");
inline const QString aclcheck = QStringLiteral("aclcheck");
inline const QString acltime = QStringLiteral("acltime");
inline const QString acldelcheck = QStringLiteral("acldelcheck");
inline const QString redialcheck = QStringLiteral("redialcheck");
inline const QString redialtime = QStringLiteral("redialtime");
inline const QString taskmincheck = QStringLiteral("taskmincheck");
inline const QString stoplocalcheck = QStringLiteral("stoplocalcheck");
inline const QString selectdnsindex = QStringLiteral("selectdnsindex");
inline const QString selectdnsvalue = QStringLiteral("selectdnsvalue");

// Below RegistryKey::machineKey: decimal item indexes; absent, empty or "-1" mean item 0.
inline const QString areaIndex = QStringLiteral("AREACombobox2");
inline const QString lineIndex = QStringLiteral("IPCombobox2");

// Defaults of the string values that have one.
inline const QString shortcutnameDefault = QStringLiteral("F6");
inline const QString acltimeDefault = QStringLiteral("180");
inline const QString redialtimeDefault = QStringLiteral("30");

// Lowest intervals the settings window saves, in seconds.
constexpr int acltimeMinimum = 30;
constexpr int redialtimeMinimum = 15;

} // namespace SettingNames
