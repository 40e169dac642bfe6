/*
 * Converts between dotted IPv4 text and a 32-bit number whose top byte is the first part, and
 * answers questions about masks and address ranges by shifting that number. parse() is the strict
 * reader, and isOtherNumericForm() builds on it: it looks only at texts that parse() refuses.
 */
#include "core/Ipv4.h"

#include <QStringList>

namespace Ipv4 {

std::optional<quint32> parse(const QString &dotted)
{
    const QStringList parts = dotted.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString &part : parts) {
        // At most three characters reach toUInt(), so it cannot overflow; a lone "0" is accepted.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == QLatin1Char('0')))
            return std::nullopt;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        const uint n = part.toUInt();
        if (n > 255)
            return std::nullopt;
        value = (value << 8) | n;
    }
    return value;
}

QString format(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

int prefixLength(quint32 mask)
{
    int length = 0;
    while (length < 32 && (mask & (0x80000000u >> length)))
        ++length;
    return maskOfPrefix(length) == mask ? length : -1;
}

quint32 maskOfPrefix(int prefixLength)
{
    if (prefixLength <= 0)
        return 0;
    // A shift of a 32-bit value by 32 is undefined in C++, so this end is answered before the
    // shift.
    if (prefixLength >= 32)
        return 0xffffffffu;
    return ~(0xffffffffu >> prefixLength);
}

bool isOtherNumericForm(const QString &text)
{
    if (parse(text))
        return false;
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > 4)
        return false;
    for (const QString &part : parts) {
        const bool hex = part.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
        const QStringView digits = hex ? QStringView(part).mid(2) : QStringView(part);
        // A bare "0x" passes as a number, while an empty part, as in "1..2", does not.
        if (digits.isEmpty() && !hex)
            return false;
        for (QChar c : digits) {
            const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
            const bool hexLetter = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                                   (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
            if (!digit && !(hex && hexLetter))
                return false;
        }
    }
    return true;
}

bool isUnicastHost(quint32 address)
{
    const quint32 first = address >> 24;
    return first != 0 && first != 127 && first < 224;
}

bool isLoopback(quint32 address)
{
    return address >> 24 == 127;
}

} // namespace Ipv4
