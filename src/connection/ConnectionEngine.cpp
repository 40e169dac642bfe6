/*
 * Drives one dialled line at a time from connect to disconnect and keeps the window's state in
 * step with it. A connect locks the controls, tears down the previous dial, runs the preparatory
 * steps and hands the line to the dialer. From there timers carry control: one polls the dial, one
 * gives a final verdict, one announces success, and the drop watch looks after a tunnel that is
 * up. Failure, drop and disconnect all release the controls, hang up and then decide what leak
 * protection remains. A serial number, raised by connects, disconnects and drops, tells a step
 * that waited whether its connect is still the current one.
 */
#include "connection/ConnectionEngine.h"

#include "connection/ConnectionFormats.h"
#include "connection/ConnectionTexts.h"
#include "connection/ProtectionTexts.h"
#include "core/AppContext.h"
#include "core/Helpers.h"
#include "core/Intervals.h"
#include "core/MessagePresenter.h"
#include "core/Wait.h"
#include "netconfig/NetworkConfig.h"
#include "platform/Platform.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>

// The category's threshold is warning, so the qCDebug lines below print only when debug output is
// enabled for it through Qt's logging rules.
Q_LOGGING_CATEGORY(lcConnection, "kelvo.connection", QtWarningMsg)

namespace {

// The dialer reports progress and errors through the same number. Only values above NoConnection
// and up to 1000 inclusive count as errors: 1000 ends the dial, 1001 leaves the poll waiting.
// NoConnection itself is no error here, so a dial that stays there is left to the dialupcheck
// verdict.
bool isDialError(int state)
{
    return state > DialState::NoConnection && state <= 1000;
}

} // namespace

// The dialer is borrowed from the platform and may be null, which is why the methods that can run
// without a dial test it. The two functions given to the drop watch tell it whether a tunnel is up
// and whether a connect is under way, so it needs no access to the engine's own state.
ConnectionEngine::ConnectionEngine(AppContext &app, NetworkConfig &network, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_network(network)
    , m_dialer(app.platform().dialer.get())
    , m_steps(app, network, *this)
    , m_protection(app, network)
    , m_reports(app, *this)
    , m_dropWatch([this] { return dialState() == DialState::Connected; },
                  [this] { return m_phase == Phase::Preparing || m_phase == Phase::Dialling; })
    , m_traffic([this] { return trafficLine(); })
{
    // Sets the interval and the handler but starts nothing; startDial does that. The timers are
    // not single-shot, so each goes on firing until some handler or transition stops it.
    const auto arm = [this](QTimer &timer, int ms, void (ConnectionEngine::*handler)()) {
        timer.setInterval(Intervals::scaled(ms));
        connect(&timer, &QTimer::timeout, this, handler);
    };
    arm(m_dialupstatus, Intervals::dialupstatus, &ConnectionEngine::dialupstatusTimer);
    arm(m_dialupcheck, Intervals::dialupcheck, &ConnectionEngine::dialupcheckTimer);
    arm(m_Timer2, Intervals::Timer2, &ConnectionEngine::Timer2Timer);
    connect(&m_dropWatch, &DropWatch::tunnelGone, this, &ConnectionEngine::watchFoundNoTunnel);
    // The helper that ran the dial went away: the drop watch looks at once, on this thread, once
    // the call that noticed it has returned.
    if (m_dialer)
        m_dialer->setTunnelsLostNotice([watch = QPointer<DropWatch>(&m_dropWatch)] {
            // The QPointer turns null if the watch is destroyed first. The queued call keeps the
            // look from running inside the dialer call that raised the notice, where it could hang
            // up the very dial being worked on.
            if (watch)
                QMetaObject::invokeMethod(watch, &DropWatch::lookNow, Qt::QueuedConnection);
        });
    connect(&m_traffic, &TrafficDisplay::refreshed, this, &ConnectionEngine::showTraffic);
    connect(&m_reports, &SessionReports::cutOff, this, &ConnectionEngine::cutOffByService);
    connect(&m_reports, &SessionReports::reminder, this, &ConnectionEngine::balloon);
    connect(&m_reports, &SessionReports::currentIpShown, this, [this](const QString &label) {
        // An answer that arrives after the connection ended is not shown on the idle window.
        const QString shown = m_view.connected ? label : QString();
        update([&](ConnectionView &v) { v.localiplabel = shown; });
    });
    connect(&m_reports, &SessionReports::currentIpAnswered, this, &ConnectionEngine::currentIpAnswered);
}

ConnectionEngine::~ConnectionEngine()
{
    // The dialer outlives the engine, so the callback must not stay registered with it.
    if (m_dialer)
        m_dialer->setTunnelsLostNotice({});
}

const DnsInForce &ConnectionEngine::dnsInForce() const
{
    return m_network.dns().inForce();
}

int ConnectionEngine::langmode() const
{
    return m_app.session.langmode;
}

// The change is made on a copy and compared with the current view, so setting values that are
// already shown emits nothing. m_view is replaced before changed() goes out, so a slot that reads
// view() sees the new state.
void ConnectionEngine::update(const std::function<void(ConnectionView &)> &change)
{
    ConnectionView next = m_view;
    change(next);
    if (next == m_view)
        return;
    m_view = next;
    Q_EMIT changed();
}

// The new phase is stored before the signal, so slots that ask phase() agree with its argument.
// Setting the current phase again is silent.
void ConnectionEngine::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    qCDebug(lcConnection) << "phase" << phase;
    Q_EMIT phaseChanged(phase);
}

