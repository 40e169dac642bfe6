#pragma once

#include "netconfig/Tmyrouter.h"
#include "platform/RouteTable.h"

#include <QList>
#include <QString>

#include <functional>

class NetworkJournal;

// The routes around the tunnel: the direct route to the discovery's direct address, the block of
// the local network (every default route deleted, host routes kept to the line server and the
// two DNS servers) and the flags that make each happen once and be undone at the right moment.
// Every failure is swallowed here with a debug line; the sequences go on. Nothing is deleted that
// is not ours: the routes it adds carry our protocol tag and are deleted only as added, and the
// block's default routes come back exactly as they were.
class RouteManager
{
public:
    // Interface index given when a gateway's interface is not known.
    static constexpr quint32 kNoInterface = 65540;

    // journal may be null (nothing is recorded then); otherwise no default route is deleted and
    // no route added unless the journal has recorded it first.
    RouteManager(RouteTable &table, NetworkJournal *journal);

    // The three moments the connection engine calls.
    // Before a dial. resolveServer gives the line server's dotted address ("" when it does not
    // resolve); it is called only when the server route is still to be made.
    void prepareBeforeDial(const QString &directip, bool stoplocalcheck, const QString &localdns,
                           const std::function<QString()> &resolveServer);
    // When a connection ends (user, drop, failed dial): the server and DNS host routes go; the
    // direct route and the block stay.
    void connectionEnded();
    // At shutdown: every route undone and the default route put back.
    void shutdown();

    // The single operations.
    QString findlocalgateway();
    quint32 gatewayinterface(const QString &gateway);
    // False when an error kept the route from being made (no gateway, an unreadable table, an
    // unwritten journal); a route the system refuses and an address that is not a single unicast
    // host get no route and count as done. While the block holds, the gateway it recorded is used.
    bool adddirectroute(const QString &directip);
    void deletedirectroute();
    void blocklocal();
    void unblocklocal();
    void addserverroute(const QString &address);
    void deleteserverroute();
    void adddnsroutes(const QString &list);
    void deletednsroutes();

    // The route-list primitives. addroutelist adds host routes tagged as ours (entries whose
    // destination is not a unicast host, and routes the system refuses, are skipped); false when
    // the table cannot be read or the journal not written. deleteroutelist deletes the routes of ours
    // that match an entry's destination, mask and gateway, on the interface they were added on.
    bool addroutelist(const Tmyrouterlist &list, quint32 interfaceIndex);
    void deleteroutelist(const Tmyrouterlist &list);

    // A single unicast host address: dotted, not 0.0.0.0/8, loopback, multicast or above.
    static bool isUnicastHost(const QString &address);

    bool directrouteset() const { return m_directrouteset; }
    bool localblocked() const { return m_localblocked; }
    bool serverrouteset() const { return m_serverrouteset; }
    bool dnsroutesset() const { return m_dnsroutesset; }
    QString routergwdef() const { return m_routergwdef; }
    quint32 ifindexdef() const { return m_ifindexdef; }
    QString localdns1() const { return m_localdns1; }
    QString localdns2() const { return m_localdns2; }

private:
    RouteTable &m_table;
    NetworkJournal *m_journal;

    Tmyrouterlist m_routerlist2;
    Tmyrouterlist m_routerlistip;
    Tmyrouterlist m_routerlistdns;
    QString m_routergwdef;
    quint32 m_ifindexdef = kNoInterface;
    QString m_localdns1;
    QString m_localdns2;
    QList<RouteRow> m_added;   // routes of ours in the table, exactly as added
    QList<RouteRow> m_blocked; // default routes the block deleted, exactly as they were

    bool m_directrouteset = false;
    bool m_localblocked = false;
    bool m_serverrouteset = false;
    bool m_dnsroutesset = false;
};
