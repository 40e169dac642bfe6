#include "core/Helpers.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QHostInfo>

QString md5hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

namespace {

int base64Value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    return 63; // -1 masked to six bits
}

} // namespace

QString base64decode(const QString &text)
{
    qsizetype n = text.size();
    if (n > 0 && text[n - 1] == QLatin1Char('='))
        --n;
    if (n > 0 && text[n - 1] == QLatin1Char('='))
        --n;
    QString out;
    out.reserve(n * 3 / 4 + 2);
    auto put = [&out](int byte) { out.append(QChar(char16_t(byte & 0xff))); };
    const qsizetype whole = n - n % 4;
    for (qsizetype i = 0; i < whole; i += 4) {
        const quint32 v = (base64Value(text[i]) << 18) | (base64Value(text[i + 1]) << 12) |
                          (base64Value(text[i + 2]) << 6) | base64Value(text[i + 3]);
        put(v >> 16);
        put(v >> 8);
        put(v);
    }
    const qsizetype rest = n % 4;
    if (rest >= 2) {
        const quint32 v = (base64Value(text[whole]) << 18) | (base64Value(text[whole + 1]) << 12) |
                          (rest == 3 ? base64Value(text[whole + 2]) << 6 : 0);
        put(v >> 16);
        if (rest == 3)
            put(v >> 8);
    }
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
    QHostAddress literal;
    if (literal.setAddress(host) && literal.protocol() == QHostAddress::IPv4Protocol) {
        address = literal.toString();
        return true;
    }
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress &a : info.addresses()) {
        if (a.protocol() == QHostAddress::IPv4Protocol) {
            address = a.toString();
            return true;
        }
    }
    return false;
}
