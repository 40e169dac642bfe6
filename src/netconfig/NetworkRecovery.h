#pragma once

#include <QStringList>

class NetworkAdapters;
class NetworkJournal;
class RouteTable;

// Puts back what a journal left by an earlier run records: a leftover tunnel of ours ends, deleted
// default routes return, routes
// with our tag go, each adapter's name servers return to what they were. What cannot be undone
// stays in the journal for the next try.
namespace NetworkRecovery {

struct Result {
    bool found = false;        // a journal was there
    bool ownerRunning = false; // its writer still runs, so nothing was touched
    int routesRestored = 0;
    int routesRemoved = 0;
    int dnsRestored = 0;
    int dialsEnded = 0; // leftover tunnels of ours that were ended
    QStringList failures; // one line each
    bool ok() const { return failures.isEmpty() && !ownerRunning; }
};

// Loads the journal and replays it. Unless force is set, a journal whose writer still runs is
// left alone (another instance owns those changes).
Result replay(NetworkJournal &journal, RouteTable &routes, NetworkAdapters *adapters, bool force = false);

} // namespace NetworkRecovery
