#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

// The splitting and replacing rules every parser of service answers uses.

// Cuts text at each whole occurrence of sep (case-sensitive). Empty pieces are dropped, except the
// last one, which is always kept: "a|" gives "a" and "", "" gives one empty piece. An empty
// separator gives the whole text as the only piece.
QStringList splitlist(const QString &text, const QString &sep);

// The first five (ten) pieces of splitlist, padded with empty texts to exactly five (ten).
QStringList split5(const QString &text, const QString &sep);
QStringList split10(const QString &text, const QString &sep);
// The same five pieces as views into text, for readers of many records.
std::array<QStringView, 5> split5Views(QStringView text, QStringView sep);

// The one trim rule of every field the user types: leading and trailing blanks and control
// characters (every code up to U+0020) removed. Other white space (U+00A0, U+3000) is content.
QString trimField(const QString &text);

// Every occurrence of oldText replaced by newText, case-sensitive. An empty oldText changes nothing.
QString replacestr(const QString &text, const QString &oldText, const QString &newText);
