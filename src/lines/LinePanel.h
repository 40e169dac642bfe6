#pragma once

#include "lines/BatchSpeedTest.h"
#include "lines/LineCatalogue.h"
#include "lines/LineTableModel.h"
#include "lines/SingleSpeedTest.h"

class MessagePresenter;
class Pinger;

// The main window's line area without widgets: the catalogue (area and line combos, side bar,
// search), the line table and both speed tests, wired together. The desktop program and the
// commands of kelvo-cli use this one set-up.
class LinePanel
{
public:
    LinePanel(Pinger &pinger, MessagePresenter &messages);

    LineTableModel &table() { return m_table; }
    LineCatalogue &catalogue() { return m_catalogue; }
    BatchSpeedTest &batchTest() { return m_batchTest; }
    SingleSpeedTest &singleTest() { return m_singleTest; }

    // Texts follow the language; messages carry the application title.
    void setLanguage(int langmode, const QString &title);
    // Builds the catalogue from a line list and restores the saved area and line indexes (empty:
    // the first area and its first line).
    void load(const LineList &lines, const QString &savedArea, const QString &savedLine);

private:
    LineTableModel m_table;
    LineCatalogue m_catalogue;
    BatchSpeedTest m_batchTest;
    SingleSpeedTest m_singleTest;
};
