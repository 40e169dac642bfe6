/*
 * Turns the user's choices, the allowed hosts and the tunnel's interface into one firewall policy
 * and keeps the firewall table in step with it. The public calls only change these facts in
 * memory; update() then builds the whole policy anew and makes, replaces or removes the table. The
 * facts stay changed when update() fails, so the next call that reaches it tries again with them.
 */
#include "netconfig/LeakProtection.h"

#include "netconfig/NetconfigLog.h"
#include "netconfig/NetworkJournal.h"
#include "platform/FirewallRules.h"

// Builds an equal object on each call, which is how forget() finds the entry that record() stored.
QJsonObject LeakProtection::journalEntry()
{
    return {{QStringLiteral("table"),
             QStringLiteral("%1 %2").arg(QLatin1String(FirewallRules::family), QLatin1String(FirewallRules::table))}};
}

LeakProtection::LeakProtection(Firewall &firewall, NetworkJournal *journal)
    : m_firewall(firewall)
    , m_journal(journal)
{
}

bool LeakProtection::engage(const Choices &choices)
{
    m_choices = choices;
    m_engaged = true;
    return update();
}

bool LeakProtection::allowHosts(const QStringList &hosts)
{
    return !addHosts(hosts) || update();
}

bool LeakProtection::addHosts(const QStringList &hosts)
{
    bool added = false;
    for (const QString &host : hosts) {
        if (!host.isEmpty() && !m_hosts.contains(host)) {
            m_hosts << host;
            added = true;
        }
    }
    return added;
}

bool LeakProtection::setTunnel(const QString &interfaceName)
{
    m_tunnel = interfaceName;
    return update();
}

bool LeakProtection::engageWith(const Choices &choices, const QStringList &hosts, const QString &interfaceName)
{
    m_choices = choices;
    m_engaged = true;
    // Unlike allowHosts(), which only adds, this drops the earlier hosts. All facts are set before
    // the single update(), so no table with half of them is made.
    m_hosts.clear();
    addHosts(hosts);
    m_tunnel = interfaceName;
    return update();
}

bool LeakProtection::release()
{
    m_engaged = false;
    m_hosts.clear();
    m_tunnel.clear();
    return update();
}

bool LeakProtection::update()
{
    FirewallPolicy wanted;
    if (m_engaged) {
        wanted.blockIpv6 = m_choices.ipv6block;
        wanted.killSwitch = m_choices.killswitch;
        wanted.allowLan = !m_choices.stoplocalcheck;
        wanted.tunnelInterface = m_tunnel;
        // Only the kill switch lets hosts through; without it they change nothing.
        if (wanted.killSwitch)
            wanted.allowedHosts = m_hosts;
    }
    if (!wanted.wantsTable()) {
        // m_recorded alone is reason enough to remove: the journal may still name a table after a
        // failed apply.
        if (!m_recorded && !m_inForce) {
            m_policy = wanted;
            m_problem.clear();
            return true;
        }
        if (!m_firewall.remove()) {
            m_problem = m_firewall.lastError();
            qCDebug(lcNetconfig) << "cannot remove the firewall table:" << m_problem;
            return false;
        }
        m_inForce = false;
        m_policy = wanted;
        m_problem.clear();
        // Forgotten only after the removal worked; the other way round, a crash between the two
        // would leave a table that no journal names.
        if (m_journal && !m_journal->forget(kJournalKind, journalEntry()))
            qCDebug(lcNetconfig) << "the journal still names the firewall table";
        m_recorded = false;
        return true;
    }
    // m_policy is what the table holds, so an equal policy needs no write. With the kill switch
    // off, for example, a new host leaves allowedHosts empty and the firewall is not touched.
    if (m_inForce && wanted == m_policy)
        return true;
    // Recorded before it is made: a crash between the two leaves a removal of nothing.
    if (!m_recorded) {
        if (m_journal && !m_journal->record(kJournalKind, journalEntry())) {
            m_problem = QStringLiteral("the recovery journal cannot be written");
            return false;
        }
        m_recorded = true;
    }
    if (!m_firewall.apply(wanted)) {
        // The table stays as it was: the rules of before, or none (then nothing is left to undo).
        m_problem = m_firewall.lastError();
        qCDebug(lcNetconfig) << "cannot make the firewall table:" << m_problem;
        // While an earlier table is still in force its journal entry must stay, or a crash would
        // leave that table behind.
        if (!m_inForce && m_journal && m_journal->forget(kJournalKind, journalEntry()))
            m_recorded = false;
        return false;
    }
    m_policy = wanted;
    m_inForce = true;
    m_problem.clear();
    return true;
}
