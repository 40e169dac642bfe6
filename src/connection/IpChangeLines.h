#pragma once

#include "connection/ConnectionTarget.h"
#include "lines/LineRow.h"

#include <QList>

// The line table and the line choice as the IP change sees them. The owner of the line panel
// implements it (LinePanelChangeLines over the catalogue and the table).
class IpChangeLines
{
public:
    virtual ~IpChangeLines() = default;
    // The rows of the line table in the order they are shown (after any sort).
    virtual QList<LineRowPtr> rowsInDisplayOrder() const = 0;
    // The table's focused row; null when no row has the focus.
    virtual LineRowPtr focusedRow() const = 0;
    // Makes the row the table's focused row and selects its line in the line choice (IPAddrTxt).
    virtual void selectRow(const LineRowPtr &row) = 0;
    // What a connect dials now: the line selected in the line choice, with the protocol choice.
    virtual ConnectionTarget selectedTarget() const = 0;
};
