#pragma once

#include "platform/Dialer.h"

#include <QString>

class LineEntry;

// The line a connect dials, as plain values: the caller reads them from the catalogue and the
// window's protocol choice.
struct ConnectionTarget {
    QString lineName; // as typed or chosen (IPAddrTxt); empty: no line chosen
    // False when the catalogue holds no record for the line: the connect reports it and stops.
    bool lineFound = true;
    QString server; // unscrambled address
    QString kind;   // the line's kind (marknum)
    DialProtocol protocol = DialProtocol::L2tp;
    bool encrypt128 = false; // the 128-bit choice; it applies to PPTP only

    // From the catalogue's entry for the line (null or without a record: lineFound false).
    static ConnectionTarget fromEntry(const QString &lineName, const LineEntry *entry, DialProtocol protocol,
                                      bool encrypt128);
};
