#pragma once

#include "platform/Firewall.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

class NetworkJournal;

// The firewall side of a wanted connection: from the connect's start until the user's disconnect
// or the quit, the program's table holds the rules of the user's choices (IPv6 leak protection,
// the kill switch) over the facts of the moment (the tunnel's interface while one is up, the
// hosts that must stay reachable outside it). Each change of a fact replaces the whole table;
// the table is recorded in the journal before it is first made and forgotten once it is gone, so
// a crash is put back by the next start or restore-network.
class LeakProtection
{
public:
    // The journal's kind for the table, and its one entry.
    static inline const QString kJournalKind = QStringLiteral("firewall");
    static QJsonObject journalEntry();
    // Hosts the kill switch lets through at most: the service's few, the name servers and the
    // VPN servers of the account's catalogue.
    static constexpr int kMostHosts = 1024;

    struct Choices {
        bool ipv6block = true;
        bool killswitch = false;
        bool stoplocalcheck = false; // the local network is blocked: no LAN rules
    };

    // journal may be null (nothing is recorded then).
    LeakProtection(Firewall &firewall, NetworkJournal *journal);

    // A connect starts: the choices hold from now on. False when the table could not be made
    // (problem() says why); protection that was asked for is then not in force.
    bool engage(const Choices &choices);
    // Hosts the kill switch lets through outside the tunnel (servers, service hosts, the direct
    // address, the DNS servers the block keeps). Kept until release.
    bool allowHosts(const QStringList &hosts);
    // The tunnel is up on interface, or (empty) no tunnel is up.
    bool setTunnel(const QString &interfaceName);
    // Everything at once (the network helper, whose client tells it the whole state each time): the
    // choices hold, with exactly these hosts and this tunnel.
    bool engageWith(const Choices &choices, const QStringList &hosts, const QString &interfaceName);
    // The user's disconnect, the quit: the table goes.
    bool release();

    bool engaged() const { return m_engaged; }
    // What is in force now.
    bool ipv6Protected() const { return m_engaged && m_inForce && m_policy.blockIpv6; }
    bool killSwitchOn() const { return m_engaged && m_inForce && m_policy.killSwitch; }
    // The kill switch holds and no tunnel is up: nothing but the allowed hosts goes out.
    bool blocking() const { return killSwitchOn() && m_policy.tunnelInterface.isEmpty(); }
    // Why the table is not as asked (empty while it is).
    QString problem() const { return m_problem; }
    const FirewallPolicy &policy() const { return m_policy; }

private:
    bool update();
    // Adds the hosts not known yet; whether there were any.
    bool addHosts(const QStringList &hosts);

    Firewall &m_firewall;
    NetworkJournal *m_journal;
    bool m_engaged = false;
    bool m_inForce = false;  // the table holds m_policy
    bool m_recorded = false; // the journal names the table
    Choices m_choices;
    QStringList m_hosts;
    QString m_tunnel;
    FirewallPolicy m_policy;
    QString m_problem;
};
