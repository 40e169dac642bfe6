#include "service/LineList.h"

#include "core/StringLib.h"
#include "service/Unscramble.h"

LineEntry LineEntry::fromRecord(const QString &name, const QString &record, const ServiceProfile &profile)
{
    const QStringList fields = split5(record, QStringLiteral(","));
    LineEntry entry;
    entry.name = name;
    entry.hasRecord = !record.isEmpty();
    entry.address = unscrambleAddress(fields[0], profile);
    entry.onlinerate = fields[1];
    // Only the integer 1 means supported; anything else (also text that is no integer) does not.
    bool ok = false;
    entry.l2tp = fields[2].trimmed().toInt(&ok) == 1 && ok;
    entry.marknum = fields[3];
    return entry;
}
