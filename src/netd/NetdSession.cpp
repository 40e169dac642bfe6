/*
 * Turns a request's name and JSON arguments into one call on the backends that all sessions share,
 * limited to what this connection made. NetdService::answer looks the name up in the table, takes
 * the hold if the row asks for it, then runs the handler. A non-empty *refusal makes the whole
 * answer a failure, while a dialer error travels inside a successful answer as a code with its
 * text. m_entries and m_dials are the record of ownership: writeEntry and dial fill them,
 * ownEntry, ownDial and ownProcess check against them, and dropObjects empties them.
 */
#include "netd/NetdSession.h"

#include "netd/NetdArguments.h"
#include "netd/NetdChecks.h"
#include "platform/helper/HelperProtocol.h"

#include <QHash>
#include <QJsonArray>

using namespace HelperProtocol;
using namespace NetdArguments;

// Looked up before NetdService::answer creates a session, so an unknown name costs the helper no
// session object.
const NetdSession::Operation *NetdSession::operation(const QString &name)
{
    using S = NetdSession;
    // A Needs::Nothing row runs even while another client holds the network, so its handler must
    // not change the machine. A Needs::Hold row also takes the hold when it is free and access
    // allows: a client's first WriteEntry makes it the holder, and it stays so even if the handler
    // then refuses the entry.
    static const QHash<QString, Operation> table{
        // The connection itself.
        {Op::Hello, {Needs::Nothing, &S::hello}},
        {Op::Release, {Needs::Nothing, &S::release}},
        // The machine's routes and adapters: what any user may read from the kernel anyway.
        {Op::Routes, {Needs::Nothing, &S::listRoutes}},
        {Op::Neighbours, {Needs::Nothing, &S::listNeighbours}},
        {Op::Adapters, {Needs::Nothing, &S::listAdapters}},
        {Op::DnsWriterName, {Needs::Nothing, &S::dnsWriterName}},
        {Op::NameServerBackup, {Needs::Nothing, &S::nameServerBackup}},
        {Op::L2tpCheck, {Needs::Nothing, &S::l2tpCheck}},
        // Routes and name servers: our tagged host and default routes, the block, the put-back.
        {Op::AddRoute, {Needs::Hold, &S::addRoute}},
        {Op::DeleteRoute, {Needs::Hold, &S::deleteRoute}},
        {Op::SetNameServers, {Needs::Hold, &S::setNameServers}},
        // The tunnel's servers take every look-up: only on the tunnel of one of the session's dials.
        {Op::SetTunnelNameServers, {Needs::Hold, &S::setTunnelNameServers}},
        {Op::RestoreNameServers, {Needs::Hold, &S::restoreNameServers}},
        // The session's own entries and dials.
        {Op::WriteEntry, {Needs::Hold, &S::writeEntry}},
        {Op::SetCredentials, {Needs::Hold, &S::setCredentials}},
        {Op::DeleteEntry, {Needs::Hold, &S::deleteEntry}},
        {Op::Dial, {Needs::Hold, &S::dial}},
        {Op::HangUp, {Needs::Hold, &S::hangUp}},
        {Op::ResetCounters, {Needs::Hold, &S::resetCounters}},
        {Op::EntryExists, {Needs::Nothing, &S::entryExists}},
        {Op::DialStatus, {Needs::Nothing, &S::dialStatus}},
        {Op::ActiveDial, {Needs::Nothing, &S::activeDial}},
        {Op::Projection, {Needs::Nothing, &S::projection}},
        {Op::Counters, {Needs::Nothing, &S::counters}},
        // L2TP: the kernel's modules and our own xl2tpd.
        {Op::L2tpPrepare, {Needs::Hold, &S::l2tpPrepare}},
        {Op::L2tpRestart, {Needs::Hold, &S::l2tpRestart}},
        {Op::StartService, {Needs::Hold, &S::startService}},
        {Op::StopService, {Needs::Hold, &S::stopService}},
        // The processes of the session's own dials, and no others.
        {Op::Processes, {Needs::Nothing, &S::listProcesses}},
        {Op::CommandLine, {Needs::Nothing, &S::commandLine}},
        {Op::StartMark, {Needs::Nothing, &S::startMark}},
        {Op::Terminate, {Needs::Hold, &S::terminate}},
        // The firewall table, made from the session's own facts (its tunnel, its servers) and the
        // hosts it names.
        {Op::FirewallApply, {Needs::Hold, &S::applyFirewall}},
        {Op::FirewallRemove, {Needs::Hold, &S::removeFirewall}},
    };
    // The table is const once built, so the pointer into it stays valid after this returns and the
    // caller can pass it on to run().
    const auto it = table.constFind(name);
    return it == table.constEnd() ? nullptr : &it.value();
}

