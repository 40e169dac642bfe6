/*
 * Keeps the account's lines by area and derives from them the area list, the line list, the side
 * bar and the table rows. setLineList stores the data, loadareas or loadareas2 then rebuilds the
 * lists, and choosing an area, choosing a side-bar item or searching fills the table through
 * fillRows. Selections are indexes, with -1 for none, and the changed signal tells listeners to
 * read the state again. While a batch speed test runs, requests that would refill the table are
 * refused.
 */
#include "lines/LineCatalogue.h"

#include "core/MessagePresenter.h"
#include "core/TextChoice.h"
#include "lines/LineTableModel.h"

#include <unordered_map>

namespace {

// A saved index selects its entry only when it is a whole number naming one.
int restoredIndex(const QString &saved, qsizetype count)
{
    bool ok = false;
    const int index = saved.trimmed().toInt(&ok);
    // With a count of 3, "2" gives 2, while "3", "-1" and "x" fall back to 0; with a count of 0
    // the result is -1.
    return ok && index >= 0 && index < count ? index : (count > 0 ? 0 : -1);
}

// Texts that repeat across many rows (online rates, kinds) as one shared string each.
class SharedTexts
{
public:
    QString get(QStringView text)
    {
        // Each hash keeps one text. A different text with the same hash replaces it, so a
        // collision costs some sharing but does not return the wrong text.
        QString &known = m_byHash[qHash(text)];
        if (known != text)
            known = text.toString();
        return known;
    }

private:
    std::unordered_map<size_t, QString> m_byHash;
};

} // namespace

