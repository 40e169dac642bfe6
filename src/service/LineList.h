#pragma once

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

struct ServiceProfile;

// Texts of line entries, end to end. A catalogue of a hundred thousand lines keeps its texts in a
// few such blocks instead of four small strings a line.
struct LineTextBlock : QSharedData {
    QString text;
};

// Where the reader of a line list puts the texts of its entries: it fills a block and starts the
// next one when the block is full, so no text moves once written.
class LineTextStore
{
public:
    // A block holds blockCharacters unless one entry needs more.
    explicit LineTextStore(qsizetype blockCharacters = 32 * 1024)
        : m_blockCharacters(blockCharacters)
    {
    }

    // Appends the texts; returns the block and where they start.
    QExplicitlySharedDataPointer<LineTextBlock> append(std::initializer_list<QStringView> texts, qsizetype *start);
    // The block being filled gives back its spare room.
    void squeeze();

private:
    qsizetype m_blockCharacters;
    QExplicitlySharedDataPointer<LineTextBlock> m_block;
};

// One line of the account as the line list names it, its record read once: "address,online
// rate,L2TP,kind" with the server address unscrambled.
class LineEntry
{
public:
    LineEntry() = default;
    LineEntry(QStringView name, QStringView address, QStringView onlinerate, bool l2tp, QStringView marknum,
              bool hasRecord, LineTextStore *store = nullptr);

    // Reads "name=record"; missing fields read as empty text. The texts go to store when given.
    static LineEntry fromRecord(QStringView name, QStringView record, const ServiceProfile &profile,
                                LineTextStore *store = nullptr);

    QString name() const { return view(0).toString(); }
    QString address() const { return view(1).toString(); } // the server (dotted IPv4 or host name), unscrambled
    QString onlinerate() const { return view(2).toString(); } // as received ("98%")
    QString marknum() const { return view(3).toString(); }    // the line's kind, as received
    QStringView nameView() const { return view(0); }
    QStringView onlinerateView() const { return view(2); }
    QStringView marknumView() const { return view(3); }
    bool l2tp() const { return m_l2tp; }           // the third field is the integer 1
    bool hasRecord() const { return m_hasRecord; } // false for "name=" with nothing after it: listed, no server

    bool operator==(const LineEntry &other) const;

private:
    QStringView view(int i) const;

    QExplicitlySharedDataPointer<LineTextBlock> m_block;
    std::uint32_t m_start = 0;
    std::uint32_t m_ends[4] = {}; // where each text ends, from m_start
    bool m_l2tp = false;
    bool m_hasRecord = false;
};

Q_DECLARE_TYPEINFO(LineEntry, Q_RELOCATABLE_TYPE);

struct LineArea {
    QString name;
    QList<LineEntry> lines;
    bool operator==(const LineArea &) const = default;
};

// The account's areas and lines in the order of the answer.
using LineList = QList<LineArea>;

// The servers of the list that are dotted IPv4 addresses, each once, in the list's order.
QStringList numericServers(const LineList &lines);