int ConnectionEngine::dialState()
{
    return dialStatus().state;
}

// Handle 0 means there is no dial to ask about; a default DialStatus is returned then, and callers
// need no check of their own.
DialStatus ConnectionEngine::dialStatus()
{
    if (!m_dialer || m_connhandle == 0)
        return {};
    return m_dialer->status(m_connhandle);
}

// An empty result means the settings do not ask for the automatic change; callers then emit no
// request at all.
std::optional<int> ConnectionEngine::autoChangeInterval() const
{
    if (!m_settings.aclcheck)
        return std::nullopt;
    return ConnectionFormats::secondsInterval(m_settings.acltime, 30, Intervals::autochangeExtra);
}

// ---- Commands ----------------------------------------------------------------------------------

void ConnectionEngine::connectLine(const ConnectionTarget &target)
{
    runConnect(target, Entry::Command);
}

void ConnectionEngine::connectForIpChange(const ConnectionTarget &target)
{
    runConnect(target, Entry::IpChange);
}

void ConnectionEngine::disconnectLine()
{
    endConnection(true, true);
}

void ConnectionEngine::disconnectForIpChange()
{
    endConnection(false);
}

void ConnectionEngine::forceL2tpSettings()
{
    m_steps.forceL2tpSettings();
}

void ConnectionEngine::showStatus(const QString &text)
{
    update([&](ConnectionView &v) {
        v.statuslabel = text;
        v.statuslabelRed = true;
    });
}

void ConnectionEngine::showStatusText(const QString &text)
{
    update([&](ConnectionView &v) { v.statuslabel = text; });
}

void ConnectionEngine::showIpChangeOutcome(const QString &text)
{
    update([&](ConnectionView &v) {
        v.statuslabel = text;
        v.statuslabelRed = true;
        v.localiplabel = text;
        v.ipChangeOutcome = text;
    });
}

// Only a connect command also stops the automatic change. In both cases byUser stays false, so
// giving up a connect does not by itself lift the leak protection.
void ConnectionEngine::abandonConnect()
{
    endConnection(m_entry == Entry::Command);
}

// All three tests are needed. If connect 5 waits and the user disconnects, m_serial becomes 6 and
// 5 no longer matches. dialFailed and noVerdict leave the serial alone but set the phase to Idle,
// which the phase test catches. A quit may change neither.
bool ConnectionEngine::stillPreparing(quint64 serial) const
{
    return serial == m_serial && m_phase == Phase::Preparing && !Wait::quitRequested();
}

