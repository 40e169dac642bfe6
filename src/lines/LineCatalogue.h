#pragma once

#include "lines/LineRow.h"
#include "service/LineList.h"

#include <QObject>
#include <QStringList>

#include <optional>

class LineTableModel;
class MessagePresenter;

// One item of the area side bar (one per area, plus one for the current area).
struct SideBarItem {
    QString caption;
    bool highlighted = false;
    bool operator==(const SideBarItem &) const = default;
};

// What the main window knows about the lines of the account: the area combos (`AreaTxt2` and the
// hidden `AreaTxt`), the line combo `IPAddrTxt`, the search text `linenametxt`, the side bar and
// the rows of the line table. The handlers keep the names of the window's events.
class LineCatalogue : public QObject
{
    Q_OBJECT
public:
    LineCatalogue(LineTableModel &table, MessagePresenter &messages, QObject *parent = nullptr);

    void setLangmode(int langmode) { m_langmode = langmode; }
    void setApplicationTitle(const QString &title) { m_title = title; }
    // The batch speed test sets this while it runs; fills are refused meanwhile.
    void setSpeedtesting(bool running) { m_speedtesting = running; }
    bool speedtesting() const { return m_speedtesting; }

    // The line list the catalogue is built from: the one copy of the account's lines.
    void setLineList(const LineList &lines);
    const LineList &lineList() const { return m_data; }

    // Observable state.
    const QStringList &areaItems() const { return m_areaItems; } // AreaTxt2 and AreaTxt
    int areaIndex() const { return m_areaIndex; }                 // AreaTxt2
    int hiddenAreaIndex() const { return m_hiddenAreaIndex; }     // AreaTxt
    const QStringList &lineItems() const { return m_lineItems; }  // IPAddrTxt
    int lineIndex() const { return m_lineIndex; }
    QString linenametxt() const { return m_linenametxt; }
    const QList<SideBarItem> &sideBar() const { return m_sideBar; }
    int currentSideBarItem() const { return m_currentSideBarItem; }         // _zz
    int highlightedSideBarItem() const { return m_highlightedSideBarItem; } // _XZ
    QString linelabel() const { return m_linelabel; }
    // The current line: the texts of AreaTxt2 and IPAddrTxt.
    QString currentArea() const;
    QString currentLine() const;
    // The entry of the selected line of IPAddrTxt; empty when none is selected.
    LineEntry currentEntry() const;

    // Rebuilds the lists from the line list and restores the saved area and line indexes
    // ("AREACombobox2", "IPCombobox2": anything but a valid index selects the first entry).
    void loadareas(const QString &savedArea, const QString &savedLine);
    // The same rebuild for the search: keeps the area index, no line restored.
    void loadareas2(int keepAreaIndex);

    // User actions and events.
    void chooseArea(int index); // the user picks an area in AreaTxt2 (runs showSelectedArea)
    void chooseLine(int index); // the user picks a line in IPAddrTxt
    void setLinenametxt(const QString &text) { m_linenametxt = text; }
    void showSelectedArea();
    void showSearchResults();
    void fillLinesOfHiddenArea();
    void chooseSideBarItem(int item);
    void search();
    // A click or double-click on a table row (-1: no focused row).
    void chooseRow(int row);
    // `linelabel` := the prefix of the language and the text of IPAddrTxt.
    void updateLinelabel();

Q_SIGNALS:
    void changed();

private:
    bool refuseWhileTesting();
    void rebuildAreas(int selectedArea);
    void fillSelectedArea(bool search);
    void fillRows(const QString &area, const QString *filter);
    void fillLineItems(int areaIndex);
    void rebuildSideBar();
    void highlight(int item);
    const LineArea *area(const QString &name) const;

    LineTableModel &m_table;
    MessagePresenter &m_messages;
    int m_langmode = 0;
    QString m_title;
    bool m_speedtesting = false;
    LineList m_data;

    QStringList m_areaItems;
    int m_areaIndex = -1;
    int m_hiddenAreaIndex = -1;
    QStringList m_lineItems;
    QList<LineEntry> m_lineEntries; // the entries behind m_lineItems
    int m_lineIndex = -1;
    QString m_linenametxt;
    QList<SideBarItem> m_sideBar;
    int m_currentSideBarItem = -1;
    int m_highlightedSideBarItem = -1;
    QString m_linelabel;
    // The rows made for the area the table shows, by the entry's place in the area: a search
    // filters these, so each line keeps its speed-test results while the filter changes. A fill
    // without a filter (another area, the side bar) starts from fresh rows.
    QString m_rowsArea;
    QList<LineRowPtr> m_areaRows;
};
