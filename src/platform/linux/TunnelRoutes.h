#pragma once

#include "platform/RecoveryJournal.h"
#include "platform/RouteTable.h"

#include <QList>
#include <QString>

// The routes a dial-up tunnel brings, as the remote-default-gateway option of a dial entry asks:
// a host route to the VPN server through whatever reaches it now (so the tunnel's own packets do
// not loop into it), then the tunnel as the default route in place of the computer's own. Every
// change is in the recovery journal before it is made, and so is the running dial, so that a later
// start (or restore-network) can end a tunnel a crash left and put the routes back.
class TunnelRoutes
{
public:
    // journal may be null: nothing is recorded then.
    TunnelRoutes(RouteTable &table, RecoveryJournal *journal);

    void setJournal(RecoveryJournal *journal) { m_journal = journal; }

    bool recordDial(const JournalDialEntry &dial);
    void forgetDial(const QString &linkName);

    // Once the tunnel is up on interfaceIndex. False when a step failed (what was done stays
    // recorded and is undone by tunnelDown).
    bool tunnelUp(const QString &serverAddress, int interfaceIndex);
    // Takes out what tunnelUp added and puts the replaced default routes back.
    void tunnelDown();

    QList<RouteRow> addedRoutes() const { return m_added; }
    QList<RouteRow> replacedRoutes() const { return m_replaced; }

private:
    RouteTable &m_table;
    RecoveryJournal *m_journal;
    QList<RouteRow> m_added;
    QList<RouteRow> m_replaced;
};