// The failure is stored before the signal, so lastFailure() already answers for it when slots run.
void ConnectionEngine::failConnect(ConnectFailure::Cause cause, int code, const QString &text, bool message)
{
    m_lastFailure = ConnectFailure{cause, code, text};
    m_lastFailure->message = message;
    qCDebug(lcConnection) << "connect failed:" << int(cause) << code;
    Q_EMIT connectFailed(*m_lastFailure);
}

void ConnectionEngine::runConnect(const ConnectionTarget &target, Entry entry)
{
    // The program is ending: nothing new is dialled (the shutdown puts the network back).
    if (Wait::quitRequested())
        return;
    // Both are set before the steps run, because abandonConnect and holdsMessages read m_entry.
    // They are replaced even when the line name turns out blank; in that case the serial, the
    // phase and a tunnel that is up stay untouched.
    m_target = target;
    m_entry = entry;
    if (target.lineName.trimmed().isEmpty()) {
        Q_EMIT lineChoiceMissing();
        return;
    }
    // Raising the serial makes any earlier connect that is still waiting give up. The local copy
    // is this connect's own number, to be compared after its waits.
    const quint64 serial = ++m_serial;
    m_lastFailure.reset();
    m_dropTold = false;
    applyConnectLock();
    update([](ConnectionView &v) { v.connected = false; });
    setPhase(Phase::Preparing);
    // The previous dial goes before the steps start, since there is only one handle and one entry
    // name to keep track of it.
    tearDown();

    // Each step ends the connect itself when it fails (a message, the disconnect, the failure).
    if (!m_steps.accountAndLineUsable(target, entry == Entry::Command) || !m_steps.networkMayChange() ||
        !engageProtection() || !m_steps.prepareNetwork(target.server, m_settings))
        return;
    // The protection is already engaged at this point, so the server has to be let through before
    // the dial. It comes after prepareNetwork, which refuses an address that cannot be a server.
    m_protection.allowServer(target.server);
    const int mode = langmode();
    update([&](ConnectionView &v) {
        v.statusPanel1 = ConnectionTexts::connectingPanel(mode);
        v.statuslabel = ConnectionTexts::connectingStatus(mode);
        v.linelabel = ConnectionTexts::linePrefix(mode) + target.lineName;
    });
    if (target.protocol == DialProtocol::L2tp && !m_steps.prepareL2tp(serial))
        return;
    // Kept in a member as well as passed on, so checkcode() reports the code this connect used.
    m_checkcode = m_steps.checkcode();
    m_serverip = target.server;
    DialCredentials credentials;
    if (!m_steps.chooseCredentials(target, m_checkcode, serial, credentials, m_ownaccount) ||
        !startDial(credentials))
        return;

    // Reached once the dial has started, not once it is up. The IP change's own connect skips
    // this, because the change is already running.
    if (entry == Entry::Command) {
        if (const auto interval = autoChangeInterval())
            Q_EMIT autoChangeStartRequested(*interval);
    }
}

