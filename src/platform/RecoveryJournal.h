#pragma once

#include "platform/RouteTable.h"

#include <QString>

// A dial of ours that runs: its main process (pppd, or our xl2tpd) with the mark of its start, the
// link name and the dial's private directory, so a later start can end a tunnel a crash left.
struct JournalDialEntry {
    qint64 pid = 0;
    QString startMark;
    QString linkName;
    QString directory;
    bool operator==(const JournalDialEntry &) const = default;
};

// What a backend that changes the computer's network records before each change and forgets
// after undoing it, so that a later start can put the computer back. The engine's recovery
// journal is one; a backend is handed it (Dialer::setRecoveryJournal). Each record returns true
// only when it is safely kept.
class RecoveryJournal
{
public:
    virtual ~RecoveryJournal() = default;
    virtual bool recordAddedRoute(const RouteRow &row) = 0;
    virtual bool forgetAddedRoute(const RouteRow &row) = 0;
    virtual bool recordDeletedRoute(const RouteRow &row) = 0;
    virtual bool forgetDeletedRoute(const RouteRow &row) = 0;
    virtual bool recordDial(const JournalDialEntry &dial) = 0;
    virtual bool forgetDial(const QString &linkName) = 0;
};
