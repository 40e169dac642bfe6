#include "connection/ConnectionTarget.h"

#include "core/Helpers.h"
#include "core/StringLib.h"

ConnectionTarget ConnectionTarget::fromRecord(const QString &lineName, const QString &record, DialProtocol protocol,
                                              bool encrypt128, const ServiceProfile &profile)
{
    ConnectionTarget target;
    target.lineName = lineName;
    target.protocol = protocol;
    target.encrypt128 = encrypt128;
    if (record.isEmpty()) {
        target.lineFound = false;
        return target;
    }
    const QStringList fields = split5(record, QStringLiteral(","));
    target.server = unscrambleAddress(fields[0], profile);
    target.kind = fields[3];
    return target;
}
