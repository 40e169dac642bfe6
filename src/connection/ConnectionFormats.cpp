/*
 * Turns a dial's raw values into display text and timer lengths. The clock reading, the random
 * digits and the counters come in as arguments, so apart from the scale that secondsInterval
 * reads, a result follows from what is passed. One time-of-day helper feeds both the entry's name
 * and the session identifier, and trafficText is put together from kilobytes and onlineTime.
 */
#include "connection/ConnectionFormats.h"

#include "core/Intervals.h"
#include "core/TextChoice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ConnectionFormats {

std::optional<QString> ownUserForKind(const QString &kind, const QString &loginuser)
{
    if (kind == QLatin1String("1"))
        return loginuser;
    static const QStringList derived = {QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                        QStringLiteral("6"), QStringLiteral("7")};
    // The kind's digit follows the prefix's own 0: kind "3" with user bob gives zadurivid03\bob.
    if (derived.contains(kind))
        return QStringLiteral("zadurivid0") + kind + QLatin1Char('\\') + loginuser;
    return std::nullopt;
}

QString deviceName(DialProtocol protocol, int langmode)
{
    if (protocol == DialProtocol::Pptp)
        return textFor(langmode, QStringLiteral("WAN Miniport (PPTP)"), QStringLiteral("WAN 微型端口 (PPTP)"));
    return textFor(langmode, QStringLiteral("WAN Miniport (L2TP)"), QStringLiteral("WAN 微型端口 (L2TP)"));
}

namespace {

QString timeOfDay(const QDateTime &now)
{
    // 09:05:07.042 gives "9", "5", "7" and "42", so "95742". The width varies with the time, so
    // the text cannot be split back into its parts.
    const QTime t = now.time();
    return QString::number(t.hour()) + QString::number(t.minute()) + QString::number(t.second()) +
           QStringLiteral("%1").arg(t.msec(), 2, 10, QLatin1Char('0'));
}

} // namespace

QString entryName(const QDateTime &now)
{
    return now.toString(QStringLiteral("MMdd")) + timeOfDay(now);
}

QString uniqueId(const QDateTime &now, const std::function<int()> &randomDigit)
{
    QString id = now.toString(QStringLiteral("yyyyMMdd")) + timeOfDay(now);
    // The remainder keeps one digit of a larger number but also keeps its sign, so randomDigit
    // must not return a negative value.
    for (int i = 0; i < 8; ++i)
        id += QString::number(randomDigit() % 10);
    return id;
}

QString kilobytes(quint64 bytes)
{
    return QString::number(quint64(std::llround(double(bytes) * 0.001)));
}

QString onlineTime(qint64 elapsedMs)
{
    // A negative elapsed time counts as zero, and a started second is dropped.
    const qint64 seconds = std::max<qint64>(0, elapsedMs) / 1000;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // 90061000 ms is 25 h 1 min 1 s and shows as "01:01:01".
    return two(seconds / 3600 % 24) + QLatin1Char(':') + two(seconds / 60 % 60) + QLatin1Char(':') + two(seconds % 60);
}

QString trafficText(int langmode, const DialCounters &counters, qint64 elapsedMs)
{
    return composeText(langmode,
                       {TextPiece::fixed(QStringLiteral("Data:"), QStringLiteral("已加速:")),
                        TextPiece::data(kilobytes(counters.bytesSent) + QStringLiteral("KB/") +
                                        kilobytes(counters.bytesReceived) + QStringLiteral("KB")),
                        TextPiece::fixed(QStringLiteral("  Time:"), QStringLiteral("  在线时间:")),
                        TextPiece::data(onlineTime(elapsedMs))});
}

std::optional<int> secondsInterval(const QString &seconds, qint64 minimum, int extraMs)
{
    bool whole = false;
    const qint64 value = seconds.toLongLong(&whole);
    if (!whole || value < minimum)
        return std::nullopt;
    constexpr qint64 longest = std::numeric_limits<int>::max();
    // Capping the seconds first bounds the product, which is formed in double: "30" with no extra
    // and a scale of 1 gives 30000.
    const double scaled = (double(std::min(value, longest)) * 1000 + extraMs) * Intervals::scale();
    // Tested before the conversion, since a larger double would not fit an int: 3000000 seconds
    // ends here.
    if (scaled >= double(longest))
        return int(longest);
    // A small scale could round to 0, and a zero timer fires on every pass of the event loop.
    return std::max(1, int(std::llround(scaled)));
}

} // namespace ConnectionFormats
