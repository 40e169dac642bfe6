#pragma once

#include "netd/NetdAccess.h"
#include "netconfig/LeakProtection.h"
#include "netd/NetdBackends.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>

// One client connection as kelvo-netd serves it: who is asking (from the kernel), and every object
// the connection made — its dial entries (and through them their credentials), its dial handles
// and so their processes, the routes it added. A request names only objects of its own session;
// anything else is unknown to it. The routes, name servers and default routes it changed are in
// the helper's journal, which only the session that holds the network writes.
//
// The operations are the table in NetdSession.cpp: one short handler per request, each with what
// it needs (the hold, or nothing) beside it. A new operation is a handler and one row there.
class NetdSession
{
public:
    NetdSession(NetdBackends &backends, int id, const PeerCredentials &peer);
    // Hangs up the session's dials and deletes its entries.
    ~NetdSession();

    // What an operation needs before its handler runs.
    enum class Needs {
        Nothing, // reads of the machine, or of the session's own objects
        Hold,    // changes the network: the session must hold it (or take the hold)
    };
    using Handler = QJsonValue (NetdSession::*)(const QJsonObject &args, QString *refusal);
    struct Operation {
        Needs needs = Needs::Hold;
        Handler handler = nullptr;
    };
    // The operation of that name, null when there is none.
    static const Operation *operation(const QString &name);

    // Runs one checked operation; *refusal is set when it was refused (then nothing changed).
    QJsonValue run(const Operation &operation, const QJsonObject &args, QString *refusal);

    // Routes of ours one session may have at a time: a connection needs a few host routes (its
    // server, its name servers, a route list of the service) and one default route.
    static constexpr int kMostRoutes = 64;
    // Hosts one session may have the kill switch let through: the service's few hosts, the name
    // servers and the VPN servers of its account's catalogue.
    static constexpr int kMostAllowedHosts = LeakProtection::kMostHosts;

    int id() const { return m_id; }
    const PeerCredentials &peer() const { return m_peer; }
    bool released() const { return m_released; }
    // Entries or dials that are still this session's.
    bool hasObjects() const;
    // Hangs up every dial of the session and deletes its entries (with their credentials).
    void dropObjects();

private:
    // The session's own objects that a request names; each sets *refusal to "unknown" otherwise.
    QString ownEntry(const QJsonObject &args, QString *refusal) const;
    DialHandle ownDial(const QJsonObject &args, QString *refusal) const;
    qint64 ownProcess(const QJsonObject &args, QString *refusal) const;
    // The running main processes of the session's dials.
    QList<qint64> dialProcesses() const;
    // Why a route of ours may not be added for this session; empty when it may.
    QString routeRefusal(const RouteRow &row) const;
    // Whether the row goes through the tunnel of one of the session's connected dials.
    bool throughOwnTunnel(const RouteRow &row) const;
    // Whether the adapter is the tunnel of one of the session's connected dials.
    bool isOwnTunnel(const QString &adapter) const;
    // The interface of the session's connected dial; empty while none is up.
    QString ownTunnel() const;
    // The numeric servers of the session's entries.
    QStringList ownServers() const;
    // SetNameServers and SetTunnelNameServers: journalled first, then written.
    QJsonValue writeNameServers(const QJsonObject &args, bool tunnel, QString *refusal);

    // Handlers, in the order of the table.
    QJsonValue hello(const QJsonObject &args, QString *refusal);
    QJsonValue release(const QJsonObject &args, QString *refusal);
    QJsonValue listRoutes(const QJsonObject &args, QString *refusal);
    QJsonValue listNeighbours(const QJsonObject &args, QString *refusal);
    QJsonValue addRoute(const QJsonObject &args, QString *refusal);
    QJsonValue deleteRoute(const QJsonObject &args, QString *refusal);
    QJsonValue listAdapters(const QJsonObject &args, QString *refusal);
    QJsonValue dnsWriterName(const QJsonObject &args, QString *refusal);
    QJsonValue nameServerBackup(const QJsonObject &args, QString *refusal);
    QJsonValue setNameServers(const QJsonObject &args, QString *refusal);
    QJsonValue setTunnelNameServers(const QJsonObject &args, QString *refusal);
    QJsonValue restoreNameServers(const QJsonObject &args, QString *refusal);
    QJsonValue writeEntry(const QJsonObject &args, QString *refusal);
    QJsonValue setCredentials(const QJsonObject &args, QString *refusal);
    QJsonValue entryExists(const QJsonObject &args, QString *refusal);
    QJsonValue deleteEntry(const QJsonObject &args, QString *refusal);
    QJsonValue dial(const QJsonObject &args, QString *refusal);
    QJsonValue dialStatus(const QJsonObject &args, QString *refusal);
    QJsonValue activeDial(const QJsonObject &args, QString *refusal);
    QJsonValue hangUp(const QJsonObject &args, QString *refusal);
    QJsonValue projection(const QJsonObject &args, QString *refusal);
    QJsonValue counters(const QJsonObject &args, QString *refusal);
    QJsonValue resetCounters(const QJsonObject &args, QString *refusal);
    QJsonValue l2tpCheck(const QJsonObject &args, QString *refusal);
    QJsonValue l2tpPrepare(const QJsonObject &args, QString *refusal);
    QJsonValue l2tpRestart(const QJsonObject &args, QString *refusal);
    QJsonValue listProcesses(const QJsonObject &args, QString *refusal);
    QJsonValue commandLine(const QJsonObject &args, QString *refusal);
    QJsonValue startMark(const QJsonObject &args, QString *refusal);
    QJsonValue terminate(const QJsonObject &args, QString *refusal);
    QJsonValue startService(const QJsonObject &args, QString *refusal);
    QJsonValue stopService(const QJsonObject &args, QString *refusal);
    QJsonValue applyFirewall(const QJsonObject &args, QString *refusal);
    QJsonValue removeFirewall(const QJsonObject &args, QString *refusal);

    NetdBackends &m_backends;
    int m_id = 0;
    PeerCredentials m_peer;
    bool m_released = false; // said goodbye in order (it undid its changes itself)
    QSet<QString> m_entries;
    QSet<DialHandle> m_dials;
    QList<RouteRow> m_routes; // routes of ours this session added and has not deleted
    LeakProtection m_protection; // the table made for this session while it holds the network
};
