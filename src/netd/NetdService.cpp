#include "netd/NetdService.h"

#include "core/SecretMemory.h"
#include "netd/NetdChecks.h"
#include "netd/NetdLog.h"
#include "platform/helper/HelperProtocol.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

using namespace HelperProtocol;

namespace {

LinuxL2tpSupport::Paths l2tpPaths(const LinuxDialerOptions &dialer)
{
    LinuxL2tpSupport::Paths paths;
    paths.xl2tpd = dialer.xl2tpd;
    paths.runtimeDir = dialer.runtimeDir;
    return paths;
}

QString text(const QJsonObject &args, const char *key, QString *refusal)
{
    const QJsonValue v = args.value(QLatin1String(key));
    if (!v.isString() && refusal->isEmpty())
        *refusal = QStringLiteral("\"%1\" is missing or not text").arg(QLatin1String(key));
    return v.toString();
}

qint64 number(const QJsonObject &args, const char *key, qint64 min, qint64 max, QString *refusal)
{
    const auto v = integer(args.value(QLatin1String(key)), min, max);
    if (!v && refusal->isEmpty())
        *refusal = QStringLiteral("\"%1\" is missing or out of range").arg(QLatin1String(key));
    return v.value_or(0);
}

const qint64 kMostHandle = qint64(1) << 52;

} // namespace