// True means only that the dial is under way; whether it succeeds is learnt later from the timers.
// The entry must be written before the dial, which refers to it by name.
bool ConnectionEngine::startDial(const DialCredentials &credentials)
{
    const QDateTime now = m_now();
    m_entryname = ConnectionFormats::entryName(now);
    // The generator yields one digit, 0 to 9, at each call. Name and id are built from the same
    // moment.
    m_uniqueid = ConnectionFormats::uniqueId(now, [] { return int(QRandomGenerator::global()->bounded(10)); });
    if (!m_steps.writeEntry(m_entryname, m_target, credentials))
        return false;

    // Cleared first so that, if the dial fails without setting a handle, tearDown finds 0 and does
    // not hang up a stale one.
    m_connhandle = 0;
    const int started = m_dialer->dial(m_entryname, &m_connhandle);
    if (started != 0) {
        // The dial's own text, or what this computer lacks in the user's language.
        const DialCause cause = m_dialer->lastErrorCause();
        const QString text = ConnectionTexts::dialNotStarted(
            langmode(), started,
            cause.known() ? ConnectionTexts::dialCause(langmode(), cause) : m_dialer->lastErrorText());
        showStatusText(text);
        // The routes prepared above stay, as after any failed dial start.
        applyConnectRelease();
        // Removes the entry that writeEntry has just made for this dial.
        tearDown();
        protectionAfterTunnel();
        setPhase(Phase::Idle);
        // Comes after Idle, so a slot sees a finished connect. Unlike dialFailed, this path does
        // not call afterVerdict, so a dial that never started asks for no immediate IP change.
        failConnect(ConnectFailure::Cause::DialNotStarted, started, text, false);
        return false;
    }

    m_dialupstatus.start();
    m_Timer2.start();
    m_traffic.start();
    m_dialupcheck.start();
    // Online time counts from the dial's start, not from the moment the tunnel is up: a dial
    // started at 12:00:00 and up at 12:00:05 is given as 65,000 ms at 12:01:05.
    m_connecttime = m_now();
    update([](ConnectionView &v) {
        v.btnConnEnabled = false;
        v.datalabel.clear();
    });
    // Leaving Preparing also makes stillPreparing false for this connect's serial.
    setPhase(Phase::Dialling);
    return true;
}

void ConnectionEngine::tearDown()
{
    if (!m_dialer)
        return;
    // A failed hang-up keeps the handle, so the next tear-down tries again.
    if (m_connhandle != 0 && m_dialer->hangUp(m_connhandle, Intervals::hangUpWait))
        m_connhandle = 0;
    // A second look by name, for a dial that is active under our entry although the handle did not
    // end it. For a tunnel that came up normally the entry is already deleted by dialSucceeded,
    // and the handle alone does the work.
    if (!m_entryname.isEmpty() && m_dialer->entryExists(m_entryname)) {
        QString activeEntry;
        const DialHandle active = m_dialer->activeDial(&activeEntry);
        // The name must match, so a dial that belongs to another entry is left alone.
        if (active != 0 && activeEntry == m_entryname)
            m_dialer->hangUp(active, Intervals::hangUpWait);
        m_dialer->deleteEntry(m_entryname);
    }
}

void ConnectionEngine::stopForShutdown()
{
    // A connect waiting in one of its steps finds its number outdated and stops. The timers and
    // the drop watch are stopped before the hang-up, so it is not taken for a drop and redialled.
    ++m_serial;
    for (QTimer *timer : {&m_dialupstatus, &m_dialupcheck, &m_Timer2})
        timer->stop();
    m_traffic.stop();
    m_dropWatch.stop();
    m_reports.stop();
    tearDown();
    update([](ConnectionView &v) { v.connected = false; });
    setPhase(Phase::Idle);
}

// ---- Transitions -------------------------------------------------------------------------------

void ConnectionEngine::applyConnectLock()
{
    // Disconnect stays available while everything else is locked, so the user can break off a
    // connect that is still preparing.
    update([](ConnectionView &v) {
        v.controlsLocked = true;
        v.btnConnEnabled = false;
        v.btnDisconnEnabled = true;
    });
}

// Shared by every way a connection ends, and more than a change of buttons: it also stops the
// traffic line and the reports. The dial's timers and the drop watch are not touched, so callers
// stop those themselves where they need to.
void ConnectionEngine::applyConnectRelease()
{
    m_traffic.stop();
    m_reports.stop();
    update([](ConnectionView &v) {
        v.controlsLocked = false;
        v.btnConnEnabled = true;
        v.btnDisconnEnabled = false;
        v.connected = false;
        v.dnsWarning.clear();
    });
}

// Callers hang up first and then put the routes and the DNS back. A dial that failed to start does
// not come through here.
void ConnectionEngine::undoTunnelNetwork()
{
    m_network.routes().connectionEnded();
    m_network.dns().restorelocaldns();
}

