#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcNetd)

namespace NetdLog {

// Text a client sent (or that quotes it), fit for one line of the log: control characters and
// backslashes escaped ("\n", "\x1b", "\\"), at most `most` characters. A client cannot end a line
// of the log and forge the next one.
QString printable(const QString &text, int most = 200);

} // namespace NetdLog