NetdService::NetdService(const Options &options)
    : m_options(options)
    , m_journal(options.stateDir, &m_processes, &m_liveness)
    , m_dialer(m_routes, &m_processes, options.dialer)
    , m_l2tp(l2tpPaths(options.dialer), &m_dialer, &m_processes)
{
    QDir().mkpath(options.stateDir);
    QFile::setPermissions(options.stateDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_dialer.setRecoveryJournal(&m_journal);
}

NetdService::~NetdService()
{
    if (m_holder != 0)
        restoreNetwork();
    m_dialer.setRecoveryJournal(nullptr);
}

NetworkRecovery::Result NetdService::startUp()
{
    // Whatever the journal holds was left by an earlier run of the helper: the helper is its only
    // writer, so it is replayed even if a process of that number runs.
    const NetworkRecovery::Result result = NetworkRecovery::replay(m_journal, m_routes, &m_adapters, true);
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
    for (const DialHandle handle : m_dialer.handles())
        m_dialer.hangUp(handle, 3000);
    const NetworkRecovery::Result result = NetworkRecovery::replay(m_journal, m_routes, &m_adapters, true);
    for (const QString &name : std::as_const(m_entries))
        m_dialer.deleteEntry(name);
    m_entries.clear();
    m_holder = 0;
    for (const QString &f : result.failures)
        qCInfo(lcNetd).noquote() << "restore:" << f;
    return result;
}

void NetdService::clientEnded(const NetdClient &client)
{
    if (client.id != m_holder)
        return;
    // Whether the client undid its changes itself (release) or died, nothing of them outlives it:
    // a dial never does, and what an orderly shutdown could not undo gets another try here.
    if (!client.released)
        qCInfo(lcNetd).noquote() << QStringLiteral("client of %1 (process %2) ended without release; putting the "
                                                   "network back")
                                        .arg(client.peer.userName())
                                        .arg(client.peer.pid);
    restoreNetwork();
}

bool NetdService::holding() const
{
    return !m_journal.isEmpty() || !m_dialer.processIds().isEmpty();
}

QString NetdService::takeHold(const NetdClient &client)
{
    if (m_holder != 0 && m_holder != client.id && holding())
        return QStringLiteral("the network is held by another Kelvo client (%1, process %2)")
            .arg(m_holderName)
            .arg(m_holderPid);
    if (m_holder != client.id)
        m_entries.clear();
    m_holder = client.id;
    m_holderName = client.peer.userName();
    m_holderPid = client.peer.pid;
    return {};
}

QByteArray NetdService::answer(NetdClient &client, QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    SecretMemory::wipe(body);
    const QJsonObject request = document.object();
    const QString op = request.value(QLatin1String("op")).toString();
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return failure(QStringLiteral("the request is not a JSON object"));
    if (request.value(QLatin1String("v")).toInt() != kVersion)
        return failure(QStringLiteral("this helper speaks version %1 of the protocol").arg(kVersion));
    if (!request.value(QLatin1String("args")).isObject())
        return failure(QStringLiteral("the request has no arguments object"));
    QJsonObject args = request.value(QLatin1String("args")).toObject();
    if (!isRead(op)) {
        const QString held = takeHold(client);
        if (!held.isEmpty())
            return failure(held);
    }
    QString refusal;
    const QJsonValue result = run(op, args, client, &refusal);
    if (!refusal.isEmpty()) {
        qCInfo(lcNetd).noquote() << "refused" << op << "for" << client.peer.userName() << ":" << refusal;
        return failure(refusal);
    }
    return success(result);
}

QJsonValue NetdService::run(const QString &op, const QJsonObject &args, NetdClient &client, QString *refusal)
{
    if (op == Op::Hello)
        return QJsonObject{{QStringLiteral("v"), kVersion}};
    if (op == Op::Release) {
        client.released = true;
        return true;
    }
    if (op == Op::Routes) {
        QJsonArray rows;
        for (const RouteRow &row : m_routes.routes())
            rows << toJson(row);
        return rows;
    }
    if (op == Op::Neighbours) {
        QJsonArray rows;
        for (const NeighbourRow &row : m_routes.neighbours())
            rows << toJson(row);
        return rows;
    }
    if (op == Op::AddRoute || op == Op::DeleteRoute) {
        const auto row = routeFromJson(args.value(QLatin1String("row")));
        if (!row) {
            *refusal = QStringLiteral("the route is malformed");
            return {};
        }
        *refusal = NetdChecks::routeFields(*row);
        if (!refusal->isEmpty())
            return {};
        return op == Op::AddRoute ? addRoute(*row, refusal) : deleteRoute(*row, refusal);
    }
    if (op == Op::Adapters) {
        QJsonArray list;
        for (const AdapterInfo &a : m_adapters.adapters())
            list << toJson(a);
        return list;
    }
    if (op == Op::DnsWriterName)
        return m_adapters.dnsWriterName();
    if (op == Op::NameServerBackup || op == Op::SetNameServers || op == Op::RestoreNameServers) {
        const QString adapter = text(args, "adapter", refusal);
        if (refusal->isEmpty())
            *refusal = NetdChecks::adapterName(adapter);
        if (!refusal->isEmpty())
            return {};
        if (op == Op::NameServerBackup)
            return m_adapters.nameServerBackup(adapter);
        if (op == Op::RestoreNameServers)
            return restoreNameServers(adapter, refusal);
        const auto servers = strings(args.value(QLatin1String("servers")));
        if (!servers) {
            *refusal = QStringLiteral("\"servers\" must be a list of addresses");
            return {};
        }
        return setNameServers(adapter, *servers, refusal);
    }
    if (op == Op::WriteEntry) {
        const auto entry = entryFromJson(args.value(QLatin1String("entry")));
        if (!entry) {
            *refusal = QStringLiteral("the entry is malformed");
            return {};
        }
        *refusal = NetdChecks::entry(*entry);
        if (!refusal->isEmpty())
            return {};
        const int code = m_dialer.writeEntry(*entry);
        if (code == 0)
            m_entries.insert(entry->name);
        return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("error"), m_dialer.lastErrorText()}};
    }
    if (op == Op::SetCredentials || op == Op::EntryExists || op == Op::DeleteEntry || op == Op::Dial) {
        const QString name = text(args, "entry", refusal);
        if (refusal->isEmpty())
            *refusal = NetdChecks::entryName(name);
        if (!refusal->isEmpty())
            return {};
        if (op == Op::EntryExists)
            return m_dialer.entryExists(name);
        if (op == Op::DeleteEntry) {
            m_dialer.deleteEntry(name);
            m_entries.remove(name);
            return true;
        }
        if (op == Op::Dial) {
            DialHandle handle = 0;
            const int code = m_dialer.dial(name, &handle);
            return QJsonObject{{QStringLiteral("code"), code},
                               {QStringLiteral("handle"), static_cast<double>(handle)},
                               {QStringLiteral("error"), code == 0 ? QString() : m_dialer.lastErrorText()}};
        }
        // Bytes as the service sent them, in base64.
        QString userText = text(args, "user", refusal);
        QString passwordText = text(args, "password", refusal);
        const auto decode = [](const QString &b64) {
            const auto r = QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            return r ? r.decoded : QByteArray();
        };
        const QByteArray user = decode(userText);
        QByteArray password = decode(passwordText);
        passwordText.fill(QChar(0));
        if (refusal->isEmpty())
            *refusal = NetdChecks::credentials(user, password);
        const int code = refusal->isEmpty() ? m_dialer.setCredentials(name, {user, password}) : 0;
        password.fill(0); // the dialer keeps its own copy until the entry goes
        if (!refusal->isEmpty())
            return {};
        return QJsonObject{{QStringLiteral("code"), code},
                           {QStringLiteral("error"), code == 0 ? QString() : m_dialer.lastErrorText()}};
    }
    if (op == Op::DialStatus || op == Op::HangUp || op == Op::Projection || op == Op::Counters ||
        op == Op::ResetCounters) {
        const DialHandle handle = static_cast<DialHandle>(number(args, "handle", 0, kMostHandle, refusal));
        if (!refusal->isEmpty())
            return {};
        if (op == Op::DialStatus) {
            const DialStatus s = m_dialer.status(handle);
            return QJsonObject{{QStringLiteral("state"), s.state}, {QStringLiteral("text"), s.statusText}};
        }
        if (op == Op::HangUp) {
            const qint64 waitMs = number(args, "waitMs", 0, 10000, refusal);
            if (!refusal->isEmpty()) {
                *refusal = NetdChecks::waitTime(-1);
                return {};
            }
            return m_dialer.hangUp(handle, static_cast<int>(waitMs));
        }
        if (op == Op::Projection) {
            const DialProjection p = m_dialer.projection(handle);
            return QJsonObject{{QStringLiteral("interfaceName"), p.interfaceName},
                               {QStringLiteral("localAddress"), p.localAddress},
                               {QStringLiteral("remoteAddress"), p.remoteAddress}};
        }
        if (op == Op::Counters) {
            const DialCounters c = m_dialer.counters(handle);
            return QJsonObject{{QStringLiteral("sent"), static_cast<double>(c.bytesSent)},
                               {QStringLiteral("received"), static_cast<double>(c.bytesReceived)}};
        }
        m_dialer.resetCounters(handle);
        return true;
    }
    if (op == Op::ActiveDial) {
        QString entryName;
        const DialHandle handle = m_dialer.activeDial(&entryName);
        return QJsonObject{{QStringLiteral("handle"), static_cast<double>(handle)}, {QStringLiteral("entry"), entryName}};
    }
    if (op == Op::L2tpCheck) {
        switch (m_l2tp.check()) {
        case L2tpSupport::Readiness::Ready:
            return QStringLiteral("ready");
        case L2tpSupport::Readiness::NeedsPreparation:
            return QStringLiteral("needsPreparation");
        case L2tpSupport::Readiness::Unsupported:
            break;
        }
        return QStringLiteral("unsupported");
    }
    if (op == Op::L2tpPrepare)
        return m_l2tp.prepare();
    if (op == Op::L2tpRestart)
        return m_l2tp.restartServices();
    if (op == Op::Processes) {
        QJsonArray list;
        for (const ProcessInfo &p : m_processes.processes())
            list << toJson(p);
        return list;
    }
    if (op == Op::CommandLine || op == Op::StartMark || op == Op::Terminate) {
        const qint64 pid = number(args, "pid", 1, INT_MAX, refusal);
        if (!refusal->isEmpty())
            return {};
        if (op == Op::CommandLine)
            return m_processes.commandLine(pid);
        if (op == Op::StartMark)
            return m_processes.startMark(pid);
        return terminate(pid, refusal);
    }
    if (op == Op::StartService || op == Op::StopService) {
        const QString name = text(args, "name", refusal);
        if (refusal->isEmpty() && name != QLatin1String("xl2tpd"))
            *refusal = QStringLiteral("the helper starts and stops only the L2TP service (xl2tpd)");
        if (!refusal->isEmpty())
            return {};
        return op == Op::StartService ? m_processes.startService(name) : m_processes.stopService(name);
    }
    *refusal = QStringLiteral("unknown request \"%1\"").arg(op.left(40));
    return {};
}

