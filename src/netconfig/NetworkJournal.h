#pragma once

#include "platform/RecoveryJournal.h"
#include "platform/RouteTable.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class ProcessLiveness;
class ServiceControl;

// An adapter whose name servers the program has changed: its fixed list from before and the
// backend's backup of them (for a rewritten resolv.conf, the whole file as it was), which puts
// them back exactly even after a write of ours was cut off half-way.
struct JournalDnsEntry {
    QString adapter;
    QStringList previous;
    QString backup;
    bool operator==(const JournalDnsEntry &) const = default;
};

// The recovery journal: every change the program makes to the computer's network is written
// here before it is made and taken out after it is undone, so a start after a crash can put the
// computer back. One JSON file in the machine state directory, replaced atomically on every
// change and removed when nothing is left to undo.
//
// Entries come in kinds, each a list of JSON objects under the kind's name: the routes deleted
// for the block, the routes added (tagged as ours), the adapters whose DNS changed, and any kind
// another piece records with record() and undoes through NetworkRecovery. A kind this program
// does not know is kept as it is, never dropped.
class NetworkJournal : public RecoveryJournal
{
public:
    static inline const QString kDeletedRoutes = QStringLiteral("deletedRoutes");
    static inline const QString kAddedRoutes = QStringLiteral("addedRoutes");
    static inline const QString kDns = QStringLiteral("dns");

    // processes: the platform's, which ran the dials; owners: the real system's, which tell
    // whether the run that wrote the journal lives (null: none is taken to live but this one).
    NetworkJournal(const QString &directory, ServiceControl *processes, const ProcessLiveness *owners);

    static QString fileName();
    QString path() const;

    // Reads the file into memory (entries already recorded in memory are replaced). False when
    // there is no file or it cannot be read; then problem() says why, unless the file was just
    // absent. A damaged file is set aside (setAsidePath()) for a person to look at.
    bool load();
    QString problem() const { return m_problem; }
    QString setAsidePath() const { return m_setAside; }
    bool isEmpty() const;

    // Any kind. Each record writes the journal and returns true only when it is safely on disk; an
    // entry equal to one already recorded is not repeated.
    bool record(const QString &kind, const QJsonObject &entry);
    bool forget(const QString &kind, const QJsonObject &entry);
    QList<QJsonObject> entries(const QString &kind) const;
    QStringList kinds() const { return m_kinds.keys(); }
    QList<JournalDialEntry> dials() const;
    ServiceControl *processes() const { return m_processes; }

    // The kinds of the route and DNS code.
    QList<RouteRow> deletedRoutes() const;
    QList<RouteRow> addedRoutes() const;
    QList<JournalDnsEntry> dnsEntries() const;
    bool recordDeletedRoute(const RouteRow &row) override;
    bool recordAddedRoute(const RouteRow &row) override;
    // Keeps the first entry per adapter: that is the one to go back to.
    bool recordDns(const QString &adapter, const QStringList &previous, const QString &backup = {});
    bool hasDns(const QString &adapter) const;
    bool recordDial(const JournalDialEntry &dial) override;
    bool forgetDeletedRoute(const RouteRow &row) override;
    bool forgetAddedRoute(const RouteRow &row) override;
    bool forgetDns(const QString &adapter);
    bool forgetDial(const QString &linkName) override;

    // The process that last wrote the journal still runs (then its changes are still its own).
    bool ownerRuns() const;
    qint64 ownerPid() const { return m_ownerPid; }

    // Removes the temporary files that writes into the state directory left when their process
    // was killed.
    void removeLeftovers() const;

    static QJsonObject routeToJson(const RouteRow &row);
    static RouteRow routeFromJson(const QJsonObject &object);

private:
    bool save();
    bool setAside();
    bool forgetRoute(const QString &kind, const RouteRow &row);

    QString m_directory;
    ServiceControl *m_processes;
    const ProcessLiveness *m_owners;
    QMap<QString, QList<QJsonObject>> m_kinds; // no empty lists
    qint64 m_ownerPid = 0;
    QString m_ownerMark;
    QString m_problem;
    QString m_setAside;
};
