#include "service/LineList.h"

#include "service/Unscramble.h"

#include <algorithm>
#include <array>

namespace {

// A block holds this many characters unless one entry needs more.
constexpr qsizetype blockCharacters = 32 * 1024;

// The first five pieces of a record as the service's field splitter cuts it at ",": empty pieces
// between two commas are dropped, the piece after the last comma is kept even when empty, and
// missing pieces read as empty text.
std::array<QStringView, 5> recordFields(QStringView record)
{
    std::array<QStringView, 5> fields;
    std::size_t count = 0;
    qsizetype start = 0;
    for (qsizetype at = record.indexOf(u','); at >= 0 && count < fields.size(); at = record.indexOf(u',', start)) {
        if (at > start)
            fields[count++] = record.sliced(start, at - start);
        start = at + 1;
    }
    if (count < fields.size())
        fields[count] = record.sliced(start);
    return fields;
}

} // namespace

QExplicitlySharedDataPointer<LineTextBlock> LineTextStore::append(std::initializer_list<QStringView> texts,
                                                                  qsizetype *start)
{
    qsizetype size = 0;
    for (QStringView t : texts)
        size += t.size();
    if (!m_block || m_block->text.size() + size > m_block->text.capacity()) {
        squeeze();
        m_block = new LineTextBlock;
        m_block->text.reserve(std::max(blockCharacters, size));
    }
    *start = m_block->text.size();
    m_block->text.resize(*start + size);
    QChar *out = m_block->text.data() + *start;
    for (QStringView t : texts)
        out = std::copy(t.begin(), t.end(), out);
    return m_block;
}

void LineTextStore::squeeze()
{
    if (m_block)
        m_block->text.squeeze();
}

LineEntry::LineEntry(QStringView name, QStringView address, QStringView onlinerate, bool l2tp, QStringView marknum,
                     bool hasRecord, LineTextStore *store)
    : m_l2tp(l2tp)
    , m_hasRecord(hasRecord)
{
    qsizetype start = 0;
    if (store) {
        m_block = store->append({name, address, onlinerate, marknum}, &start);
    } else {
        m_block = new LineTextBlock;
        m_block->text.reserve(name.size() + address.size() + onlinerate.size() + marknum.size());
        for (QStringView t : {name, address, onlinerate, marknum})
            m_block->text.append(t);
    }
    m_start = std::uint32_t(start);
    m_ends[0] = std::uint32_t(name.size());
    m_ends[1] = m_ends[0] + std::uint32_t(address.size());
    m_ends[2] = m_ends[1] + std::uint32_t(onlinerate.size());
    m_ends[3] = m_ends[2] + std::uint32_t(marknum.size());
}

QStringView LineEntry::view(int i) const
{
    if (!m_block)
        return {};
    const std::uint32_t from = i == 0 ? 0 : m_ends[i - 1];
    return QStringView(m_block->text).sliced(m_start + from, m_ends[i] - from);
}

bool LineEntry::operator==(const LineEntry &other) const
{
    for (int i = 0; i < 4; ++i)
        if (view(i) != other.view(i))
            return false;
    return m_l2tp == other.m_l2tp && m_hasRecord == other.m_hasRecord;
}

LineEntry LineEntry::fromRecord(QStringView name, QStringView record, const ServiceProfile &profile,
                                LineTextStore *store)
{
    const std::array<QStringView, 5> fields = recordFields(record);
    // Only the integer 1 means supported; anything else (also text that is no integer) does not.
    bool ok = false;
    const bool l2tp = fields[2].trimmed().toInt(&ok) == 1 && ok;
    UnscrambleBuffer address;
    return LineEntry(name, unscrambleAddress(fields[0], profile, address), fields[1], l2tp, fields[3],
                     !record.isEmpty(), store);
}
