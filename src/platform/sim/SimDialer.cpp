/*
 * Plays VPN dials against a scripted world. Entries and credentials are stored under the entry
 * name, and dial() copies what it needs from both into a Tunnel, so the entry must be written
 * before its credentials and before the dial. After that nothing advances a tunnel: its state is
 * worked out from the elapsed time on each question, and status, projection and counters all rest
 * on that one answer. Ended tunnels stay in the list, so their handles can still be asked about.
 */
#include "platform/sim/SimDialer.h"

#include "core/Intervals.h"
#include "platform/linux/PppdConfig.h"

namespace {

constexpr int kProgress = 20; // any progress state below 600: still negotiating
constexpr int kEntryNotFound = 623;
constexpr int kServerUnresolved = 868;
constexpr int kCredentialsRefused = 691;

QString textOf(int state)
{
    switch (state) {
    case DialState::Connected:
        return QStringLiteral("Connected/Online");
    case DialState::Disconnected:
        return QStringLiteral("Disconnected");
    case DialState::NoConnection:
        return QStringLiteral("The port is not connected");
    case 691:
        return QStringLiteral("Access was denied because the username and/or password was invalid on the domain");
    case 800:
        return QStringLiteral("Unable to establish the VPN connection");
    case kEntryNotFound:
        return QStringLiteral("The system could not find the phone book entry for this connection");
    default:
        return state < DialState::Pending ? QStringLiteral("Connecting") : QStringLiteral("Error %1").arg(state);
    }
}

} // namespace

SimDialer::SimDialer(SimWorld world)
    : m_world(std::move(world))
{
}

// What the Linux dialer refuses before a dial, the simulated one refuses too, with its words.
int SimDialer::writeEntry(const DialEntry &entry)
{
    // Checked before the insert, so a refused server leaves an earlier entry of the same name as
    // it was.
    if (!PppdConfig::isSafeServer(entry.server)) {
        m_lastErrorText =
            QStringLiteral("the server \"%1\" is neither an IPv4 address nor a host name").arg(entry.server);
        return kServerUnresolved;
    }
    m_entries.insert(entry.name, entry);
    return 0;
}

int SimDialer::setCredentials(const QString &entryName, const DialCredentials &credentials)
{
    if (!m_entries.contains(entryName))
        return kEntryNotFound;
    if (!PppdConfig::isUsableUserName(credentials.userName)) {
        m_lastErrorText = QStringLiteral("the user name cannot be handed to pppd");
        return kCredentialsRefused;
    }
    m_credentials.insert(entryName, credentials);
    return 0;
}

bool SimDialer::entryExists(const QString &entryName)
{
    return m_entries.contains(entryName);
}

void SimDialer::deleteEntry(const QString &entryName)
{
    // A tunnel already dialled holds its own copies of the entry name and server, so deleting the
    // entry does not end it.
    m_entries.remove(entryName);
    m_credentials.remove(entryName);
}

int SimDialer::dial(const QString &entryName, DialHandle *handle)
{
    if (!m_entries.contains(entryName)) {
        m_lastErrorText = textOf(kEntryNotFound);
        return kEntryNotFound;
    }
    const DialEntry entry = m_entries.value(entryName);
    const DialCredentials credentials = m_credentials.value(entryName);
    const SimWorldServer &server = m_world.server(entry.server);
    // A start failure gives no handle, tunnel or dial record. Without failAtStart the same code
    // appears later, through stateOf(), once the connect delay is over.
    if (server.failAtStart && server.failCode != 0) {
        m_lastErrorText = textOf(server.failCode);
        m_lastErrorCause = server.failCause;
        return server.failCode;
    }
    m_lastErrorCause = {};
    Tunnel t;
    // Handles start at 1, which leaves 0 free to mean no tunnel in activeDial() and every
    // connected tunnel in drop().
    t.handle = m_nextHandle++;
    t.entryName = entryName;
    t.address = entry.server;
    // A copy, so changing the world during a dial affects only later dials.
    t.server = m_world.server(entry.server);
    // The credentials are judged here, but a refusal stays hidden until the connect delay has
    // passed.
    t.accepted = t.server.accepts(credentials.userName, credentials.password);
    t.started.start();
    m_tunnels.append(t);
    m_records.append({t.handle, entry, credentials});
    *handle = t.handle;
    return 0;
}

// The pointer is into m_tunnels and must not be kept across a dial(), whose append may move the
// elements.
SimDialer::Tunnel *SimDialer::find(DialHandle handle)
{
    for (Tunnel &t : m_tunnels) {
        if (t.handle == handle)
            return &t;
    }
    return nullptr;
}