LineCatalogue::LineCatalogue(LineTableModel &table, MessagePresenter &messages, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_messages(messages)
{
}

// Drops the kept rows, because they are matched to entries by position alone. The area and line
// lists still show the old data until loadareas or loadareas2 runs.
void LineCatalogue::setLineList(const LineList &lines)
{
    m_data = lines;
    m_rowsArea.clear();
    m_areaRows.clear();
}

QString LineCatalogue::currentArea() const
{
    // value() gives an empty name for index -1, so no selection needs no check of its own here or
    // in the two getters below.
    return m_areaItems.value(m_areaIndex);
}

QString LineCatalogue::currentLine() const
{
    return m_lineItems.value(m_lineIndex);
}

LineEntry LineCatalogue::currentEntry() const
{
    return m_lineEntries.value(m_lineIndex);
}

// The first area wins when names repeat. The pointer leads into m_data and must not be kept across
// setLineList.
const LineArea *LineCatalogue::area(const QString &name) const
{
    for (const LineArea &a : m_data)
        if (a.name == name)
            return &a;
    return nullptr;
}

// Keeps m_lineItems and m_lineEntries in step, so one index serves both. Entries without a record
// are listed here but skipped by fillRows, so a table row number is not a line index.
void LineCatalogue::fillLineItems(int areaIndex)
{
    m_lineItems.clear();
    m_lineEntries.clear();
    if (areaIndex >= 0 && areaIndex < m_data.size()) {
        m_lineEntries = m_data.at(areaIndex).lines;
        m_lineItems.reserve(m_lineEntries.size());
        // as_const keeps the loop from detaching m_lineEntries: fillRows compares buffers to tell
        // whether this is still the area's own list.
        for (const LineEntry &e : std::as_const(m_lineEntries))
            m_lineItems << e.name();
    }
    m_lineIndex = m_lineItems.isEmpty() ? -1 : 0;
}

void LineCatalogue::rebuildSideBar()
{
    m_sideBar.clear();
    for (const QString &name : std::as_const(m_areaItems))
        m_sideBar.append({name, false});
    m_currentSideBarItem = m_highlightedSideBarItem = m_sideBar.isEmpty() ? -1 : 0;
    if (m_highlightedSideBarItem >= 0)
        m_sideBar[m_highlightedSideBarItem].highlighted = true;
}

void LineCatalogue::highlight(int item)
{
    if (m_highlightedSideBarItem >= 0 && m_highlightedSideBarItem < m_sideBar.size())
        m_sideBar[m_highlightedSideBarItem].highlighted = false;
    m_highlightedSideBarItem = item;
    if (item >= 0 && item < m_sideBar.size())
        m_sideBar[item].highlighted = true;
}

// With areas A, B, C and selectedArea 1, the side bar becomes A, B, C, B and its item 3 is current
// and highlighted. An index out of range leaves just A, B, C with the first highlighted, no
// current area and no lines.
void LineCatalogue::rebuildAreas(int selectedArea)
{
    m_areaItems.clear();
    for (const LineArea &a : std::as_const(m_data))
        m_areaItems << a.name;
    rebuildSideBar();
    // chooseArea later moves m_areaIndex alone, so the hidden index still names the area of this
    // rebuild for fillLinesOfHiddenArea.
    m_hiddenAreaIndex = m_areaIndex = selectedArea >= 0 && selectedArea < m_areaItems.size() ? selectedArea : -1;
    fillLineItems(m_areaIndex);
    // The last side-bar item stands for the current area.
    if (m_areaIndex >= 0) {
        m_sideBar.append({m_areaItems[m_areaIndex], false});
        m_currentSideBarItem = int(m_sideBar.size()) - 1;
        highlight(m_currentSideBarItem);
    }
}

void LineCatalogue::loadareas(const QString &savedArea, const QString &savedLine)
{
    rebuildAreas(restoredIndex(savedArea, m_data.size()));
    // Only now does m_lineItems belong to the restored area, so the saved line can be checked
    // against its count.
    m_lineIndex = restoredIndex(savedLine, m_lineItems.size());
    Q_EMIT changed();
}

void LineCatalogue::loadareas2(int keepAreaIndex)
{
    rebuildAreas(keepAreaIndex);
    m_lineIndex = -1;
    Q_EMIT changed();
}

bool LineCatalogue::refuseWhileTesting()
{
    if (!m_speedtesting)
        return false;
    m_messages.show({Message::Kind::Information, m_title,
                     textFor(m_langmode, QStringLiteral("please close bat speed"), QStringLiteral("请先关闭测速"))});
    return true;
}

// A null filter starts the area with new rows. A search passes a filter, even an empty one, and
// takes back the rows already made for the same area, so a delay measured on them survives.
void LineCatalogue::fillRows(const QString &areaName, const QString *filter)
{
    m_table.clear();
    const LineArea *a = area(areaName);
    if (!a) {
        m_rowsArea.clear();
        m_areaRows.clear();
        return;
    }
    if (!filter || areaName != m_rowsArea || m_areaRows.size() != a->lines.size()) {
        m_rowsArea = areaName;
        // One empty slot per entry; a row is made when its entry is first shown, so entries a
        // search leaves out cost nothing.
        m_areaRows = QList<LineRowPtr>(a->lines.size());
    }
    SharedTexts shared;
    const QString supported = textFor(m_langmode, QStringLiteral("yes"), QStringLiteral("支持"));
    const QString unsupported = textFor(m_langmode, QStringLiteral("-"), QStringLiteral("不支持"));
    // The rows go in at once: the view lays out its rows once, not once a row.
    QList<LineRowPtr> rows;
    rows.reserve(a->lines.size());
    // The names of IPAddrTxt, when it lists these very entries, serve the rows too.
    const bool itemsOfArea = m_lineEntries.constData() == a->lines.constData();
    for (qsizetype i = 0; i < a->lines.size(); ++i) {
        const LineEntry &e = a->lines[i];
        if (!e.hasRecord())
            continue;
        if (filter && !filter->isEmpty() && !e.nameView().contains(*filter, Qt::CaseSensitive))
            continue;
        LineRowPtr &row = m_areaRows[i];
        if (!row) {
            row = std::make_shared<LineRow>();
            row->ip = e.address();
            row->name = itemsOfArea ? m_lineItems[i] : e.name();
            row->onlinerate = shared.get(e.onlinerateView());
            row->l2tpstatus = e.l2tp() ? supported : unsupported;
            row->marknum = shared.get(e.marknumView());
        }
        rows.append(row);
    }
    m_table.append(rows);
}

void LineCatalogue::chooseArea(int index)
{
    // Refused during a batch test: the area box goes back to the area the table shows (changed
    // tells the windows to show it again).
    if (refuseWhileTesting()) {
        Q_EMIT changed();
        return;
    }
    m_areaIndex = index >= 0 && index < m_areaItems.size() ? index : -1;
    showSelectedArea();
}

void LineCatalogue::chooseLine(int index)
{
    m_lineIndex = index >= 0 && index < m_lineItems.size() ? index : -1;
    Q_EMIT changed();
}

void LineCatalogue::showSelectedArea()
{
    fillSelectedArea(false);
}

void LineCatalogue::showSearchResults()
{
    fillSelectedArea(true);
}

void LineCatalogue::fillSelectedArea(bool search)
{
    if (refuseWhileTesting()) {
        Q_EMIT changed();
        return;
    }
    // The selection now comes from the area box, so no side-bar item stays marked.
    highlight(-1);
    fillLineItems(m_areaIndex);
    fillRows(currentArea(), search ? &m_linenametxt : nullptr);
    // A plain fill drops the search text, except when the area has no lines.
    if (!search && !m_lineItems.isEmpty())
        m_linenametxt.clear();
    Q_EMIT changed();
}

void LineCatalogue::fillLinesOfHiddenArea()
{
    fillLineItems(m_hiddenAreaIndex);
    Q_EMIT changed();
}

void LineCatalogue::chooseSideBarItem(int item)
{
    if (item < 0 || item >= m_sideBar.size())
        return;
    if (refuseWhileTesting())
        return;
    highlight(item);
    // Only the table follows the side bar: m_areaIndex and the line list stay with the area chosen
    // before.
    fillRows(m_sideBar[item].caption, nullptr);
    Q_EMIT changed();
}

void LineCatalogue::search()
{
    // A running batch test keeps its rows: the search is refused before anything is rebuilt.
    if (refuseWhileTesting())
        return;
    loadareas2(m_areaIndex);
    showSearchResults();
    if (LineRowPtr first = m_table.row(0)) {
        // The row is mapped back by name, since filtering shifts positions: with lines a1, b1, b2
        // and the search "b", table row 0 is b1 and the line index becomes 1. Without a hit, the
        // first line set by fillLineItems stays selected.
        m_lineIndex = int(m_lineItems.indexOf(first->name));
        Q_EMIT changed();
    }
}

void LineCatalogue::chooseRow(int row)
{
    const LineRowPtr r = m_table.row(row);
    if (!r) {
        // Without such a row the selection returns to the first line, and the label text stays as
        // it was.
        m_lineIndex = m_lineItems.isEmpty() ? -1 : 0;
        Q_EMIT changed();
        return;
    }
    if (r->name.isEmpty())
        return;
    // The first line of that name is taken when names repeat. The index must be set before
    // updateLinelabel, which reads it through currentLine and also emits changed.
    m_lineIndex = int(m_lineItems.indexOf(r->name));
    updateLinelabel();
}

void LineCatalogue::updateLinelabel()
{
    m_linelabel = composeText(m_langmode, {TextPiece::fixed(QStringLiteral("Line:"), QStringLiteral("当前节点：")),
                                           TextPiece::data(currentLine())});
    Q_EMIT changed();
}
