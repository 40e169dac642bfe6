/*
 * Owns the line table, the catalogue and both speed tests as one wired unit, and passes language,
 * title and line list on to them.
 */
#include "lines/LinePanel.h"

LinePanel::LinePanel(Pinger &pinger, MessagePresenter &messages)
    : m_catalogue(m_table, messages)
    , m_batchTest(m_table, &pinger)
    , m_singleTest(m_catalogue, &pinger, messages)
{
    // While the batch test runs, the fills of the catalogue are refused.
    QObject::connect(&m_batchTest, &BatchSpeedTest::speedtestingChanged, &m_catalogue,
                     &LineCatalogue::setSpeedtesting);
}

void LinePanel::setLanguage(int langmode, const QString &title)
{
    m_table.setLangmode(langmode);
    m_catalogue.setLangmode(langmode);
    m_catalogue.setApplicationTitle(title);
    m_batchTest.setLangmode(langmode);
    m_singleTest.setLangmode(langmode);
    m_singleTest.setApplicationTitle(title);
}

void LinePanel::load(const LineList &lines, const QString &savedArea, const QString &savedLine)
{
    // The list must be stored first: loadareas rebuilds areas and lines from it before it restores
    // the saved indexes.
    m_catalogue.setLineList(lines);
    m_catalogue.loadareas(savedArea, savedLine);
}
