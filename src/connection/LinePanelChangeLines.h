#pragma once

#include "connection/IpChangeLines.h"

class LinePanel;

// The IP change's view of the line panel: the table's rows and focus, and the line choice of the
// catalogue. The protocol choice comes from the window (or the command line) that owns it.
class LinePanelChangeLines : public IpChangeLines
{
public:
    explicit LinePanelChangeLines(LinePanel &lines);

    void setProtocol(DialProtocol protocol, bool encrypt128);

    QList<LineRowPtr> rowsInDisplayOrder() const override;
    LineRowPtr focusedRow() const override;
    void selectRow(const LineRowPtr &row) override;
    ConnectionTarget selectedTarget() const override;

private:
    LinePanel &m_lines;
    DialProtocol m_protocol = DialProtocol::L2tp;
    bool m_encrypt128 = false;
};