// The backends are kept by reference and must outlive the session; NetdService declares them
// before its session map, so they are destroyed after it. The peer is copied and stays fixed for
// the connection's life.
NetdSession::NetdSession(NetdBackends &backends, int id, const PeerCredentials &peer)
    : m_backends(backends)
    , m_id(id)
    , m_peer(peer)
    , m_protection(backends.firewall, &backends.journal)
{
}

NetdSession::~NetdSession()
{
    // For a session that held the network this finds both sets empty, since restoreNetwork has
    // already dropped them. For one that did not, this is where its remaining objects go.
    dropObjects();
}

// Does not look at operation.needs: the caller must have taken the hold already. *refusal must be
// empty on entry, because the handlers read an empty string as "no objection so far". When it
// comes back set, the returned value is ignored.
QJsonValue NetdSession::run(const Operation &operation, const QJsonObject &args, QString *refusal)
{
    return (this->*operation.handler)(args, refusal);
}

// A dial counts only while its process runs, though its handle may still be in m_dials. So a
// holder whose dial has ended and who has no entries left does not keep others out on this
// account; takeHold then calls dropObjects on it before passing the hold on.
bool NetdSession::hasObjects() const
{
    return !m_entries.isEmpty() || !dialProcesses().isEmpty();
}

void NetdSession::dropObjects()
{
    // Dials go before the entries they were started from. Each hang-up may wait up to 3000 ms, so
    // two stubborn dials can hold the caller for about six seconds. The result is not looked at:
    // restoreNetwork goes on to hang up whatever handles the dialer still lists. Routes and the
    // firewall are not undone here but by its journal replay.
    for (const DialHandle handle : std::as_const(m_dials))
        m_backends.dialer.hangUp(handle, 3000);
    m_dials.clear();
    for (const QString &name : std::as_const(m_entries))
        m_backends.dialer.deleteEntry(name);
    m_entries.clear();
}

// --- The session's own objects ---------------------------------------------------------------

QString NetdSession::ownEntry(const QJsonObject &args, QString *refusal) const
{
    // The first objection wins: each later check runs only while *refusal is empty, so a malformed
    // name is reported as such and not as an unknown entry. The caller must test *refusal, not the
    // returned name.
    const QString name = text(args, "entry", refusal);
    if (refusal->isEmpty())
        *refusal = NetdChecks::entryName(name);
    if (refusal->isEmpty() && !m_entries.contains(name))
        *refusal = QStringLiteral("no entry %1 of this client").arg(name);
    return refusal->isEmpty() ? name : QString();
}

DialHandle NetdSession::ownDial(const QJsonObject &args, QString *refusal) const
{
    // The range check comes before the look-up, and the handle is taken from the request only as a
    // key into m_dials. A handle that belongs to another session, say 7, gets the same "no dial 7
    // of this client" as one that never existed.
    const auto handle = static_cast<DialHandle>(number(args, "handle", 0, kMostHandle, refusal));
    if (refusal->isEmpty() && !m_dials.contains(handle))
        *refusal = QStringLiteral("no dial %1 of this client").arg(handle);
    return refusal->isEmpty() ? handle : 0;
}

qint64 NetdSession::ownProcess(const QJsonObject &args, QString *refusal) const
{
    const qint64 pid = number(args, "pid", 1, INT_MAX, refusal);
    // The list is asked for anew at each request, so a process number stops being accepted once
    // the dialer no longer reports it for one of the session's dials.
    if (refusal->isEmpty() && !dialProcesses().contains(pid))
        *refusal = QStringLiteral("process %1 is not one of this client's dials").arg(pid);
    return refusal->isEmpty() ? pid : 0;
}

