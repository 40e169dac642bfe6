#include "service/LineListReader.h"

#include "service/ServiceProfile.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

QString throughCodePage(const QString &text, const QString &codePage)
{
    QStringEncoder encoder(codePage.toLatin1().constData());
    QStringDecoder decoder(codePage.toLatin1().constData());
    if (!encoder.isValid() || !decoder.isValid())
        return text;
    return decoder.decode(encoder.encode(text));
}

// Blanks and control characters, as the ini reader trims them.
QString trimmedLine(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && line[start].unicode() <= 0x20)
        ++start;
    while (end > start && line[end - 1].unicode() <= 0x20)
        --end;
    return line.mid(start, end - start).toString();
}

} // namespace

LineList readLineList(const QString &answer, const ServiceProfile &profile)
{
    const QString text = throughCodePage(answer, profile.codePage);
    LineList areas;
    bool inArea = false;
    qsizetype pos = 0;
    while (pos <= text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        const QString line = trimmedLine(QStringView(text).mid(pos, end - pos));
        pos = end + 1;
        if (end < text.size() && text[end] == QLatin1Char('\r') && end + 1 < text.size() &&
            text[end + 1] == QLatin1Char('\n'))
            ++pos;
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            areas.append({trimmedLine(QStringView(line).mid(1, line.size() - 2)), {}});
            inArea = true;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inArea || eq < 0)
            continue;
        areas.last().lines.append(LineEntry::fromRecord(trimmedLine(QStringView(line).left(eq)),
                                                        trimmedLine(QStringView(line).mid(eq + 1)), profile));
    }
    return areas;
}
