#include "platform/linux/LinuxProcessLiveness.h"

#include <QFile>

QString LinuxProcessLiveness::startMark(qint64 pid) const
{
    if (pid <= 0)
        return {};
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    const QByteArray stat = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // Field 22 of stat, the start time in clock ticks after boot; the name in field 2 may hold
    // blanks and parentheses, so count from the last ')'.
    const int end = stat.lastIndexOf(')');
    if (end < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // A zombie (Z) or a dying process (X) has ended; only its exit status is left to collect.
    if (fields.isEmpty() || fields.first() == "Z" || fields.first() == "X")
        return {};
    return fields.size() > 19 ? QString::fromLatin1(fields.at(19)) : QString();
}
