#include "platform/linux/LinuxDialer.h"

#include "core/Helpers.h"
#include "core/Ipv4.h"
#include "platform/linux/PppDial.h"
#include "platform/linux/PppdConfig.h"
#include "platform/linux/PrivateDirectory.h"

#include <QFile>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDial) // PppDial.cpp

namespace {

// Codes of the entry store, as the connection help message expects any non-zero one.
constexpr int kEntryStoreError = 621;   // the entry cannot be written or read
constexpr int kEntryMissing = 623;      // no entry of that name
constexpr int kServerUnresolved = 868;  // the server's name is unusable or does not resolve
constexpr int kCredentialsRefused = 691;
constexpr int kNegotiationFailed = 720;

} // namespace

LinuxDialer::LinuxDialer(RouteTable &routes, ServiceControl *processes, const LinuxDialerOptions &options)
    : m_routes(routes)
    , m_processes(processes)
    , m_options(options)
{
}

LinuxDialer::~LinuxDialer()
{
    // A dial never outlives the program that made it.
    for (const auto &dial : std::as_const(m_dials))
        dial->hangUp(3000);
}

int LinuxDialer::fail(int code, const QString &why, const DialCause &cause)
{
    m_lastError = why;
    m_lastCause = cause;
    return code;
}

QString LinuxDialer::entryPath(const QString &entryName) const
{
    return m_options.runtimeDir + QStringLiteral("/entries/") + entryName + QStringLiteral(".options");
}

QString LinuxDialer::dialDirectory(const QString &entryName) const
{
    return m_options.runtimeDir + QStringLiteral("/dial-") + entryName;
}

int LinuxDialer::writeEntry(const DialEntry &entry)
{
    if (!PppdConfig::isSafeName(entry.name))
        return fail(kEntryStoreError, QStringLiteral("the entry name \"%1\" is not a plain name").arg(entry.name));
    // pppd hands the pty command to /bin/sh and xl2tpd reads the server from its configuration.
    if (!PppdConfig::isSafeServer(entry.server))
        return fail(kServerUnresolved,
                    QStringLiteral("the server \"%1\" is neither an IPv4 address nor a host name").arg(entry.server));
    if (!PppdConfig::isSafeProgramPath(m_options.runtimeDir))
        return fail(kEntryStoreError, QStringLiteral("unusable runtime directory %1").arg(m_options.runtimeDir));
    QString why;
    if (!PrivateDirectory::ensure(m_options.runtimeDir, &why) ||
        !PrivateDirectory::ensure(m_options.runtimeDir + QStringLiteral("/entries"), &why) ||
        !PrivateDirectory::writeFile(entryPath(entry.name), PppdConfig::entryOptions(entry).toUtf8(), 0600, &why))
        return fail(kEntryStoreError, why);
    m_entries.insert(entry.name, entry);
    // Credentials were given for the entry as it was (its server): written again, it has none.
    m_credentials.remove(entry.name);
    return 0;
}

int LinuxDialer::setCredentials(const QString &entryName, const DialCredentials &credentials)
{
    if (!m_entries.contains(entryName))
        return fail(kEntryMissing, QStringLiteral("no entry %1").arg(entryName));
    if (!PppdConfig::isUsableUserName(credentials.userName))
        return fail(kCredentialsRefused, QStringLiteral("the user name cannot be handed to pppd"));
    // pppd keeps at most 255 bytes of a secret; a NUL would cut it short.
    if (credentials.password.size() > 255 || credentials.password.contains('\0'))
        return fail(kCredentialsRefused, QStringLiteral("the password cannot be handed to pppd"));
    m_credentials.insert(entryName, credentials);
    return 0;
}

bool LinuxDialer::entryExists(const QString &entryName)
{
    return PppdConfig::isSafeName(entryName) && QFile::exists(entryPath(entryName));
}

void LinuxDialer::deleteEntry(const QString &entryName)
{
    m_entries.remove(entryName);
    m_credentials.remove(entryName);
    if (PppdConfig::isSafeName(entryName))
        QFile::remove(entryPath(entryName));
}