// The order of the checks decides: an explicit end beats everything, and a failure code beats
// refused credentials. With connectMs 500, dropAfterMs 2000 and a time scale of 1, an accepted
// dial is in progress until 500 ms, connected until 2500 ms, then disconnected. A negative
// dropAfterMs means no timed drop.
int SimDialer::stateOf(const Tunnel &t) const
{
    if (t.hungUp || t.dropped)
        return DialState::Disconnected;
    const qint64 elapsed = t.started.elapsed();
    const qint64 decided = Intervals::scaled(t.server.connectMs);
    if (t.server.hang || elapsed < decided)
        return kProgress;
    if (t.server.failCode != 0)
        return t.server.failCode;
    if (!t.accepted)
        return 691;
    if (t.server.dropAfterMs >= 0 && elapsed >= decided + Intervals::scaled(t.server.dropAfterMs))
        return DialState::Disconnected;
    return DialState::Connected;
}

DialStatus SimDialer::status(DialHandle handle)
{
    const Tunnel *t = find(handle);
    const int state = t ? stateOf(*t) : int(DialState::NoConnection);
    // Time alone can connect or drop a tunnel without any call, so polling is what brings the
    // published address up to date.
    publishTunnel();
    // Only the world's own failure code carries a cause; a 691 for refused credentials on a server
    // with failCode 0 gets an empty one.
    const bool failed = t && state == t->server.failCode;
    return {state, textOf(state), failed ? t->server.failCause : DialCause()};
}

void SimDialer::publishTunnel()
{
    QString up;
    // With several tunnels connected, the one dialled last is published.
    for (const Tunnel &t : m_tunnels) {
        if (stateOf(t) == DialState::Connected)
            up = t.address;
    }
    if (up == m_published)
        return;
    m_published = up;
    SimTunnelBoard::publish(up);
}

DialHandle SimDialer::activeDial(QString *entryName)
{
    for (const Tunnel &t : m_tunnels) {
        const int state = stateOf(t);
        // A dial still negotiating counts as active too; the earliest such dial in the list is
        // returned.
        if (state == DialState::Connected || state < DialState::Pending) {
            if (entryName)
                *entryName = t.entryName;
            return t.handle;
        }
    }
    if (entryName)
        entryName->clear();
    return 0;
}

bool SimDialer::hangUp(DialHandle handle, int)
{
    // Hanging up takes effect at once, so the wait time is ignored. An unknown handle is counted
    // as well and also succeeds.
    ++m_hangUps;
    if (Tunnel *t = find(handle))
        t->hungUp = true;
    publishTunnel();
    return true;
}

DialProjection SimDialer::projection(DialHandle handle)
{
    const Tunnel *t = find(handle);
    if (!t || stateOf(*t) != DialState::Connected)
        return {};
    return {QStringLiteral("ppp%1").arg(t->handle), t->server.localAddress, t->server.remoteAddress,
            t->server.dnsServers};
}

DialCounters SimDialer::rawCounters(const Tunnel &t) const
{
    // Fixed counts come before the state check, so they are reported even for a tunnel that is not
    // connected.
    if (t.fixedCounters)
        return *t.fixedCounters;
    if (stateOf(t) != DialState::Connected)
        return {};
    // The world's rates are per simulated second.
    const double seconds = double(t.started.elapsed() - Intervals::scaled(t.server.connectMs)) / 1000.0 /
                           Intervals::scale();
    // Dividing by the scale turns real time back into simulated time: at scale 0.5, 2500 ms after
    // connecting are 5 simulated seconds, so 100 bytes per second give 500.
    const double up = seconds > 0 ? seconds : 0;
    return {quint64(up * double(t.server.sentPerSecond)), quint64(up * double(t.server.receivedPerSecond))};
}

DialCounters SimDialer::counters(DialHandle handle)
{
    const Tunnel *t = find(handle);
    if (!t)
        return {};
    const DialCounters raw = rawCounters(*t);
    // The counts are unsigned, and raw counts fall to zero when a tunnel ends. With an offset of
    // 500 and a raw count of 0, qMin makes the result 0 instead of wrapping round.
    return {raw.bytesSent - qMin(raw.bytesSent, t->offset.bytesSent),
            raw.bytesReceived - qMin(raw.bytesReceived, t->offset.bytesReceived)};
}

void SimDialer::resetCounters(DialHandle handle)
{
    if (Tunnel *t = find(handle))
        t->offset = rawCounters(*t);
}

void SimDialer::drop(DialHandle handle)
{
    for (Tunnel &t : m_tunnels) {
        // A dial still negotiating is left alone, even when its handle is named.
        if ((handle == 0 || t.handle == handle) && stateOf(t) == DialState::Connected)
            t.dropped = true;
    }
    publishTunnel();
}

void SimDialer::setRawCounters(DialHandle handle, const DialCounters &counters)
{
    if (Tunnel *t = find(handle))
        t->fixedCounters = counters;
}