void ConnectionEngine::dialSucceeded()
{
    const int mode = langmode();
    update([&](ConnectionView &v) {
        v.connected = true;
        v.statuslabel = ConnectionTexts::connectedStatus(mode);
        v.statuslabelRed = true;
        v.statusPanel1 = ConnectionTexts::connectedPanel(mode);
        v.btnDisconnEnabled = true;
    });
    if (m_dialer) {
        // The tunnel's address, name servers and interface are known only now that the dial is up.
        // The DNS is applied before the warning below is worked out, because that text depends on
        // the protection in force.
        const DialProjection tunnel = m_dialer->projection(m_connhandle);
        m_network.dns().applyAfterConnect(tunnel.localAddress, tunnel.dnsServers);
        // The tunnel's own traffic is let through from now on.
        m_protection.tunnelUp(tunnel.interfaceName);
    }
    update([&](ConnectionView &v) { v.dnsWarning = dnsWarningText(mode, dnsInForce().protection); });
    m_traffic.keepRunning();
    if (m_dialer)
        m_dialer->deleteEntry(m_entryname); // the tunnel stays up without its entry
    m_dropWatch.start();
    // Both the verdict and the poll stop, so neither runs the success steps a second time. Timer2
    // is left running, since it still has to announce the connection.
    m_dialupcheck.stop();
    m_dialupstatus.stop();
    m_reports.start(m_ownaccount); // the reports and the current IP
    m_app.session.expirenotices = 0;
    // Set after the DNS, the protection and the reports are in place, so listeners to the phase or
    // to connectionUp find the connection set up.
    setPhase(Phase::Connected);
    Q_EMIT connectionUp();
}

void ConnectionEngine::dialFailed(int code, const DialCause &cause)
{
    // The error's text, and under it what the dialer saw (a program missing, no PPP in the
    // kernel, pppd's status and last words), which the code alone hides.
    QString text = ConnectionTexts::dialError(langmode(), code);
    if (cause.known())
        text += QLatin1Char('\n') + ConnectionTexts::dialCause(langmode(), cause);
    showStatus(text);
    applyConnectRelease();
    // A step can end the connect through here before any dial exists, for example over an unusable
    // server address, so the handle may be 0.
    if (m_dialer && m_connhandle != 0)
        m_dialer->resetCounters(m_connhandle);
    tearDown();
    m_dialupcheck.stop();
    m_dialupstatus.stop();
    m_app.session.expirenotices = 0;
    undoTunnelNetwork();
    update([](ConnectionView &v) { v.localiplabel.clear(); });
    protectionAfterTunnel();
    setPhase(Phase::Idle);
    // The failure carries the full error text. That matters when protectionAfterTunnel has just
    // replaced the status line with its own notice.
    failConnect(ConnectFailure::Cause::DialError, code, text, false);
    // Last, because the owner may answer with a new connect, which should find this one finished
    // and Idle.
    afterVerdict();
}

// The counterpart of dialFailed for a dial that reported neither success nor an error in time. Its
// code is 0, as there is no error number to pass on. It does not call afterVerdict, because
// dialupcheckTimer does so for both outcomes.
void ConnectionEngine::noVerdict()
{
    const QString text = ConnectionTexts::noVerdict(langmode());
    update([&](ConnectionView &v) {
        v.connected = false;
        v.statuslabel = text;
        v.statuslabelRed = true;
    });
    applyConnectRelease();
    tearDown();
    undoTunnelNetwork();
    update([](ConnectionView &v) { v.localiplabel.clear(); });
    protectionAfterTunnel();
    setPhase(Phase::Idle);
    failConnect(ConnectFailure::Cause::NoVerdict, 0, text, false);
}

void ConnectionEngine::afterVerdict()
{
    if (const auto interval = autoChangeInterval())
        Q_EMIT immediateChangeRequested(*interval);
}

