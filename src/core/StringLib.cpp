#include "core/StringLib.h"

QStringList splitlist(const QString &text, const QString &sep)
{
    QStringList pieces;
    if (sep.isEmpty())
        return {text};
    qsizetype start = 0;
    for (qsizetype at = text.indexOf(sep, start); at >= 0; at = text.indexOf(sep, start)) {
        if (at > start)
            pieces << text.mid(start, at - start);
        start = at + sep.size();
    }
    pieces << text.mid(start);
    return pieces;
}

namespace {

QStringList splitInto(const QString &text, const QString &sep, int slots)
{
    QStringList pieces = splitlist(text, sep).mid(0, slots);
    while (pieces.size() < slots)
        pieces << QString();
    return pieces;
}

} // namespace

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
