/*
 * Cuts text at a separator, replaces substrings and trims typed fields. The cutting is done by one
 * template that hands out views: splitlist() copies each into a string, while split5Views() keeps
 * the views, so its result is valid only as long as the characters it was given.
 */
#include "core/StringLib.h"

namespace {

// The one cutting rule of splitlist: hands each piece to take, in order, until take says enough.
template <typename Take>
void cutPieces(QStringView text, QStringView sep, Take take)
{
    if (sep.isEmpty()) {
        take(text);
        return;
    }
    qsizetype start = 0;
    for (qsizetype at = text.indexOf(sep, start); at >= 0; at = text.indexOf(sep, start)) {
        // A separator at the start, or right after another, gives at == start and is skipped:
        // "a||b" yields "a" and "b".
        if (at > start && !take(text.sliced(start, at - start)))
            return;
        start = at + sep.size();
    }
    take(text.sliced(start));
}

QStringList splitInto(const QString &text, const QString &sep, int slots)
{
    // Pieces past the limit are dropped, not joined to the last slot.
    QStringList pieces = splitlist(text, sep).mid(0, slots);
    while (pieces.size() < slots)
        pieces << QString();
    return pieces;
}

} // namespace

QStringList splitlist(const QString &text, const QString &sep)
{
    QStringList pieces;
    cutPieces(text, sep, [&pieces](QStringView piece) {
        pieces << piece.toString();
        return true;
    });
    return pieces;
}

std::array<QStringView, 5> split5Views(QStringView text, QStringView sep)
{
    std::array<QStringView, 5> pieces;
    std::size_t count = 0;
    cutPieces(text, sep, [&](QStringView piece) {
        pieces[count++] = piece;
        // Returning false after the fifth piece ends the cutting, which keeps count within the
        // array.
        return count < pieces.size();
    });
    return pieces;
}

QStringList split5(const QString &text, const QString &sep)
{
    return splitInto(text, sep, 5);
}

QStringList split10(const QString &text, const QString &sep)
{
    return splitInto(text, sep, 10);
}

QString replacestr(const QString &text, const QString &oldText, const QString &newText)
{
    if (oldText.isEmpty())
        return text;
    QString result = text;
    return result.replace(oldText, newText, Qt::CaseSensitive);
}

QString trimField(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from].unicode() <= u' ')
        ++from;
    while (to > from && text[to - 1].unicode() <= u' ')
        --to;
    return text.mid(from, to - from);
}
