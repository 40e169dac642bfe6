/*
 * Packs the texts of many lines into shared blocks and builds line entries from the service's
 * records. An entry keeps a reference to its block and offsets into it, so it stays readable after
 * the store has moved on to another block. fromRecord splits a record, unscrambles the address and
 * lets the constructor copy the texts; numericServers then gathers the distinct IPv4 addresses of
 * a list.
 */
#include "service/LineList.h"

#include "core/Ipv4.h"
#include "core/StringLib.h"
#include "service/Unscramble.h"

#include <QSet>

#include <algorithm>
#include <array>

QExplicitlySharedDataPointer<LineTextBlock> LineTextStore::append(std::initializer_list<QStringView> texts,
                                                                  qsizetype *start)
{
    qsizetype size = 0;
    for (QStringView t : texts)
        size += t.size();
    // A block never grows beyond its capacity. With room for 100 characters and 90 taken, 20 more
    // trim the old block and start a new one. Texts longer than the usual block size get a block
    // reserved to their own length.
    if (!m_block || m_block->text.size() + size > m_block->text.capacity()) {
        squeeze();
        m_block = new LineTextBlock;
        m_block->text.reserve(std::max(m_blockCharacters, size));
    }
    *start = m_block->text.size();
    m_block->text.resize(*start + size);
    QChar *out = m_block->text.data() + *start;
    for (QStringView t : texts)
        out = std::copy(t.begin(), t.end(), out);
    return m_block;
}

// Trimming may move the characters. Entries are unaffected because they hold offsets, but a view
// taken earlier must not be used afterwards.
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
    LineTextStore own(0); // an entry of its own: a block just its size
    m_block = (store ? *store : own).append({name, address, onlinerate, marknum}, &start);
    m_start = std::uint32_t(start);
    // The ends count from the entry's own start: lengths 3, 8, 2 and 1 give 3, 11, 13 and 14, so
    // view(1) begins at 3 and takes 8 characters.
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

// Compares the characters, not the blocks, so entries from different stores can be equal.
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
    // A record "A,80,1,5" gives the scrambled address "A", onlinerate "80", L2TP support and
    // marknum "5".
    const std::array<QStringView, 5> fields = split5Views(record, u",");
    // Only the integer 1 means supported; anything else (also text that is no integer) does not.
    bool ok = false;
    const bool l2tp = fields[2].trimmed().toInt(&ok) == 1 && ok;
    // Needed only until the constructor has copied the address into a block; the entry does not
    // depend on it later.
    UnscrambleBuffer address;
    return LineEntry(name, unscrambleAddress(fields[0], profile, address), fields[1], l2tp, fields[3],
                     !record.isEmpty(), store);
}

QStringList numericServers(const LineList &lines)
{
    QStringList servers;
    QSet<QString> seen;
    for (const LineArea &area : lines) {
        for (const LineEntry &line : area.lines) {
            const QString address = line.address();
            // The set only detects repeats, while the list keeps the order of first appearance:
            // addresses A, B, A give A, B. Host names fail the parse and are left out.
            if (Ipv4::parse(address) && !seen.contains(address)) {
                seen.insert(address);
                servers << address;
            }
        }
    }
    return servers;
}