QList<qint64> NetdSession::dialProcesses() const
{
    QList<qint64> pids;
    for (const DialHandle handle : m_dials) {
        // A dial without a running process reports 0 and is left out, so 0 never appears among the
        // numbers.
        if (const qint64 pid = m_backends.dialer.processId(handle))
            pids << pid;
    }
    return pids;
}

// --- The connection ---------------------------------------------------------------------------

QJsonValue NetdSession::hello(const QJsonObject &, QString *)
{
    return QJsonObject{{QStringLiteral("v"), kVersion}};
}

QJsonValue NetdSession::release(const QJsonObject &, QString *)
{
    // Only sets a flag. The hold is not given up here and nothing is undone: clientEnded restores
    // the network for a holder with or without it, and the flag just spares the log line about a
    // client that ended without release.
    m_released = true;
    return true;
}

// --- The machine's tables ---------------------------------------------------------------------

QJsonValue NetdSession::listRoutes(const QJsonObject &, QString *)
{
    QJsonArray rows;
    for (const RouteRow &row : m_backends.routes.routes())
        rows << toJson(row);
    return rows;
}

QJsonValue NetdSession::listNeighbours(const QJsonObject &, QString *)
{
    QJsonArray rows;
    for (const NeighbourRow &row : m_backends.routes.neighbours())
        rows << toJson(row);
    return rows;
}

QJsonValue NetdSession::listAdapters(const QJsonObject &, QString *)
{
    QJsonArray list;
    for (const AdapterInfo &a : m_backends.adapters.adapters())
        list << toJson(a);
    return list;
}

QJsonValue NetdSession::dnsWriterName(const QJsonObject &, QString *)
{
    return m_backends.adapters.dnsWriterName();
}

QJsonValue NetdSession::nameServerBackup(const QJsonObject &args, QString *refusal)
{
    const QString adapter = adapterName(args, refusal);
    // Both branches are spelled as QJsonValue because the conditional needs one common type. The
    // backend is not asked when the adapter name was refused.
    return refusal->isEmpty() ? QJsonValue(m_backends.adapters.nameServerBackup(adapter)) : QJsonValue();
}

// --- Entries and dials ------------------------------------------------------------------------

QJsonValue NetdSession::writeEntry(const QJsonObject &args, QString *refusal)
{
    const auto entry = entryFromJson(args.value(QLatin1String("entry")));
    if (!entry) {
        *refusal = QStringLiteral("the entry is malformed");
        return {};
    }
    *refusal = NetdChecks::entry(*entry);
    if (!refusal->isEmpty())
        return {};
    // Written again, an entry starts without credentials: they were given for the server it named.
    const int code = m_backends.dialer.writeEntry(*entry);
    // Recorded only on success. Writing the same name again leaves one element in the set, and a
    // failed rewrite leaves an earlier entry's ownership as it was.
    if (code == 0)
        m_entries.insert(entry->name);
    return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("error"), m_backends.dialer.lastErrorText()}};
}

QJsonValue NetdSession::setCredentials(const QJsonObject &args, QString *refusal)
{
    // Bytes as the service sent them, in base64.
    QString userText = text(args, "user", refusal);
    QString passwordText = text(args, "password", refusal);
    const QByteArray user = fromBase64(userText);
    QByteArray password = fromBase64(passwordText);
    // Must follow the decoding above, which still needs the text.
    passwordText.fill(QChar(0));
    if (refusal->isEmpty())
        *refusal = NetdChecks::credentials(user, password);
    // Ownership is checked after the credentials themselves, and the dialer is called only if both
    // passed.
    const QString name = refusal->isEmpty() ? ownEntry(args, refusal) : QString();
    const int code = refusal->isEmpty() ? m_backends.dialer.setCredentials(name, {user, password}) : 0;
    // Placed ahead of the early return so that the local bytes are zeroed on the refused path too.
    password.fill(0); // the dialer keeps its own copy until the entry goes
    if (!refusal->isEmpty())
        return {};
    return QJsonObject{{QStringLiteral("code"), code},
                       {QStringLiteral("error"), code == 0 ? QString() : m_backends.dialer.lastErrorText()}};
}