QJsonValue NetdService::addRoute(const RouteRow &row, QString *refusal)
{
    if (row.ours) {
        if (!NetdChecks::isHostOrDefault(row)) {
            *refusal = QStringLiteral("a route of ours goes to a single host or is the default route");
            return {};
        }
        const bool known = m_journal.addedRoutes().contains(row);
        if (!known && !m_journal.recordAddedRoute(row)) {
            *refusal = QStringLiteral("the journal cannot be written");
            return {};
        }
        const bool added = m_routes.addRoute(row);
        if (!added && !known)
            m_journal.forgetAddedRoute(row);
        return added;
    }
    // Only the put-back of a row this helper took away, exactly as it was.
    for (const RouteRow &deleted : m_journal.deletedRoutes()) {
        if (!deleted.sameRoute(row))
            continue;
        const bool back = putRouteBack(m_routes, deleted);
        if (back)
            m_journal.forgetDeletedRoute(deleted);
        return back;
    }
    *refusal = QStringLiteral("only routes of ours may be added, and routes this helper took away put back");
    return {};
}

QJsonValue NetdService::deleteRoute(const RouteRow &row, QString *refusal)
{
    if (!row.ours && !NetdChecks::isDefault(row)) {
        *refusal = QStringLiteral("only routes of ours and default routes may be deleted");
        return {};
    }
    for (const RouteRow &present : m_routes.routes()) {
        if (present.ours != row.ours || !present.sameRoute(row))
            continue;
        if (present.ours) {
            const bool deleted = m_routes.deleteRoute(present);
            if (deleted) {
                for (const RouteRow &recorded : m_journal.addedRoutes()) {
                    if (recorded.sameRoute(present))
                        m_journal.forgetAddedRoute(recorded);
                }
            }
            return deleted;
        }
        // A default route of the system: recorded exactly as the table has it, then deleted.
        if (!m_journal.recordDeletedRoute(present)) {
            *refusal = QStringLiteral("the journal cannot be written");
            return {};
        }
        const bool deleted = m_routes.deleteRoute(present);
        if (!deleted)
            m_journal.forgetDeletedRoute(present);
        return deleted;
    }
    return false; // no such route: nothing to do
}

