#pragma once

#include <QString>

// The texts of IPv6 leak protection and the kill switch, by the one text-choice rule.
namespace ProtectionTexts {

// The status line while the kill switch holds and no tunnel is up.
QString blockedStatus(int langmode);
// The connect ends: the kill switch was asked for and cannot be set up (why: the system's words).
QString killSwitchUnavailable(int langmode, const QString &why);
// The connect goes on without IPv6 leak protection (why: the system's words).
QString ipv6Unprotected(int langmode, const QString &why);

} // namespace ProtectionTexts
