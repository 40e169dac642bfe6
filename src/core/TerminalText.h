#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Texts printed on a terminal: service texts made harmless and columns aligned.

// The text with every control character (C0, DEL, C1: a terminal escape among them) replaced by
// U+FFFD, so a line name or a service answer cannot move the cursor or change the terminal.
QString printableText(const QString &text);
// The same for a message of several lines or paragraphs: its line breaks (CR LF, LF or CR alone)
// are kept as "\n"; every other control character is replaced.
QString printableMessage(const QString &text);

// The columns a terminal gives the text: two for East Asian wide and fullwidth characters (CJK
// ideographs, kana, Hangul, fullwidth forms), none for combining marks, one for the rest.
int displayWidth(const QString &text);

// The rows (the first is the header) as lines of columns aligned by display width, two blanks
// between columns, no trailing blanks; every cell made printable. Each line ends with "\n".
QString alignedTable(const QList<QStringList> &rows);
