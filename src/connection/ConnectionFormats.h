#pragma once

#include "platform/Dialer.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// The formats of a dial: whom a line's kind dials as, the entry's device name, the entry's name,
// the session identifier, the traffic line and the intervals of the user's seconds.
namespace ConnectionFormats {

// The user name a kind dials with the account's own password: kind "1" the account itself, kinds
// "3" to "7" "zadurivid0" + kind + "\" + user. Nothing for every other kind: the service's line
// authorisation decides.
std::optional<QString> ownUserForKind(const QString &kind, const QString &loginuser);

// The entry's device name, chosen by the language mode (not by the system's language).
QString deviceName(DialProtocol protocol, int langmode);

// "mmddhnszz": month and day with two digits, hour, minute and second without leading zeros,
// milliseconds with at least two digits.
QString entryName(const QDateTime &now);
// "yyyymmddhnszz" followed by eight random decimal digits.
QString uniqueId(const QDateTime &now, const std::function<int()> &randomDigit);

// Bytes in whole kilobytes (× 0.001, rounded to nearest).
QString kilobytes(quint64 bytes);
// "hh:nn:ss" of the elapsed time; whole days are not shown.
QString onlineTime(qint64 elapsedMs);
// "Data:" + sent + "KB/" + received + "KB  Time:" + online time (the fixed pieces by the rule).
QString trafficText(int langmode, const DialCounters &counters, qint64 elapsedMs);

// A timer interval of the user's whole seconds plus extraMs, scaled (KELVO_TIME_SCALE), computed in
// 64 bits: a huge value gives the longest interval a timer holds (about 24.8 days), never one that
// wrapped around into a timer firing every millisecond. Empty for a text that is not a whole
// number of at least minimum seconds.
std::optional<int> secondsInterval(const QString &seconds, qint64 minimum, int extraMs = 0);

} // namespace ConnectionFormats
