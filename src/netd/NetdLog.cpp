/*
 * Defines the helper's log category, which lets messages of info level and above through by
 * default, and the escaping that keeps client text on one log line.
 */
#include "netd/NetdLog.h"

Q_LOGGING_CATEGORY(lcNetd, "kelvo.netd", QtInfoMsg)

namespace NetdLog {

QString printable(const QString &text, int most)
{
    QString out;
    const QString cut = text.left(most);
    for (const QChar c : cut) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                 c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (text.size() > most)
        out += QStringLiteral("…");
    return out;
}

} // namespace NetdLog
