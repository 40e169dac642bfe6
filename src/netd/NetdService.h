#pragma once

#include "netconfig/NetworkJournal.h"
#include "netconfig/NetworkRecovery.h"
#include "netd/NetdAccess.h"
#include "platform/linux/LinuxDialer.h"
#include "platform/linux/LinuxDialerOptions.h"
#include "platform/linux/LinuxL2tpSupport.h"
#include "platform/linux/LinuxNetworkAdapters.h"
#include "platform/linux/LinuxProcessLiveness.h"
#include "platform/linux/LinuxRouteTable.h"
#include "platform/linux/LinuxServiceControl.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

// One client connection as the service sees it.
struct NetdClient {
    int id = 0;
    PeerCredentials peer;
    bool released = false; // said goodbye in order (it undid its changes itself)
};

// What kelvo-netd does for its clients: runs each request against the Linux backends after
// checking every field, keeps the network journal of every change it makes, lets one client at a
// time hold the network, and puts the network back when the holding client goes without release.
class NetdService
{
public:
    struct Options {
        QString stateDir = QStringLiteral("/var/lib/kelvo-netd"); // the journal
        LinuxDialerOptions dialer = LinuxDialerOptions::fromEnvironment();
    };

    explicit NetdService(const Options &options);
    ~NetdService(); // puts back what a client still holds

    // Replays what an earlier run of the helper left in the journal.
    NetworkRecovery::Result startUp();

    // One request's answer, framed. The body's bytes are wiped afterwards (credentials cross in it).
    QByteArray answer(NetdClient &client, QByteArray &body);
    // The client's connection ended: the network it holds is put back (after a release, only what
    // the client could not undo itself is left to do).
    void clientEnded(const NetdClient &client);

    // Ends our dials and puts back everything the journal records; frees the hold.
    NetworkRecovery::Result restoreNetwork();

    int holder() const { return m_holder; }
    QString journalPath() const { return m_journal.path(); }

private:
    QJsonValue run(const QString &op, const QJsonObject &args, NetdClient &client, QString *refusal);
    // Whether the holder still has changes out (then nobody else may take the network).
    bool holding() const;
    QString takeHold(const NetdClient &client);

    QJsonValue addRoute(const RouteRow &row, QString *refusal);
    QJsonValue deleteRoute(const RouteRow &row, QString *refusal);
    QJsonValue setNameServers(const QString &adapter, const QStringList &servers, QString *refusal);
    QJsonValue restoreNameServers(const QString &adapter, QString *refusal);
    QJsonValue terminate(qint64 pid, QString *refusal);

    Options m_options;
    LinuxRouteTable m_routes;
    LinuxNetworkAdapters m_adapters;
    LinuxServiceControl m_processes;
    LinuxProcessLiveness m_liveness;
    NetworkJournal m_journal;
    LinuxDialer m_dialer;
    LinuxL2tpSupport m_l2tp;
    int m_holder = 0; // client id, 0: nobody
    QString m_holderName;
    qint64 m_holderPid = 0;
    QSet<QString> m_entries; // entries written for the holder
};
