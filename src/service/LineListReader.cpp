#include "service/LineListReader.h"

#include "service/ServiceProfile.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLineList, "kelvo.service.linelist", QtWarningMsg)

namespace {

// Blanks and control characters, as the ini reader trims them.
QStringView trimmed(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && line[start].unicode() <= 0x20)
        ++start;
    while (end > start && line[end - 1].unicode() <= 0x20)
        --end;
    return line.sliced(start, end - start);
}

bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

LineListReader::LineListReader(const ServiceProfile &profile)
    : m_profile(profile)
    , m_codePage(profile.codePage.toLatin1())
    , m_decoder(m_codePage.constData(), QStringConverter::Flag::Stateless)
    , m_encoder(m_codePage.constData(), QStringConverter::Flag::Stateless)
    , m_known(std::make_unique<std::bitset<0x10000>>())
    , m_stable(std::make_unique<std::bitset<0x10000>>())
{
    if (!m_decoder.isValid() || !m_encoder.isValid()) {
        qCDebug(lcLineList) << "unknown code page" << m_codePage << "- reading UTF-8";
        m_decoder = QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        m_encoder = QStringEncoder();
        return;
    }
    QString ascii(128, Qt::Uninitialized);
    for (int c = 0; c < 128; ++c)
        ascii[c] = QChar(c);
    const QByteArray bytes = m_encoder.encode(ascii);
    m_cutBytes = bytes == ascii.toLatin1() && QString(m_decoder.decode(bytes)) == ascii;
}

LineListReader::~LineListReader() = default;

void LineListReader::read(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    m_received = true;
    if (!m_cutBytes) {
        m_pending.append(bytes);
        return;
    }
    // Complete lines are decoded together with the break that ends the last of them, so a
    // character cut short by a break reads as it does in the whole text; what follows the last
    // break waits for the next piece.
    qsizetype lastBreak = bytes.size() - 1;
    while (lastBreak >= 0 && !isBreak(bytes[lastBreak]))
        --lastBreak;
    if (lastBreak < 0) {
        m_pending.append(bytes);
        return;
    }
    qsizetype start = 0;
    if (!m_pending.isEmpty()) {
        // The line begun in the last piece, with its end from this one.
        qsizetype firstBreak = 0;
        while (!isBreak(bytes[firstBreak]))
            ++firstBreak;
        m_pending.append(bytes.first(firstBreak + 1));
        readLines(m_pending);
        m_pending.clear();
        start = firstBreak + 1;
    }
    readLines(bytes.sliced(start, lastBreak + 1 - start));
    m_pending.append(bytes.sliced(lastBreak + 1));
}

LineList LineListReader::finish()
{
    if (!m_cutBytes) {
        const QString text = QStringDecoder(m_codePage.constData()).decode(m_pending);
        readText(text);
    } else if (!m_pending.isEmpty()) {
        readLines(m_pending);
    }
    m_pending.clear();
    m_texts.squeeze();
    m_area = nullptr;
    m_received = false;
    return std::exchange(m_areas, {});
}

void LineListReader::readLines(QByteArrayView bytes)
{
    m_text.resize(m_decoder.requiredSpace(bytes.size()));
    const QChar *end = m_decoder.appendToBuffer(m_text.data(), bytes);
    readText(QStringView(m_text.constData(), end - m_text.constData()));
}

void LineListReader::readText(QStringView text)
{
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && text[i] != u'\r' && text[i] != u'\n')
            continue;
        const QStringView line = text.sliced(start, i - start);
        start = i + 1;
        if (comesBack(line))
            readLine(line);
        else // the service sent bytes the code page cannot read: the line as the round trip gives it
            readLine(QString(m_decoder.decode(m_encoder.encode(line))));
    }
}

// An answer decoded from the code page holds characters that the round trip changes only where
// the service sent bytes the code page cannot read (U+FFFD), or where a character reads one way
// only: one look at each character, with the verdict for each kept, spares the round trip.
bool LineListReader::comesBack(QStringView text)
{
    if (!m_encoder.isValid())
        return true; // no code page to make the trip through
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            continue;
        if (c.isSurrogate() || u == 0xFFFD)
            return false;
        if (!m_known->test(u)) {
            m_known->set(u);
            const QString one(c);
            if (QString(m_decoder.decode(m_encoder.encode(one))) == one)
                m_stable->set(u);
        }
        if (!m_stable->test(u))
            return false;
    }
    return true;
}

void LineListReader::readLine(QStringView text)
{
    const QStringView line = trimmed(text);
    if (line.isEmpty() || line.startsWith(u';'))
        return;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
        m_areas.append({trimmed(line.sliced(1, line.size() - 2)).toString(), {}});
        m_area = &m_areas.last();
        return;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (!m_area || eq < 0)
        return;
    m_area->lines.append(
        LineEntry::fromRecord(trimmed(line.first(eq)), trimmed(line.sliced(eq + 1)), m_profile, &m_texts));
}

LineList readLineList(const QString &answer, const ServiceProfile &profile)
{
    LineListReader reader(profile);
    const QByteArray codePage = profile.codePage.toLatin1();
    QStringEncoder encoder(codePage.constData());
    reader.read(encoder.isValid() ? encoder.encode(answer) : answer.toUtf8());
    return reader.finish();
}
