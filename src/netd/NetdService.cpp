#include "netd/NetdService.h"

#include "core/SecretMemory.h"
#include "netd/NetdLog.h"
#include "platform/helper/HelperProtocol.h"

#include <QJsonDocument>

using namespace HelperProtocol;

NetdService::NetdService(const Options &options)
    : m_options(options)
    , m_backends(options.stateDir, options.dialer)
{
}

NetdService::~NetdService()
{
    if (m_holder)
        restoreNetwork();
    m_sessions.clear();
}

NetworkRecovery::Result NetdService::startUp()
{
    // Whatever the journal holds was left by an earlier run of the helper: the helper is its only
    // writer, so it is replayed even if a process of that number runs.
    const NetworkRecovery::Result result = replay();
    if (result.found)
        qCInfo(lcNetd).noquote() << QStringLiteral("journal replayed: %1 routes put back, %2 of ours removed, "
                                                   "%3 DNS settings put back, %4 tunnels ended, %5 failures")
                                        .arg(result.routesRestored)
                                        .arg(result.routesRemoved)
                                        .arg(result.dnsRestored)
                                        .arg(result.dialsEnded)
                                        .arg(result.failures.size());
    return result;
}

NetworkRecovery::Result NetdService::restoreNetwork()
{
    if (m_holder)
        m_holder->dropObjects();
    for (const DialHandle handle : m_backends.dialer.handles())
        m_backends.dialer.hangUp(handle, 3000);
    const NetworkRecovery::Result result = replay();
    m_holder = nullptr;
    return result;
}

NetworkRecovery::Result NetdService::replay()
{
    NetworkJournal &journal = m_backends.journal;
    const NetworkRecovery::Result result =
        NetworkRecovery::replay(journal, m_backends.routes, &m_backends.adapters, true,
                                {NetworkRecovery::firewallTable(&m_backends.firewall)});
    // What could not be undone is said and taken out of the journal: a row that can never be
    // replayed (a route whose interface is gone, one the kernel refuses) must not hold the
    // network for good, nor be tried again at every client's end.
    for (const QString &f : result.failures)
        qCInfo(lcNetd).noquote() << "restore:" << f;
    for (const QString &kind : journal.kinds()) {
        for (const QJsonObject &entry : journal.entries(kind)) {
            qCInfo(lcNetd).noquote() << "dropped from the journal:" << kind
                                     << QJsonDocument(entry).toJson(QJsonDocument::Compact);
            journal.forget(kind, entry);
        }
    }
    return result;
}

NetdSession &NetdService::session(const NetdClient &client)
{
    auto &slot = m_sessions[client.id];
    if (!slot)
        slot = std::make_unique<NetdSession>(m_backends, client.id, client.peer);
    return *slot;
}

void NetdService::clientEnded(const NetdClient &client)
{
    const auto it = m_sessions.find(client.id);
    if (it == m_sessions.end())
        return;
    std::unique_ptr<NetdSession> ended = std::move(it->second);
    m_sessions.erase(it);
    if (ended.get() != m_holder)
        return; // ~NetdSession deletes what it made
    // Whether the client undid its changes itself (release) or died, nothing of them outlives it:
    // a dial never does, and what an orderly shutdown could not undo gets another try here.
    if (!ended->released())
        qCInfo(lcNetd).noquote() << QStringLiteral("client of %1 (process %2) ended without release; putting the "
                                                   "network back")
                                        .arg(ended->peer().userName())
                                        .arg(ended->peer().pid);
    restoreNetwork();
}

bool NetdService::holding() const
{
    return m_holder &&
           (m_holder->hasObjects() || !m_backends.journal.isEmpty() || !m_backends.dialer.processIds().isEmpty());
}

QString NetdService::takeHold(NetdSession &session)
{
    if (m_holder == &session)
        return {};
    if (holding()) {
        // The holder's user, so the person knows whom to ask; its process only to that same user.
        const PeerCredentials &holder = m_holder->peer();
        if (holder.uid == session.peer().uid)
            return QStringLiteral("the network is held by another Kelvo client (%1, process %2)")
                .arg(holder.userName())
                .arg(holder.pid);
        return QStringLiteral("the network is held by another Kelvo client (%1)").arg(holder.userName());
    }
    if (m_options.access) {
        if (const QString refused = m_options.access->refusal(session.peer()); !refused.isEmpty())
            return refused;
    }
    if (m_holder)
        m_holder->dropObjects();
    m_holder = &session;
    return {};
}

QByteArray NetdService::answer(const NetdClient &client, QByteArray &body)
{
    QString why;
    const std::optional<Request> request = parseRequest(body, &why);
    SecretMemory::wipe(body);
    if (!request)
        return failure(why);
    const QString &op = request->op;
    const NetdSession::Operation *operation = NetdSession::operation(op);
    if (!operation) {
        qCInfo(lcNetd).noquote() << "unknown request" << NetdLog::printable(op, 40) << "from" << client.peer.userName();
        return failure(QStringLiteral("unknown request \"%1\"").arg(op.left(40)));
    }
    NetdSession &asking = session(client);
    if (operation->needs == NetdSession::Needs::Hold) {
        const QString held = takeHold(asking);
        if (!held.isEmpty())
            return failure(held);
    }
    QString refusal;
    const QJsonValue result = asking.run(*operation, request->args, &refusal);
    if (!refusal.isEmpty()) {
        qCInfo(lcNetd).noquote() << "refused" << NetdLog::printable(op) << "for" << client.peer.userName() << ":"
                                 << NetdLog::printable(refusal);
        return failure(refusal);
    }
    return success(result);
}
