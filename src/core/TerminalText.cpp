/*
 * Prepares text for a terminal: control characters become U+FFFD, and table columns are padded by
 * the columns their characters take, not by string length. displayWidth() walks the UTF-16 units,
 * joins surrogate pairs and adds up charWidth(), which searches a sorted range table.
 * writeAlignedTable() asks for the rows in two passes, first to measure and then to print, and
 * alignedTable() collects its lines into one string. Both passes must get the same cells, because
 * the second relies on the widths stored by the first.
 */
#include "core/TerminalText.h"

#include <algorithm>
#include <vector>

namespace {

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// East Asian Wide (W) and Fullwidth (F) ranges of Unicode's EastAsianWidth table, in order.
bool isWide(char32_t c)
{
    static constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
        {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
        {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
        {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
        {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
        {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
        {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
        {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
        {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
        {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
        {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
        {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
    };
    // Finds the first range that starts beyond c, so only the one before it can hold c. For 0x2615
    // that is {0x2648, 0x2653}, and {0x2614, 0x2615} is then tested. The table must stay sorted
    // and free of overlaps.
    const auto *it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                      [](char32_t v, const auto &r) { return v < r.first; });
    return it != std::begin(ranges) && c <= (it - 1)->second;
}

int charWidth(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    // U+200B, the zero width space, is a format character and not a mark, so it is named on its
    // own.
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing || c == 0x200B)
        return 0;
    return isWide(c) ? 2 : 1;
}

} // namespace

QString printableText(const QString &text)
{
    const auto firstControl =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return isControl(c.unicode()); });
    if (firstControl == text.cend())
        return text; // shared, not copied: most texts have nothing to replace
    QString out = text;
    for (QChar &c : out)
        if (isControl(c.unicode()))
            c = QChar(0xFFFD);
    return out;
}

QString printableMessage(const QString &text)
{
    QString normalised = text;
    // The pairs must go before the lone CR, or each CR LF would turn into two line breaks.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    QStringList lines = normalised.split(u'\n');
    for (QString &line : lines)
        line = printableText(line);
    return lines.join(u'\n');
}

int displayWidth(QStringView text)
{
    int width = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // Below the combining marks every character takes one column.
        if (c.unicode() < 0x300) {
            ++width;
            continue;
        }
        char32_t code = c.unicode();
        // The ++i also consumes the low half, so a pair is measured once: U+20000 adds 2 columns,
        // not a width for each half.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text[++i]);
        else if (c.isSurrogate())
            code = 0xFFFD; // a lone half of a pair
        width += charWidth(code);
    }
    return width;
}

void writeAlignedTable(qsizetype rowCount, const std::function<void(qsizetype row, TableCells &cells)> &cellsOf,
                       const std::function<void(QStringView line)> &writeLine)
{
    // Each cell is measured once. A control character takes one column as does the U+FFFD that
    // replaces it, so the text as it is measures as its printable form will print.
    std::vector<int> cellWidths;
    std::vector<int> widths; // of each column: its widest cell
    TableCells cells;
    for (qsizetype r = 0; r < rowCount; ++r) {
        cells.clear();
        // The cells are views and are read after this call returns, so the text behind them must
        // live on until the row is done.
        cellsOf(r, cells);
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const int width = displayWidth(cells[i]);
            cellWidths.push_back(width);
            // Rows may differ in length; a column gets its entry from the first row that reaches
            // it.
            if (widths.size() <= size_t(i))
                widths.push_back(0);
            widths[size_t(i)] = std::max(widths[size_t(i)], width);
        }
    }
    // One line buffer serves every line.
    QString line;
    // Walks cellWidths in the order the first pass filled it, so it runs on across rows and is not
    // reset.
    std::size_t cell = 0;
    for (qsizetype r = 0; r < rowCount; ++r) {
        cells.clear();
        cellsOf(r, cells);
        line.resize(0);
        for (qsizetype i = 0; i < cells.size(); ++i, ++cell) {
            const qsizetype at = line.size();
            line.append(cells[i]);
            for (QChar *c = line.data() + at, *end = line.data() + line.size(); c != end; ++c)
                if (isControl(c->unicode()))
                    *c = QChar(0xFFFD);
            // The padding is the cell's shortfall in columns plus the gap: two ideographs (4
            // columns) under a widest cell of 7 get 7 - 4 + 2 = 5 blanks.
            if (i + 1 < cells.size())
                line.resize(line.size() + widths[size_t(i)] - cellWidths[cell] + 2, u' ');
        }
        qsizetype end = line.size();
        // The last cell is not padded, but when it is empty the padding of the cell before it
        // would end the line.
        while (end > 0 && line[end - 1] == u' ')
            --end;
        line.truncate(end);
        line += u'\n';
        // The view points into the buffer that the next row overwrites, so a receiver that keeps
        // the line must copy it.
        writeLine(line);
    }
}

QString alignedTable(const QList<QStringList> &rows)
{
    QString out;
    writeAlignedTable(
        rows.size(),
        [&rows](qsizetype row, TableCells &cells) {
            for (const QString &text : rows[row])
                cells.append(text);
        },
        [&out](QStringView line) { out += line; });
    return out;
}
