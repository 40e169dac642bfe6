#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

#include <functional>

// Texts printed on a terminal: service texts made harmless and columns aligned.

// The text with every control character (C0, DEL, C1: a terminal escape among them) replaced by
// U+FFFD, so a line name or a service answer cannot move the cursor or change the terminal.
QString printableText(const QString &text);
// The same for a message of several lines or paragraphs: its line breaks (CR LF, LF or CR alone)
// are kept as "\n"; every other control character is replaced.
QString printableMessage(const QString &text);

// The columns a terminal gives the text: two for East Asian wide and fullwidth characters (CJK
// ideographs, kana, Hangul, fullwidth forms), none for combining marks, one for the rest.
int displayWidth(QStringView text);

// The rows (the first is the header) as lines of columns aligned by display width, two blanks
// between columns, no trailing blanks; every cell made printable. Each line ends with "\n".
QString alignedTable(const QList<QStringList> &rows);

// The same table for rows that are not held as lists of strings: cellsOf(row, cells) appends the
// cells of a row (row 0 the header) and is asked twice for each row, once to measure the widths
// and once to print. Each line goes to writeLine as it is made, so a table of a hundred thousand
// rows never stands in memory as text.
using TableCells = QVarLengthArray<QStringView, 8>;
void writeAlignedTable(qsizetype rowCount, const std::function<void(qsizetype row, TableCells &cells)> &cellsOf,
                       const std::function<void(QStringView line)> &writeLine);
