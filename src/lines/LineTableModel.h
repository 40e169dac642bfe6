#pragma once

#include "lines/LineRow.h"

#include <QAbstractTableModel>
#include <QList>

#include <optional>

// The line table `vt1`: one row per shown line, four columns (name, delay, online rate, L2TP).
// Colours are plain 0xRRGGBB values so the engine needs no GUI module; the window maps them.
class LineTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role {
        BackgroundRgbRole = Qt::UserRole + 1, // uint 0xRRGGBB, or no value for the plain look
        EmphasisRole,                         // bool: bold blue text of the focused row
        RowNameRole,
    };
    enum Column { NameColumn = 0, DelayColumn = 1, OnlineRateColumn = 2, L2tpColumn = 3, ColumnCount = 4 };

    explicit LineTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Header captions follow the applied language (0: the design captions, which are Chinese).
    void setLangmode(int langmode);

    void clear();
    void append(const LineRowPtr &row);
    void append(const QList<LineRowPtr> &rows);
    LineRowPtr row(int index) const;
    const QList<LineRowPtr> &rows() const { return m_rows; }

    // The focused row gets the highlight; the window reports it as the current index moves.
    void setFocusedRow(int index);
    int focusedRow() const { return m_focused; }

    // Sort state of the header: starts on the delay column, ascending. Every change is told
    // (sortStateChanged), so the header's arrow follows a sort the code asks for too.
    int sortColumn() const { return m_sortColumn; }
    bool ascending() const { return m_ascending; }
    void setSortState(int column, bool ascending);
    // Sorts by the sort column in the sort direction (rows with equal keys keep their order).
    void sortRows();
    // A click on a header: that column becomes the sort column, the direction flips, then sort.
    void headerClick(int column);
    // Tells the view that row fields changed off the main thread (the speed test's repaint).
    void refreshAll();

    // Background of a row by its delay: nothing for "NA" (not measured); a failed ping's text
    // counts as 0 ms.
    static std::optional<quint32> delayBackground(const QString &delay);
    // Whether the delay is a ping's answer: a number of milliseconds.
    static bool answered(const QString &delay);
    static constexpr quint32 focusedBackground = 0x64C8FF; // RGB(100,200,255)
    // Sort key of the delay column: the integer, or 37000000 for anything else.
    static qint64 delaySortKey(const QString &delay);

Q_SIGNALS:
    void sortStateChanged();

private:
    QString cellText(const LineRow &row, int column) const;

    QList<LineRowPtr> m_rows;
    int m_langmode = 0;
    int m_focused = -1;
    int m_sortColumn = DelayColumn;
    bool m_ascending = true;
};
