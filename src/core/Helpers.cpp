/*
 * Digest, decoding and lookup helpers that keep no state between calls. The Base64 decoder turns
 * characters into six-bit values through a table built at compile time, and packs them into bytes
 * stored one per UTF-16 unit. Host lookup tries the text as a literal address before it asks the
 * system resolver, which may block the calling thread.
 */
#include "core/Helpers.h"

#include "core/Ipv4.h"

#include <QCryptographicHash>
#include <QLoggingCategory>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <array>

QString md5hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

namespace {

Q_LOGGING_CATEGORY(lcResolve, "kelvo.core.resolve", QtWarningMsg)

// The value of each character below 128; 63 for the rest (-1 masked to six bits).
constexpr std::array<quint8, 128> base64Values = [] {
    std::array<quint8, 128> values{};
    for (auto &v : values)
        v = 63;
    for (int c = 'A'; c <= 'Z'; ++c)
        values[c] = quint8(c - 'A');
    for (int c = 'a'; c <= 'z'; ++c)
        values[c] = quint8(c - 'a' + 26);
    for (int c = '0'; c <= '9'; ++c)
        values[c] = quint8(c - '0' + 52);
    values['+'] = 62;
    // Shares its value with the filler above, so an unknown character decodes exactly like "/".
    values['/'] = 63;
    return values;
}();

quint32 base64Value(QChar c)
{
    const char16_t u = c.unicode();
    return u < 128 ? base64Values[u] : 63;
}

} // namespace

qsizetype base64decodeTo(QStringView text, char16_t *out)
{
    qsizetype n = text.size();
    // Only the last two places are checked; an "=" further in is decoded as 63.
    if (n > 0 && text[n - 1] == QLatin1Char('='))
        --n;
    if (n > 0 && text[n - 1] == QLatin1Char('='))
        --n;
    char16_t *const begin = out;
    auto put = [&out](quint32 byte) { *out++ = char16_t(byte & 0xff); };
    const qsizetype whole = n - n % 4;
    for (qsizetype i = 0; i < whole; i += 4) {
        // Four six-bit values make 24 bits, cut into three bytes from the top: "TWFu" is 19, 22,
        // 5, 46, which gives 0x4D616E, "Man".
        const quint32 v = (base64Value(text[i]) << 18) | (base64Value(text[i + 1]) << 12) |
                          (base64Value(text[i + 2]) << 6) | base64Value(text[i + 3]);
        put(v >> 16);
        put(v >> 8);
        put(v);
    }
    const qsizetype rest = n % 4;
    if (rest >= 2) {
        // The leftover characters keep their places in the 24 bits: "TWE" gives 0x4D6100, of which
        // the top two bytes, "Ma", are written.
        const quint32 v = (base64Value(text[whole]) << 18) | (base64Value(text[whole + 1]) << 12) |
                          (rest == 3 ? base64Value(text[whole + 2]) << 6 : 0);
        put(v >> 16);
        if (rest == 3)
            put(v >> 8);
    }
    return out - begin;
}

QString base64decode(QStringView text)
{
    // The size is an upper bound: 8 characters reserve 8 and fill at most 6, so the string is then
    // cut to the count written.
    QString out(base64decodedSize(text.size()), Qt::Uninitialized);
    out.resize(base64decodeTo(text, reinterpret_cast<char16_t *>(out.data())));
    return out;
}

QString removespaces(const QString &text)
{
    QString out = text;
    return out.remove(QLatin1Char(' '));
}

bool resolvehost(const QString &host, QString &address)
{
    if (host.isEmpty())
        return false;
    if (const auto literal = Ipv4::parse(host)) {
        address = Ipv4::format(*literal);
        return true;
    }
    // "010.0.0.1" and the like: a C resolver would read a number that is not what the text shows.
    if (Ipv4::isOtherNumericForm(host))
        return false;
    addrinfo hints{};
    // Restricting the family to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // No AI_ADDRCONFIG: it drops every address where the only one configured is loopback (a
    // private namespace).
    addrinfo *found = nullptr;
    const int error = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
    if (error != 0 || !found) {
        qCDebug(lcResolve) << "no address for" << host << ::gai_strerror(error);
        return false;
    }
    // Copies the address out before the result list is freed.
    address = Ipv4::format(ntohl(reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr));
    ::freeaddrinfo(found);
    return true;
}
