/*
 * Copies what a dial needs out of a catalogue entry into plain values.
 */
#include "connection/ConnectionTarget.h"

#include "service/LineList.h"

ConnectionTarget ConnectionTarget::fromEntry(const QString &lineName, const LineEntry *entry, DialProtocol protocol,
                                             bool encrypt128)
{
    ConnectionTarget target;
    target.lineName = lineName;
    target.protocol = protocol;
    target.encrypt128 = encrypt128;
    // The pointer is tested first, so null is accepted; server and kind then stay empty.
    target.lineFound = entry && entry->hasRecord();
    if (target.lineFound) {
        target.server = entry->address();
        target.kind = entry->marknum();
    }
    return target;
}