void ConnectionEngine::watchFoundNoTunnel()
{
    // A tunnel that was up has gone; or no connect came since a drop was told, which is told again
    // at every tick until the user acts.
    if (m_view.connected || m_dropTold) {
        dropped();
        return;
    }
    // The last connect (the user's or a redial) never came up: its failure stays on the status
    // line, and there is no drop to tell. With redial on, the line is dialled again.
    m_dropWatch.afterDrop(m_settings, [this] { connectLine(m_target); });
}

void ConnectionEngine::dropped()
{
    // Stays set until runConnect clears it, which is how a later tick knows that this drop is
    // still unanswered.
    m_dropTold = true;
    ++m_serial;
    const int mode = langmode();
    update([&](ConnectionView &v) {
        v.connected = false;
        v.statuslabel = ConnectionTexts::droppedStatus(mode);
        v.statuslabelRed = true;
    });
    Q_EMIT balloon(ConnectionTexts::droppedBalloonTitle(mode), ConnectionTexts::droppedBalloonText(mode));
    applyConnectRelease();
    tearDown();
    m_dialupcheck.stop();
    m_app.session.expirenotices = 0;
    undoTunnelNetwork();
    setPhase(Phase::Idle);
    Q_EMIT connectionDropped();
    // Runs before afterDrop and without dropped() having stopped the watch: protectionAfterTunnel
    // takes an active watch with redial on as a sign that a tunnel will return, and keeps the
    // protection for it.
    protectionAfterTunnel();
    // Comes last, since a redial enters runConnect and raises the serial and phase again. The
    // function reads m_target when it runs, so it dials the target of the latest connect.
    m_dropWatch.afterDrop(m_settings, [this] { connectLine(m_target); });
}

void ConnectionEngine::endConnection(bool stopAutoChange, bool byUser)
{
    // Outdates a connect that is still waiting in a step, so it cannot go on to dial after the
    // disconnect.
    ++m_serial;
    setPhase(Phase::Disconnecting);
    const int mode = langmode();
    applyConnectRelease();
    update([&](ConnectionView &v) {
        v.statusPanel1 = ConnectionTexts::disconnectedPanel(mode);
        v.statuslabel = ConnectionTexts::disconnectedStatus(mode);
        v.linelabelRed = false;
        v.datalabelRed = false;
    });
    if (m_dialer && m_connhandle != 0)
        m_dialer->resetCounters(m_connhandle);
    m_dialupcheck.stop();
    // Must stop before the hang-up below, or the watch could report the intended disconnect as a
    // drop and redial.
    m_dropWatch.stop();
    tearDown();
    if (stopAutoChange)
        Q_EMIT autoChangeStopRequested();
    undoTunnelNetwork();
    update([](ConnectionView &v) { v.localiplabel.clear(); });
    setPhase(Phase::Idle);
    // The status set above is provisional: if the protection keeps blocking, its notice takes the
    // place of the disconnected text. With byUser true it is released instead.
    protectionAfterTunnel(byUser);
}

// ---- Leak protection ---------------------------------------------------------------------------

bool ConnectionEngine::engageProtection()
{
    QString why;
    const ConnectionProtection::Engaged engaged = m_protection.engage(m_settings, &why);
    if (engaged == ConnectionProtection::Engaged::AsAsked)
        return true;
    const int mode = langmode();
    if (engaged == ConnectionProtection::Engaged::Ipv6Unprotected) {
        // IPv6 protection alone does not keep the user offline: the connect goes on, and says so.
        showStatus(ProtectionTexts::ipv6Unprotected(mode, why));
        return true;
    }
    const QString text = ProtectionTexts::killSwitchUnavailable(mode, why);
    // The disconnect comes first because endConnection writes its own status; showing the reason
    // before it would lose the text.
    abandonConnect();
    showStatus(text);
    failConnect(ConnectFailure::Cause::ProtectionUnavailable, 0, text, false);
    return false;
}

