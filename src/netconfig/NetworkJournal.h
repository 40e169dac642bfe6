#pragma once

#include "platform/RouteTable.h"

#include <QList>
#include <QString>
#include <QStringList>

class ServiceControl;

// A dial of ours that runs: its main process (pppd, or our xl2tpd) with the mark of its start, the
// link name and the dial's private directory, so a later start can end a tunnel a crash left.
struct JournalDialEntry {
    qint64 pid = 0;
    QString startMark;
    QString linkName;
    QString directory;
    bool operator==(const JournalDialEntry &) const = default;
};

// An adapter whose name servers the program has changed, with its fixed list from before.
struct JournalDnsEntry {
    QString adapter;
    QStringList previous;
    bool operator==(const JournalDnsEntry &) const = default;
};

// The recovery journal: every change the program makes to the computer's network is written
// here before it is made and taken out after it is undone, so a start after a crash can put the
// computer back. One JSON file in the machine state directory, replaced atomically on every
// change and removed when nothing is left to undo.
class NetworkJournal
{
public:
    NetworkJournal(const QString &directory, ServiceControl *processes);

    static QString fileName();
    QString path() const;

    // Reads the file into memory (entries already recorded in memory are replaced). False when
    // there is no file or it cannot be read; an unreadable file is set aside as ".bad".
    bool load();
    bool isEmpty() const;

    QList<RouteRow> deletedRoutes() const { return m_deleted; }
    QList<RouteRow> addedRoutes() const { return m_added; }
    QList<JournalDnsEntry> dnsEntries() const { return m_dns; }
    QList<JournalDialEntry> dials() const { return m_dials; }
    ServiceControl *processes() const { return m_processes; }

    // Each records first and returns true only when the journal is safely on disk.
    bool recordDeletedRoute(const RouteRow &row);
    bool recordAddedRoute(const RouteRow &row);
    // Keeps the first previous list per adapter: that is the one to go back to.
    bool recordDns(const QString &adapter, const QStringList &previous);
    bool hasDns(const QString &adapter) const;
    bool recordDial(const JournalDialEntry &dial);

    bool forgetDeletedRoute(const RouteRow &row);
    bool forgetDeletedRoutes();
    bool forgetAddedRoutes(const QString &destination);
    bool forgetDns(const QString &adapter);
    bool forgetDial(const QString &linkName);

    // The process that last wrote the journal still runs (then its changes are still its own).
    bool ownerRuns() const;
    qint64 ownerPid() const { return m_ownerPid; }

private:
    bool save();

    QString m_directory;
    ServiceControl *m_processes;
    QList<RouteRow> m_deleted;
    QList<RouteRow> m_added;
    QList<JournalDnsEntry> m_dns;
    QList<JournalDialEntry> m_dials;
    qint64 m_ownerPid = 0;
    QString m_ownerMark;
};