QJsonValue NetdSession::entryExists(const QJsonObject &args, QString *refusal)
{
    // Another session's entry does not exist for this one.
    const QString name = text(args, "entry", refusal);
    if (refusal->isEmpty())
        *refusal = NetdChecks::entryName(name);
    // A well-formed name this session did not write gives a plain false, not a refusal. The dialer
    // is asked as well, since the session's record alone does not prove that the entry is still
    // there.
    return refusal->isEmpty() && m_entries.contains(name) && m_backends.dialer.entryExists(name);
}

QJsonValue NetdSession::deleteEntry(const QJsonObject &args, QString *refusal)
{
    const QString name = ownEntry(args, refusal);
    if (!refusal->isEmpty())
        return {};
    m_backends.dialer.deleteEntry(name);
    m_entries.remove(name);
    return true;
}

QJsonValue NetdSession::dial(const QJsonObject &args, QString *refusal)
{
    const QString name = ownEntry(args, refusal);
    if (!refusal->isEmpty())
        return {};
    DialHandle handle = 0;
    const int code = m_backends.dialer.dial(name, &handle);
    // From here on the handle is what the client names in dialStatus, hangUp, projection and
    // counters; without this insert ownDial would refuse it. A failed dial is still a successful
    // answer, with a non-zero code, the text and the cause.
    if (code == 0)
        m_dials.insert(handle);
    return QJsonObject{
        {QStringLiteral("code"), code},
        {QStringLiteral("handle"), static_cast<double>(handle)},
        {QStringLiteral("error"), code == 0 ? QString() : m_backends.dialer.lastErrorText()},
        {QStringLiteral("cause"), code == 0 ? QJsonObject() : m_backends.dialer.lastErrorCause().toJson()}};
}

QJsonValue NetdSession::dialStatus(const QJsonObject &args, QString *refusal)
{
    const DialHandle handle = ownDial(args, refusal);
    if (!refusal->isEmpty())
        return {};
    const DialStatus s = m_backends.dialer.status(handle);
    return QJsonObject{{QStringLiteral("state"), s.state},
                       {QStringLiteral("text"), s.statusText},
                       {QStringLiteral("cause"), s.cause.toJson()}};
}

QJsonValue NetdSession::activeDial(const QJsonObject &, QString *)
{
    // QSet has no fixed order, so with two dials up or pending either may be reported. Ended dials
    // are passed over but stay in m_dials.
    for (const DialHandle handle : std::as_const(m_dials)) {
        const DialStatus s = m_backends.dialer.status(handle);
        if (s.state == DialState::Connected || s.state == DialState::Pending) {
            return QJsonObject{{QStringLiteral("handle"), static_cast<double>(handle)},
                               {QStringLiteral("entry"), m_backends.dialer.entryName(handle)}};
        }
    }
    return QJsonObject{{QStringLiteral("handle"), 0}, {QStringLiteral("entry"), QString()}};
}

QJsonValue NetdSession::hangUp(const QJsonObject &args, QString *refusal)
{
    // Checked before the handle, so an invalid wait is refused even where the unknown handle alone
    // would have been answered with true.
    const qint64 waitMs = number(args, "waitMs", 0, 10000, refusal);
    if (!refusal->isEmpty()) {
        *refusal = NetdChecks::waitTime(-1);
        return {};
    }
    const DialHandle handle = ownDial(args, refusal);
    if (!refusal->isEmpty()) {
        // Nothing of this session runs under that handle: nothing to hang up, and nobody else's
        // dial is touched. (A client that went through a restart of the helper asks this.)
        refusal->clear();
        return true;
    }
    const bool done = m_backends.dialer.hangUp(handle, static_cast<int>(waitMs));
    // A dial that did not end in time keeps its handle here, so the client can ask again and
    // dropObjects still reaches it.
    if (done)
        m_dials.remove(handle);
    return done;
}

QJsonValue NetdSession::projection(const QJsonObject &args, QString *refusal)
{
    const DialHandle handle = ownDial(args, refusal);
    if (!refusal->isEmpty())
        return {};
    const DialProjection p = m_backends.dialer.projection(handle);
    return QJsonObject{{QStringLiteral("interfaceName"), p.interfaceName},
                       {QStringLiteral("localAddress"), p.localAddress},
                       {QStringLiteral("remoteAddress"), p.remoteAddress},
                       {QStringLiteral("dnsServers"), QJsonArray::fromStringList(p.dnsServers)}};
}