QJsonValue NetdService::setNameServers(const QString &adapter, const QStringList &servers, QString *refusal)
{
    *refusal = NetdChecks::nameServers(servers);
    if (!refusal->isEmpty())
        return {};
    // Setting the list the journal recorded is the put-back: done exactly, from the record.
    for (const JournalDnsEntry &entry : m_journal.dnsEntries()) {
        if (entry.adapter == adapter && entry.previous == servers)
            return restoreNameServers(adapter, refusal);
    }
    if (!m_journal.hasDns(adapter)) {
        bool found = false;
        QStringList previous;
        for (const AdapterInfo &a : m_adapters.adapters()) {
            if (a.id == adapter) {
                found = true;
                previous = a.nameServers;
            }
        }
        if (!found) {
            *refusal = QStringLiteral("there is no adapter %1").arg(adapter);
            return {};
        }
        if (!m_journal.recordDns(adapter, previous, m_adapters.nameServerBackup(adapter))) {
            *refusal = QStringLiteral("the journal cannot be written");
            return {};
        }
    }
    return m_adapters.setNameServers(adapter, servers);
}

QJsonValue NetdService::restoreNameServers(const QString &adapter, QString *refusal)
{
    Q_UNUSED(refusal);
    // Only what the journal recorded goes back; without a record nothing of ours is left there.
    for (const JournalDnsEntry &entry : m_journal.dnsEntries()) {
        if (entry.adapter != adapter)
            continue;
        const bool restored = m_adapters.restoreNameServers(adapter, entry.previous, entry.backup);
        if (restored)
            m_journal.forgetDns(adapter);
        return restored;
    }
    return true;
}

QJsonValue NetdService::terminate(qint64 pid, QString *refusal)
{
    // Only processes of our own dials: their main process, or one started with a dial directory
    // of ours on its command line.
    const QString marker = m_options.dialer.runtimeDir + QStringLiteral("/dial-");
    if (!m_dialer.processIds().contains(pid) && !m_processes.commandLine(pid).contains(marker)) {
        *refusal = QStringLiteral("process %1 is not one of our dials").arg(pid);
        return {};
    }
    return m_processes.terminate(pid);
}