int LinuxDialer::dial(const QString &entryName, DialHandle *handle)
{
    *handle = 0;
    if (!m_entries.contains(entryName) || !entryExists(entryName))
        return fail(kEntryMissing, QStringLiteral("no entry %1").arg(entryName));
    if (!m_credentials.contains(entryName))
        return fail(kCredentialsRefused, QStringLiteral("no credentials stored for %1").arg(entryName));
    const DialEntry entry = m_entries.value(entryName);

    QFile optionsFile(entryPath(entryName));
    if (!optionsFile.open(QIODevice::ReadOnly))
        return fail(kEntryStoreError, QStringLiteral("cannot read the entry %1").arg(entryName));

    // Resolved once: the literal goes to pptp or xl2tpd and names the server's host route. Only a
    // single unicast host can be a server (no tunnel to this computer, a broadcast or a group).
    QString address;
    if (!resolvehost(entry.server, address))
        return fail(kServerUnresolved, QStringLiteral("the server name %1 does not resolve").arg(entry.server));
    if (!Ipv4::isUnicastHost(Ipv4::parse(address).value_or(0)))
        return fail(kServerUnresolved, QStringLiteral("the server %1 (%2) cannot be a VPN server").arg(entry.server, address));

    PppDial::Setup setup;
    setup.protocol = entry.protocol;
    setup.entryName = entryName;
    setup.serverAddress = address;
    setup.entryOptions = QString::fromUtf8(optionsFile.readAll());
    setup.credentials = m_credentials.value(entryName);
    setup.programs = m_options;
    setup.directory = dialDirectory(entryName);

    // One dial per entry: a leftover of the same name goes first.
    for (auto it = m_dials.begin(); it != m_dials.end();) {
        if (it.value()->entryName() == entryName) {
            it.value()->hangUp(3000);
            it = m_dials.erase(it);
        } else {
            ++it;
        }
    }
    auto dial = std::make_shared<PppDial>(m_routes, m_processes, m_journal);
    QString why;
    DialCause cause;
    const int code = dial->start(setup, &why, &cause);
    if (code != 0)
        return fail(code, why, cause);
    *handle = m_nextHandle++;
    m_dials.insert(*handle, dial);
    m_lastError.clear();
    m_lastCause = {};
    return 0;
}

PppDial *LinuxDialer::find(DialHandle handle) const
{
    const auto it = m_dials.constFind(handle);
    return it == m_dials.constEnd() ? nullptr : it.value().get();
}

DialStatus LinuxDialer::status(DialHandle handle)
{
    PppDial *dial = find(handle);
    if (!dial)
        return {DialState::NoConnection, QStringLiteral("No connection"), {}};
    const DialStatus status = dial->status();
    if (status.state == kNegotiationFailed && dialAgainWithoutMppe(handle))
        return find(handle)->status();
    return status;
}

// The ordinary entry's encryption is optional: a dial that asked for MPPE and failed in
// negotiation (the server offers no MPPE, or authenticated without MS-CHAP) is dialled once more,
// under the same handle, without it.
bool LinuxDialer::dialAgainWithoutMppe(DialHandle handle)
{
    const std::shared_ptr<PppDial> failed = m_dials.value(handle);
    PppDial::Setup setup = failed->setup();
    setup.entryOptions = PppdConfig::optionalMppeFallback(setup.entryOptions);
    if (setup.entryOptions.isEmpty())
        return false;
    failed->hangUp(3000);
    auto dial = std::make_shared<PppDial>(m_routes, m_processes, m_journal);
    QString why;
    DialCause cause;
    if (dial->start(setup, &why, &cause) != 0) {
        qCDebug(lcDial) << "the dial without MPPE did not start:" << why;
        return false;
    }
    qCDebug(lcDial) << "negotiation with MPPE failed; dialling" << setup.entryName << "again without it";
    m_dials.insert(handle, dial);
    return true;
}

DialHandle LinuxDialer::activeDial(QString *entryName)
{
    for (auto it = m_dials.cbegin(); it != m_dials.cend(); ++it) {
        const int state = it.value()->status().state;
        if (state == DialState::Connected || state == DialState::Pending) {
            if (entryName)
                *entryName = it.value()->entryName();
            return it.key();
        }
    }
    if (entryName)
        entryName->clear();
    return 0;
}

bool LinuxDialer::hangUp(DialHandle handle, int waitMs)
{
    PppDial *dial = find(handle);
    if (!dial)
        return true;
    if (!dial->hangUp(waitMs))
        return false;
    m_dials.remove(handle);
    return true;
}

DialProjection LinuxDialer::projection(DialHandle handle)
{
    PppDial *dial = find(handle);
    return dial ? dial->projection() : DialProjection{};
}

DialCounters LinuxDialer::counters(DialHandle handle)
{
    PppDial *dial = find(handle);
    return dial ? dial->counters() : DialCounters{};
}

void LinuxDialer::resetCounters(DialHandle handle)
{
    if (PppDial *dial = find(handle))
        dial->resetCounters();
}

void LinuxDialer::setRecoveryJournal(RecoveryJournal *journal)
{
    m_journal = journal;
    for (const auto &dial : std::as_const(m_dials))
        dial->setJournal(journal);
}

QList<qint64> LinuxDialer::processIds() const
{
    QList<qint64> pids;
    for (const auto &dial : std::as_const(m_dials)) {
        if (dial->running())
            pids << dial->processId();
    }
    return pids;
}

qint64 LinuxDialer::processId(DialHandle handle) const
{
    const PppDial *dial = find(handle);
    return dial && dial->running() ? dial->processId() : 0;
}

QString LinuxDialer::entryName(DialHandle handle) const
{
    const PppDial *dial = find(handle);
    return dial ? dial->entryName() : QString();
}

bool LinuxDialer::killProcess(DialHandle handle)
{
    PppDial *dial = find(handle);
    return dial && dial->kill();
}