QJsonValue NetdSession::counters(const QJsonObject &args, QString *refusal)
{
    const DialHandle handle = ownDial(args, refusal);
    if (!refusal->isEmpty())
        return {};
    const DialCounters c = m_backends.dialer.counters(handle);
    // JSON numbers are doubles: the byte counts are exact up to 2^53, that is 9007199254740992
    // bytes.
    return QJsonObject{{QStringLiteral("sent"), static_cast<double>(c.bytesSent)},
                       {QStringLiteral("received"), static_cast<double>(c.bytesReceived)}};
}

QJsonValue NetdSession::resetCounters(const QJsonObject &args, QString *refusal)
{
    const DialHandle handle = ownDial(args, refusal);
    if (!refusal->isEmpty())
        return {};
    m_backends.dialer.resetCounters(handle);
    return true;
}

// --- L2TP -------------------------------------------------------------------------------------

QJsonValue NetdSession::l2tpCheck(const QJsonObject &, QString *)
{
    // No default label, so a compiler that warns about unhandled enumerators points here when
    // Readiness gains a value. Until it is handled, such a value is answered as "unsupported".
    switch (m_backends.l2tp.check()) {
    case L2tpSupport::Readiness::Ready:
        return QStringLiteral("ready");
    case L2tpSupport::Readiness::NeedsPreparation:
        return QStringLiteral("needsPreparation");
    case L2tpSupport::Readiness::Unsupported:
        break;
    }
    return QStringLiteral("unsupported");
}

QJsonValue NetdSession::l2tpPrepare(const QJsonObject &, QString *)
{
    return m_backends.l2tp.prepare();
}

QJsonValue NetdSession::l2tpRestart(const QJsonObject &, QString *)
{
    return m_backends.l2tp.restartServices();
}

QJsonValue NetdSession::startService(const QJsonObject &args, QString *refusal)
{
    const QString name = l2tpServiceName(args, refusal);
    // The service is started only when l2tpServiceName raised no objection. Its outcome is the
    // answer's value, so a failed start is not a refusal.
    return refusal->isEmpty() ? QJsonValue(m_backends.processes.startService(name)) : QJsonValue();
}

QJsonValue NetdSession::stopService(const QJsonObject &args, QString *refusal)
{
    const QString name = l2tpServiceName(args, refusal);
    return refusal->isEmpty() ? QJsonValue(m_backends.processes.stopService(name)) : QJsonValue();
}

// --- The session's dial processes -------------------------------------------------------------

QJsonValue NetdSession::listProcesses(const QJsonObject &, QString *)
{
    QJsonArray list;
    const QList<qint64> own = dialProcesses();
    for (const qint64 pid : own)
        list << toJson(m_backends.processes.process(pid));
    return list;
}

QJsonValue NetdSession::commandLine(const QJsonObject &args, QString *refusal)
{
    const qint64 pid = ownProcess(args, refusal);
    return refusal->isEmpty() ? QJsonValue(m_backends.processes.commandLine(pid)) : QJsonValue();
}

QJsonValue NetdSession::startMark(const QJsonObject &args, QString *refusal)
{
    const qint64 pid = ownProcess(args, refusal);
    return refusal->isEmpty() ? QJsonValue(m_backends.processes.startMark(pid)) : QJsonValue();
}

QJsonValue NetdSession::terminate(const QJsonObject &args, QString *refusal)
{
    const qint64 pid = ownProcess(args, refusal);
    if (!refusal->isEmpty())
        return {};
    // Through the dial that started it: the signal goes to that child and no process that took
    // its number since.
    for (const DialHandle handle : std::as_const(m_dials)) {
        // Maps the number back to its dial: if handle 3 runs process 4211, a request for 4211
        // becomes killProcess(3). The handle stays in m_dials, so the client can still read the
        // dial's status or hang it up.
        if (m_backends.dialer.processId(handle) == pid)
            return m_backends.dialer.killProcess(handle);
    }
    // Reached when the process ended between the check in ownProcess and this loop: no dial
    // reports the number any more, and no signal is sent.
    return false;
}
