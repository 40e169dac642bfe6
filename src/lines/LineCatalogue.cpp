#include "lines/LineCatalogue.h"

#include "core/Helpers.h"
#include "core/MessagePresenter.h"
#include "core/StringLib.h"
#include "core/TextChoice.h"
#include "lines/LineTableModel.h"

namespace {

// A saved index selects its entry only when it is a whole number naming one.
int restoredIndex(const QString &saved, qsizetype count)
{
    bool ok = false;
    const int index = saved.trimmed().toInt(&ok);
    return ok && index >= 0 && index < count ? index : (count > 0 ? 0 : -1);
}

} // namespace

LineCatalogue::LineCatalogue(const ServiceProfile &profile, LineTableModel &table, MessagePresenter &messages,
                             QObject *parent)
    : QObject(parent)
    , m_profile(profile)
    , m_table(table)
    , m_messages(messages)
{
}

std::optional<QString> LineCatalogue::recordFor(const QString &areaName, const QString &line) const
{
    if (const CatalogueArea *a = area(areaName))
        for (const CatalogueEntry &e : a->entries)
            if (e.name == line)
                return e.record;
    return std::nullopt;
}

QString LineCatalogue::currentArea() const
{
    return m_areaItems.value(m_areaIndex);
}

QString LineCatalogue::currentLine() const
{
    return m_lineItems.value(m_lineIndex);
}

const CatalogueArea *LineCatalogue::area(const QString &name) const
{
    for (const CatalogueArea &a : m_data)
        if (a.name == name)
            return &a;
    return nullptr;
}

void LineCatalogue::fillLineItems(int areaIndex)
{
    m_lineItems.clear();
    if (areaIndex >= 0 && areaIndex < m_data.size())
        for (const CatalogueEntry &e : m_data[areaIndex].entries)
            m_lineItems << e.name;
    m_lineIndex = m_lineItems.isEmpty() ? -1 : 0;
}

void LineCatalogue::rebuildSideBar()
{
    m_sideBar.clear();
    for (const QString &name : std::as_const(m_areaItems))
        m_sideBar.append({name, false});
    m_zz = m_xz = m_sideBar.isEmpty() ? -1 : 0;
    if (m_xz >= 0)
        m_sideBar[m_xz].highlighted = true;
}

void LineCatalogue::highlight(int item)
{
    if (m_xz >= 0 && m_xz < m_sideBar.size())
        m_sideBar[m_xz].highlighted = false;
    m_xz = item;
    if (item >= 0 && item < m_sideBar.size())
        m_sideBar[item].highlighted = true;
}

void LineCatalogue::rebuildAreas(int selectedArea)
{
    m_areaItems.clear();
    for (const CatalogueArea &a : std::as_const(m_data))
        m_areaItems << a.name;
    rebuildSideBar();
    m_hiddenAreaIndex = m_areaIndex = selectedArea >= 0 && selectedArea < m_areaItems.size() ? selectedArea : -1;
    fillLineItems(m_areaIndex);
    // The last side-bar item stands for the current area.
    if (m_areaIndex >= 0) {
        m_sideBar.append({m_areaItems[m_areaIndex], false});
        m_zz = int(m_sideBar.size()) - 1;
        highlight(m_zz);
    }
}

void LineCatalogue::loadareas(const QString &savedArea, const QString &savedLine)
{
    rebuildAreas(restoredIndex(savedArea, m_data.size()));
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

LineRowPtr LineCatalogue::makeRow(const CatalogueEntry &entry) const
{
    const QStringList fields = split5(entry.record, QStringLiteral(","));
    auto row = std::make_shared<LineRow>();
    row->ip = unscrambleAddress(fields[0], m_profile);
    row->name = entry.name;
    row->onlinerate = fields[1];
    // Only the integer 1 means supported; anything else (also text that is no integer) does not.
    bool ok = false;
    const bool supported = fields[2].trimmed().toInt(&ok) == 1 && ok;
    row->l2tpstatus = supported ? textFor(m_langmode, QStringLiteral("yes"), QStringLiteral("支持"))
                                : textFor(m_langmode, QStringLiteral("-"), QStringLiteral("不支持"));
    row->marknum = fields[3];
    return row;
}

void LineCatalogue::fillRows(const QString &areaName, const QString *filter)
{
    m_table.clear();
    const CatalogueArea *a = area(areaName);
    if (!a)
        return;
    for (const CatalogueEntry &e : a->entries) {
        if (e.record.isEmpty())
            continue;
        if (filter && !filter->isEmpty() && !e.name.contains(*filter, Qt::CaseSensitive))
            continue;
        m_table.append(makeRow(e));
    }
}

void LineCatalogue::chooseArea(int index)
{
    m_areaIndex = index >= 0 && index < m_areaItems.size() ? index : -1;
    AreaTxt2Change();
}

void LineCatalogue::chooseLine(int index)
{
    m_lineIndex = index >= 0 && index < m_lineItems.size() ? index : -1;
    Q_EMIT changed();
}

void LineCatalogue::AreaTxt2Change()
{
    fillSelectedArea(false);
}

void LineCatalogue::AreaTxt2Change2()
{
    fillSelectedArea(true);
}

void LineCatalogue::fillSelectedArea(bool search)
{
    if (refuseWhileTesting()) {
        Q_EMIT changed();
        return;
    }
    highlight(-1);
    fillRows(currentArea(), search ? &m_linenametxt : nullptr);
    fillLineItems(m_areaIndex);
    if (!search && !m_lineItems.isEmpty())
        m_linenametxt.clear();
    Q_EMIT changed();
}

void LineCatalogue::AreaTxtChange()
{
    fillLineItems(m_hiddenAreaIndex);
    Q_EMIT changed();
}

void LineCatalogue::sbItemClick(int item)
{
    if (item < 0 || item >= m_sideBar.size())
        return;
    if (refuseWhileTesting())
        return;
    highlight(item);
    fillRows(m_sideBar[item].caption, nullptr);
    Q_EMIT changed();
}

void LineCatalogue::linenamesearchClick()
{
    // A running batch test keeps its rows: the search is refused before anything is rebuilt.
    if (refuseWhileTesting())
        return;
    loadareas2(m_areaIndex);
    AreaTxt2Change2();
    if (LineRowPtr first = m_table.row(0)) {
        m_lineIndex = int(m_lineItems.indexOf(first->name));
        Q_EMIT changed();
    }
}

void LineCatalogue::vt1Click(int row)
{
    const LineRowPtr r = m_table.row(row);
    if (!r) {
        m_lineIndex = m_lineItems.isEmpty() ? -1 : 0;
        Q_EMIT changed();
        return;
    }
    if (r->name.isEmpty())
        return;
    m_lineIndex = int(m_lineItems.indexOf(r->name));
    updateLinelabel();
}

void LineCatalogue::updateLinelabel()
{
    m_linelabel = composeText(m_langmode, {TextPiece::fixed(QStringLiteral("Line:"), QStringLiteral("当前节点：")),
                                           TextPiece::data(currentLine())});
    Q_EMIT changed();
}
