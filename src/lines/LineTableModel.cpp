/*
 * Holds the shown rows as shared pointers and answers the view's requests for text, colour and
 * focus from them. Band colour and sort order both start from the delay text, which may be a
 * number, "NA" or a failure text, and each treats non-numbers in its own way. Setting the sort
 * state only records and announces it; sortRows does the reordering, so a caller that wants both
 * calls both, as headerClick does. Clearing, focusing and sorting keep the focused index either at
 * -1 or inside the row list.
 */
#include "lines/LineTableModel.h"

#include "core/TextChoice.h"

#include <algorithm>

namespace {

// The whole text must be a number: "35" gives 35, while "NA", "35ms" and an empty text give no
// value.
std::optional<qint64> decimal(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

LineTableModel::LineTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int LineTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a row, and rows have no children, which a tree view
    // does ask about.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LineTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString LineTableModel::cellText(const LineRow &row, int column) const
{
    switch (column) {
    case NameColumn:
        return row.name;
    case DelayColumn:
        return row.delay();
    case OnlineRateColumn:
        return row.onlinerate;
    case L2tpColumn:
        return row.l2tpstatus;
    }
    return {};
}

QVariant LineTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const LineRow &row = *m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, index.column());
    case BackgroundRgbRole: {
        // A measured row shows its band even when focused; an unmeasured focused row the highlight.
        if (auto band = delayBackground(row.delay()))
            return *band;
        if (index.row() == m_focused)
            return focusedBackground;
        return {};
    }
    case EmphasisRole:
        return index.row() == m_focused;
    case RowNameRole:
        return row.name;
    }
    return {};
}

QVariant LineTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return textFor(m_langmode, QStringLiteral("Line name"), QStringLiteral("线路名称"));
    case DelayColumn:
        return textFor(m_langmode, QStringLiteral("Delay(ms)"), QStringLiteral("延时(ms)"));
    case OnlineRateColumn:
        return textFor(m_langmode, QStringLiteral("Online rate"), QStringLiteral("在线率"));
    case L2tpColumn:
        return QStringLiteral("L2TP");
    }
    return {};
}

void LineTableModel::setLangmode(int langmode)
{
    m_langmode = langmode;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void LineTableModel::clear()
{
    beginResetModel();
    m_rows.clear();
    // Reset before endResetModel, so handlers of modelReset no longer find an index into the
    // dropped rows.
    m_focused = -1;
    endResetModel();
}

void LineTableModel::append(const LineRowPtr &row)
{
    append(QList<LineRowPtr>{row});
}

void LineTableModel::append(const QList<LineRowPtr> &rows)
{
    // An empty insert would announce a last row before the first, which beginInsertRows does not
    // allow.
    if (rows.isEmpty())
        return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    m_rows.append(rows);
    endInsertRows();
}

LineRowPtr LineTableModel::row(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows[index] : nullptr;
}

void LineTableModel::setFocusedRow(int index)
{
    const int old = m_focused;
    m_focused = index >= 0 && index < m_rows.size() ? index : -1;
    // Both the row that loses the focus and the one that gains it need a repaint; -1 stands for no
    // row and is skipped.
    for (int r : {old, m_focused})
        if (r >= 0)
            Q_EMIT dataChanged(this->index(r, 0), this->index(r, ColumnCount - 1));
}

void LineTableModel::setSortState(int column, bool ascending)
{
    column = std::clamp(column, 0, ColumnCount - 1);
    // An unchanged state sends no signal. The column is clamped first, so 9 counts as 3, the L2TP
    // column.
    if (column == m_sortColumn && ascending == m_ascending)
        return;
    m_sortColumn = column;
    m_ascending = ascending;
    Q_EMIT sortStateChanged();
}

void LineTableModel::sortRows()
{
    // Keys are read once, under the row lock, so pool threads cannot change them mid-sort.
    struct Keyed {
        qint64 number;
        QString text;
        LineRowPtr row;
    };
    QList<Keyed> keyed;
    keyed.reserve(m_rows.size());
    for (const LineRowPtr &r : m_rows) {
        if (m_sortColumn == DelayColumn)
            keyed.append({delaySortKey(r->delay()), {}, r});
        else
            keyed.append({0, cellText(*r, m_sortColumn), r});
    }
    const bool numeric = m_sortColumn == DelayColumn;
    const bool ascending = m_ascending;
    // A strict order: rows with equal keys stay where they were.
    std::stable_sort(keyed.begin(), keyed.end(), [numeric, ascending](const Keyed &a, const Keyed &b) {
        if (numeric)
            return ascending ? a.number < b.number : a.number > b.number;
        const int c = QString::compare(a.text, b.text, Qt::CaseSensitive);
        return ascending ? c < 0 : c > 0;
    });
    const LineRowPtr focused = row(m_focused);
    // A new list: the old one may be shared with the speed test's snapshot, and writing into it
    // would copy it first.
    QList<LineRowPtr> sorted;
    sorted.reserve(keyed.size());
    for (Keyed &k : keyed)
        sorted.append(std::move(k.row));
    Q_EMIT layoutAboutToBeChanged();
    m_rows = std::move(sorted);
    // The position is looked up again by row pointer, since the old index now names another row.
    // This comes before layoutChanged because the view reads focusedRow in its handler.
    m_focused = focused ? int(m_rows.indexOf(focused)) : -1;
    Q_EMIT layoutChanged();
}

void LineTableModel::headerClick(int column)
{
    // The direction flips even when the column is new: from delay ascending, a click on the name
    // column sorts names descending.
    setSortState(column, !m_ascending);
    sortRows();
}

void LineTableModel::refreshAll()
{
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

std::optional<quint32> LineTableModel::delayBackground(const QString &delay)
{
    // Only an unmeasured row stays plain; a failure text (the ping failed) reads as 0 ms.
    if (delay == QLatin1String("NA"))
        return std::nullopt;
    // Each limit belongs to the lower band: 200 still gets the first colour, 201 the second, 300
    // the third and 301 the last.
    const qint64 ms = decimal(delay).value_or(0);
    if (ms <= 200)
        return 0xAAFF9B; // RGB(170,255,155)
    if (ms <= 250)
        return 0xC8FF96; // RGB(200,255,150)
    if (ms <= 300)
        return 0xE1FF8C; // RGB(225,255,140)
    return 0xF0FF8C;     // RGB(240,255,140)
}

bool LineTableModel::answered(const QString &delay)
{
    return decimal(delay).has_value();
}

qint64 LineTableModel::delaySortKey(const QString &delay)
{
    // The large substitute puts rows without a number behind real delays: 120, "NA", 40 sorts to
    // 40, 120, "NA" ascending and to "NA", 120, 40 descending.
    return decimal(delay).value_or(37000000);
}
