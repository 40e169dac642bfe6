#pragma once

#include <QString>

// Digest, decoding and name-resolution routines the protocol builds on.

// Lowercase hexadecimal MD5 of the text's UTF-8 bytes.
QString md5hex(const QString &text);

// Base64 decoding done on characters, as the service's scrambled texts need it: up to two
// trailing "=" are cut, every complete group of four gives three characters, a remainder of two
// or three gives one or two more, a remainder of one is ignored. Each decoded byte becomes the
// character with that code (Latin-1), never a UTF-8 sequence. Characters outside the alphabet are
// not rejected: they count as the value 63 (-1 masked to six bits).
QString base64decode(QStringView text);
// The same decoding into out, which has room for base64decodedSize(text.size()) characters;
// returns how many it wrote.
qsizetype base64decodeTo(QStringView text, char16_t *out);
constexpr qsizetype base64decodedSize(qsizetype textSize)
{
    return textSize / 4 * 3 + 2;
}

// Removes every blank (U+0020).
QString removespaces(const QString &text);

// Resolves a host name to its first IPv4 address in dotted form; a dotted literal is its own
// address. A numeric text that is not a plain dotted literal ("010.0.0.1", "0x7f.1") is refused:
// it would mean another address to a C resolver than it shows. On failure returns false and
// leaves address unchanged.
bool resolvehost(const QString &host, QString &address);
