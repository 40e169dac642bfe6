#pragma once

#include "service/LineList.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <bitset>
#include <memory>

// Reads a line list answer: lines cut at CR LF, LF or CR and trimmed; empty lines and lines
// beginning with ";" ignored; "[name]" opens an area; inside an area "name=record" is a line (the
// text before the first "=", trimmed, and the rest, trimmed). Lines before the first area and
// lines without "=" are ignored. Areas and lines keep their order. The text is read as it comes
// back from a round trip through the profile's code page, so characters it cannot hold are
// replaced as the service's own clients see them. Each record is read once into its typed entry.
//
// The answer is read as it arrives, piece by piece, in the profile's code page: each line is
// decoded once and read at once, so neither the whole answer nor its text is ever held, and the
// user-interface thread reads a large answer in small slices between the pieces of the transfer.
class LineListReader
{
public:
    explicit LineListReader(const ServiceProfile &profile);
    ~LineListReader();

    // The next bytes of the answer.
    void read(QByteArrayView bytes);
    // The areas read, once the answer is complete.
    LineList finish();
    // Whether any byte came at all.
    bool receivedNothing() const { return !m_received; }

private:
    // Complete lines: decoded at once, then read as text.
    void readLines(QByteArrayView bytes);
    // Decoded lines, each after the round trip where it changes them.
    void readText(QStringView text);
    void readLine(QStringView text);
    bool comesBack(QStringView text);

    const ServiceProfile &m_profile;
    const QByteArray m_codePage;
    // The code page's characters below 128 are the same single bytes (then lines are cut on the
    // bytes); anything else is read whole at the end.
    bool m_cutBytes = true;
    QStringDecoder m_decoder;
    QStringEncoder m_encoder;
    QByteArray m_pending; // the bytes of a line not yet complete (or the whole answer)
    bool m_received = false;
    QVarLengthArray<QChar, 1024> m_text; // the decoded lines of one piece
    // The characters known to survive the round trip, and those looked at.
    std::unique_ptr<std::bitset<0x10000>> m_known;
    std::unique_ptr<std::bitset<0x10000>> m_stable;

    LineList m_areas;
    LineArea *m_area = nullptr;
    LineTextStore m_texts;
};

// The whole answer at once, as text.
LineList readLineList(const QString &answer, const ServiceProfile &profile);
