#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>

class Firewall;
class NetworkAdapters;
class NetworkJournal;
class RouteTable;
struct Platform;
struct RouteRow;

// Puts back what a journal left by an earlier run records: a leftover tunnel of ours ends first,
// entries of other pieces' kinds are undone next, then routes of ours that the journal names go, deleted routes return exactly as
// they were, and each adapter's name servers return to what they were. What cannot be undone
// stays in the journal for the next try. Running it twice changes nothing more.
namespace NetworkRecovery {

struct Result {
    bool found = false;        // a journal was there and could be read
    bool ownerRunning = false; // its writer still runs, so nothing was touched
    int routesRestored = 0;
    int routesRemoved = 0;
    int dnsRestored = 0;
    int dialsEnded = 0;     // leftover tunnels of ours that were ended
    int otherUndone = 0;    // entries of other pieces' kinds
    QString journalProblem; // the journal could not be read (a damaged one is set aside)
    QStringList failures;   // one line each
    bool ok() const { return failures.isEmpty() && !ownerRunning && journalProblem.isEmpty(); }
};

// How another piece's kind of entry is undone: true when the change is undone or nothing of it
// is left, otherwise false with one line in *failure.
struct EntryKind {
    QString name;
    std::function<bool(const QJsonObject &entry, QString *failure)> undo;
};

// The program's firewall table: removed whole (the helper replays its own journal with its own
// firewall).
EntryKind firewallTable(Firewall *firewall);

// Loads the journal and replays it. Unless force is set, a journal whose writer still runs is
// left alone (another instance owns those changes). Temporary files that killed writes left in
// the state directory and next to the system's DNS file are removed first in any case.
Result replay(NetworkJournal &journal, RouteTable &routes, NetworkAdapters *adapters, bool force = false,
              const QList<EntryKind> &others = {});

// The replay of a start and of restore-network, with every kind the program records.
Result replay(NetworkJournal &journal, Platform &platform, bool force = false);

} // namespace NetworkRecovery
