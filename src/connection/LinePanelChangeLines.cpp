/*
 * Turns the requests of an IP change into calls on the line panel's table and catalogue, and adds
 * the protocol choice last given to setProtocol() to the target it builds.
 */
#include "connection/LinePanelChangeLines.h"

#include "lines/LinePanel.h"

LinePanelChangeLines::LinePanelChangeLines(LinePanel &lines)
    : m_lines(lines)
{
}

void LinePanelChangeLines::setProtocol(DialProtocol protocol, bool encrypt128)
{
    m_protocol = protocol;
    m_encrypt128 = encrypt128;
}

QList<LineRowPtr> LinePanelChangeLines::rowsInDisplayOrder() const
{
    return m_lines.table().rows();
}

LineRowPtr LinePanelChangeLines::focusedRow() const
{
    return m_lines.table().row(m_lines.table().focusedRow());
}

void LinePanelChangeLines::selectRow(const LineRowPtr &row)
{
    // A row that is no longer in the table gives -1, and focus and line choice then stay as they
    // were.
    const int index = int(m_lines.table().rows().indexOf(row));
    if (index < 0)
        return;
    m_lines.table().setFocusedRow(index);
    // As a click on the row: the line of that name is selected in IPAddrTxt.
    m_lines.catalogue().chooseRow(index);
}

ConnectionTarget LinePanelChangeLines::selectedTarget() const
{
    const LineCatalogue &catalogue = m_lines.catalogue();
    // Kept in a local because fromEntry() takes its address.
    const LineEntry entry = catalogue.currentEntry();
    return ConnectionTarget::fromEntry(catalogue.currentLine(), &entry, m_protocol, m_encrypt128);
}
