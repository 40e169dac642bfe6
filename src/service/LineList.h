#pragma once

#include <QList>
#include <QString>

struct ServiceProfile;

// One line of the account as the line list names it, its record read once: "address,online
// rate,L2TP,kind" with the server address unscrambled.
struct LineEntry {
    QString name;
    QString address;    // the server's address (dotted IPv4 or host name), unscrambled
    QString onlinerate; // as received ("98%")
    bool l2tp = false;  // the third field is the integer 1
    QString marknum;    // the line's kind, as received
    bool hasRecord = false; // false for "name=" with nothing after it: the line is listed but has no server

    // Reads "name=record"; missing fields read as empty text.
    static LineEntry fromRecord(const QString &name, const QString &record, const ServiceProfile &profile);
    bool operator==(const LineEntry &) const = default;
};

struct LineArea {
    QString name;
    QList<LineEntry> lines;
    bool operator==(const LineArea &) const = default;
};

// The account's areas and lines in the order of the answer.
using LineList = QList<LineArea>;