void ConnectionEngine::protectionAfterTunnel(bool release)
{
    // A release overrides everything else. Otherwise one reason to expect another tunnel is
    // enough: with the kill switch off, a connect command, redial on and the watch active, this is
    // true; with the watch stopped it is false.
    const bool comesBack = !release && (m_settings.killswitch || m_entry == Entry::IpChange ||
                                        (m_settings.redialcheck && m_dropWatch.timer().isActive()));
    if (m_protection.noTunnel(comesBack)) {
        // Nothing goes out but through a tunnel: say so, and let the user end it.
        const QString text = ProtectionTexts::blockedStatus(langmode());
        update([&](ConnectionView &v) {
            v.statuslabel = text;
            v.statuslabelRed = true;
            // The release of the controls has just disabled this button. It is enabled again
            // because disconnectLine is the way to lift the block when no tunnel is left to end.
            v.btnDisconnEnabled = true;
        });
    }
}

// ---- Timers ------------------------------------------------------------------------------------

void ConnectionEngine::dialupstatusTimer()
{
    // State and cause are taken from one reading, so the cause passed to dialFailed belongs to the
    // code beside it. A state that is neither connected nor an error leaves the poll to try again
    // at the next tick.
    const DialStatus status = dialStatus();
    if (status.state == DialState::Connected) {
        dialSucceeded();
        return;
    }
    update([](ConnectionView &v) { v.statuslabelRed = true; });
    if (isDialError(status.state))
        dialFailed(status.state, status.cause);
}

void ConnectionEngine::dialupcheckTimer()
{
    // The timer repeats, so it is stopped before anything else; a second tick would judge the same
    // dial again.
    m_dialupcheck.stop();
    // One verdict per dial: a dial that is up now runs the success steps once (the poll, which
    // stops with them, does not repeat them); anything else has failed.
    if (dialState() == DialState::Connected)
        dialSucceeded();
    else
        noVerdict();
    if (m_dialer)
        m_dialer->deleteEntry(m_entryname);
    afterVerdict();
    m_app.session.expirenotices = 0;
}

// Tries again at each tick until the tunnel is up, then announces it once and stops itself. It is
// separate from dialSucceeded, so the balloon and the move to the tray wait for this timer's tick.
void ConnectionEngine::Timer2Timer()
{
    if (dialState() != DialState::Connected)
        return;
    const int mode = langmode();
    update([&](ConnectionView &v) {
        v.statuslabel = ConnectionTexts::connectedStatus(mode);
        v.statusPanel1 = ConnectionTexts::connectedPanel(mode);
    });
    if (m_settings.taskmincheck)
        Q_EMIT minimiseToTrayRequested();
    Q_EMIT trayHintRequested(m_app.title());
    Q_EMIT balloon(m_app.title(), ConnectionTexts::connectedBalloon(mode, m_app.session.loginuser,
                                                                    m_app.session.accountinfo));
    m_Timer2.stop();
    Q_EMIT stopBatchTestRequested();
}

// An empty line stands for no tunnel; the counters are read only while the dial is connected.
QString ConnectionEngine::trafficLine()
{
    if (dialState() != DialState::Connected)
        return {};
    return ConnectionFormats::trafficText(langmode(), m_dialer->counters(m_connhandle), m_connecttime.msecsTo(m_now()));
}

void ConnectionEngine::showTraffic(const QString &line)
{
    update([&](ConnectionView &v) {
        v.datalabel = line;
        v.statusPanel2 = line;
        v.datalabelRed = true;
        v.statuslabelRed = true;
        v.linelabelRed = true;
    });
}

void ConnectionEngine::cutOffByService(const QString &status, const QString &message)
{
    // The connection is cut before the user reads why.
    disconnectLine();
    // Replaces the disconnected text that disconnectLine has just set. That call also stops the
    // automatic change and releases the leak protection, as a disconnect by the user does.
    showStatusText(status);
    m_app.messages().show({Message::Kind::Information, m_app.title(), message});
    Q_EMIT cutOff();
}
