#include "connection/ConnectionEngine.h"

#include "connection/ConnectionFormats.h"
#include "connection/ConnectionTexts.h"
#include "core/AppContext.h"
#include "core/Helpers.h"
#include "core/Intervals.h"
#include "core/Ipv4.h"
#include "core/MessagePresenter.h"
#include "core/Wait.h"
#include "netconfig/NetworkConfig.h"
#include "platform/Platform.h"
#include "service/HttpTransport.h"
#include "service/LineAuthorisation.h"
#include "service/ServiceProfile.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

namespace {

Q_LOGGING_CATEGORY(lcConnection, "kelvo.connection", QtWarningMsg)

// The dial's code for a server that cannot be reached by its name or address.
constexpr int kServerUnusable = 868;

bool isDialError(int state)
{
    return state > DialState::NoConnection && state <= 1000;
}

} // namespace

ConnectionEngine::ConnectionEngine(AppContext &app, NetworkConfig &network, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_network(network)
    , m_dialer(app.platform().dialer.get())
    , m_l2tp(app, app.platform().l2tp.get())
    , m_reports(app, *this)
    , m_dropWatch([this] { return dialState() == DialState::Connected; }, [this] { return m_phase == Phase::Preparing || m_phase == Phase::Dialling; })
    , m_traffic([this] { return trafficLine(); })
{
    const auto arm = [this](QTimer &timer, int ms, void (ConnectionEngine::*handler)()) {
        timer.setInterval(Intervals::scaled(ms));
        connect(&timer, &QTimer::timeout, this, handler);
    };
    arm(m_dialupstatus, Intervals::dialupstatus, &ConnectionEngine::dialupstatusTimer);
    arm(m_dialupcheck, Intervals::dialupcheck, &ConnectionEngine::dialupcheckTimer);
    arm(m_Timer2, Intervals::Timer2, &ConnectionEngine::Timer2Timer);
    connect(&m_dropWatch, &DropWatch::tunnelGone, this, &ConnectionEngine::dropped);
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

ConnectionEngine::~ConnectionEngine() = default;

int ConnectionEngine::langmode() const
{
    return m_app.session.langmode;
}

void ConnectionEngine::update(const std::function<void(ConnectionView &)> &change)
{
    ConnectionView next = m_view;
    change(next);
    if (next == m_view)
        return;
    m_view = next;
    Q_EMIT changed();
}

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
    if (!m_dialer || m_connhandle == 0)
        return DialState::NoConnection;
    return m_dialer->status(m_connhandle).state;
}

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
    endConnection(true);
}

void ConnectionEngine::disconnectForIpChange()
{
    endConnection(false);
}

void ConnectionEngine::forceL2tpSettings()
{
    m_l2tp.force();
}

void ConnectionEngine::showStatus(const QString &text)
{
    update([&](ConnectionView &v) {
        v.statuslabel = text;
        v.statuslabelRed = true;
    });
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

void ConnectionEngine::abandonConnect()
{
    endConnection(m_entry == Entry::Command);
}

bool ConnectionEngine::usableServer(const QString &address) const
{
    const auto value = Ipv4::parse(address);
    if (!value)
        return false;
    return Ipv4::isUnicastHost(*value) ||
           (Ipv4::isLoopback(*value) && m_dialer && m_dialer->acceptsLoopbackServers());
}

bool ConnectionEngine::stillPreparing(quint64 serial) const
{
    return serial == m_serial && m_phase == Phase::Preparing && !Wait::quitRequested();
}

void ConnectionEngine::failConnect(ConnectFailure::Cause cause, int code, const QString &text)
{
    m_lastFailure = ConnectFailure{cause, code, text};
    qCDebug(lcConnection) << "connect failed:" << int(cause) << code;
    Q_EMIT connectFailed(*m_lastFailure);
}

void ConnectionEngine::runConnect(const ConnectionTarget &target, Entry entry)
{
    // The program is ending: nothing new is dialled (the shutdown puts the network back).
    if (Wait::quitRequested())
        return;
    m_target = target;
    m_entry = entry;
    if (target.lineName.trimmed().isEmpty()) {
        Q_EMIT lineChoiceMissing();
        return;
    }
    const quint64 serial = ++m_serial;
    m_lastFailure.reset();
    applyConnectLock();
    update([](ConnectionView &v) { v.connected = false; });
    setPhase(Phase::Preparing);
    tearDown();

    // Each step ends the connect itself when it fails (a message, the disconnect, the failure).
    if (!accountAndLineUsable(entry) || !prepareNetwork())
        return;
    const int mode = langmode();
    update([&](ConnectionView &v) {
        v.statusPanel1 = ConnectionTexts::connectingPanel(mode);
        v.statuslabel = ConnectionTexts::connectingStatus(mode);
        v.linelabel = ConnectionTexts::linePrefix(mode) + target.lineName;
    });
    if (target.protocol == DialProtocol::L2tp && !prepareL2tp(serial))
        return;
    // The same code at every connect of the account, whatever the line.
    const Session &session = m_app.session;
    const QString authchain1 = deriveAuthchain1(session.usertoken, session.passtoken, m_app.profile());
    m_checkcode = deriveCheckcode(authchain1, deriveAuthchain2(authchain1, m_app.profile()), m_app.profile());
    m_serverip = target.server;
    DialCredentials credentials;
    if (!chooseCredentials(credentials, serial) || !startDial(credentials))
        return;

    if (entry == Entry::Command) {
        if (const auto interval = autoChangeInterval())
            Q_EMIT autoChangeStartRequested(*interval);
    }
}

void ConnectionEngine::say(const QString &text)
{
    m_app.messages().show({Message::Kind::Information, m_app.title(), text});
}

bool ConnectionEngine::accountAndLineUsable(Entry entry)
{
    using Cause = ConnectFailure::Cause;
    if (entry == Entry::Command && m_app.session.accountexpired == QLatin1String("2")) {
        say(ConnectionTexts::accountExpired());
        disconnectLine();
        failConnect(Cause::AccountExpired, 0, ConnectionTexts::accountExpired());
        return false;
    }
    if (!m_target.lineFound) {
        const QString text = ConnectionTexts::lineMissing(langmode());
        say(text);
        abandonConnect();
        failConnect(Cause::LineMissing, 0, text);
        return false;
    }
    return true;
}

bool ConnectionEngine::prepareNetwork()
{
    // A line address that cannot be a server is refused before anything changes, as a server
    // name that does not resolve is. A name that does not resolve yet (with the block, name lookup
    // needs the DNS host routes the preparation makes) is looked at again below.
    const QString server = m_target.server;
    QString address;
    const bool resolved = resolvehost(server, address);
    if ((resolved && !usableServer(address)) || (!resolved && Ipv4::isOtherNumericForm(server))) {
        qCDebug(lcConnection) << "the line's server" << server << "cannot be a server";
        dialFailed(kServerUnusable);
        return false;
    }

    // Routes first: the server and the DNS servers stay reachable outside the tunnel. The
    // direct route belongs to the global mode, the only one the selector offers.
    bool unusable = false;
    m_network.routes().prepareBeforeDial(m_settings.routetype == 0 ? m_app.session.directip : QString(),
                                         m_settings.stoplocalcheck, m_network.dns().localdns(), [&] {
                                             QString resolvedNow;
                                             if (!resolvehost(server, resolvedNow))
                                                 return QString();
                                             unusable = !usableServer(resolvedNow);
                                             return unusable ? QString() : resolvedNow;
                                         });
    if (unusable) {
        dialFailed(kServerUnusable);
        return false;
    }
    return true;
}

bool ConnectionEngine::prepareL2tp(quint64 serial)
{
    const auto ready = m_l2tp.check([this](const QString &status) {
        update([&](ConnectionView &v) {
            v.statuslabel = status;
            v.statuslabelRed = true;
        });
    });
    if (!stillPreparing(serial))
        return false; // disconnected (or quitting) while the services restarted
    if (ready == L2tpPreparation::Result::Unsupported) {
        abandonConnect();
        failConnect(ConnectFailure::Cause::L2tpUnsupported, 0, ConnectionTexts::l2tpUnsupported(langmode()));
        return false;
    }
    return true;
}

bool ConnectionEngine::startDial(const DialCredentials &credentials)
{
    using Cause = ConnectFailure::Cause;
    const int mode = langmode();
    const QDateTime now = m_now();
    m_entryname = ConnectionFormats::entryName(now);
    m_uniqueid = ConnectionFormats::uniqueId(now, [] { return int(QRandomGenerator::global()->bounded(10)); });
    DialEntry dialEntry;
    dialEntry.name = m_entryname;
    dialEntry.server = m_target.server;
    dialEntry.protocol = m_target.protocol;
    dialEntry.deviceName = ConnectionFormats::deviceName(m_target.protocol, mode);
    // 128-bit encryption is a PPTP choice; L2TP keeps the optional set.
    dialEntry.requireMaxEncryption = m_target.encrypt128 && m_target.protocol == DialProtocol::Pptp;

    int written = m_dialer ? m_dialer->writeEntry(dialEntry) : -1;
    if (written == 0)
        written = m_dialer->setCredentials(m_entryname, credentials);
    if (written != 0) {
        say(ConnectionTexts::connectionHelp(mode));
        abandonConnect();
        failConnect(Cause::EntryNotWritten, written, ConnectionTexts::connectionHelp(mode));
        return false;
    }

    m_connhandle = 0;
    const int started = m_dialer->dial(m_entryname, &m_connhandle);
    if (started != 0) {
        const QString text = ConnectionTexts::dialNotStarted(mode, started, m_dialer->lastErrorText());
        update([&](ConnectionView &v) { v.statuslabel = text; });
        // The routes prepared above stay, as after any failed dial start.
        applyConnectRelease();
        tearDown();
        setPhase(Phase::Idle);
        failConnect(Cause::DialNotStarted, started, text);
        return false;
    }

    m_dialupstatus.start();
    m_Timer2.start();
    m_traffic.start();
    m_dialupcheck.start();
    m_connecttime = m_now();
    update([](ConnectionView &v) {
        v.btnConnEnabled = false;
        v.datalabel.clear();
    });
    setPhase(Phase::Dialling);
    return true;
}

bool ConnectionEngine::chooseCredentials(DialCredentials &credentials, quint64 serial)
{
    using Cause = ConnectFailure::Cause;
    const Session &session = m_app.session;
    const int mode = langmode();
    // The tunnel gets bytes: the account's own name and password in the service's code page, as
    // the login sent them; what the line authorisation hands out exactly as the service sent it
    // (its decoded texts hold one byte in each character).
    const HttpTransport transport(m_app.profile().codePage);
    const auto handedOut = [](const QString &decoded) { return decoded.toLatin1(); };
    if (const auto user = ConnectionFormats::ownUserForKind(m_target.kind, session.loginuser)) {
        credentials = {transport.encode(*user), transport.encode(session.loginpass)};
        m_ownaccount = true;
        return true;
    }
    const LineCredentials answer =
        requestLineAuthorisation(session, m_target.server, m_checkcode, m_app.profile(), transport);
    if (!stillPreparing(serial))
        return false; // disconnected (or quitting) while the service was asked
    switch (answer.kind) {
    case LineCredentials::Kind::NoAnswer: {
        abandonConnect();
        const QString text = LineCredentials::noAnswerStatus(mode);
        update([&](ConnectionView &v) { v.statuslabel = text; });
        failConnect(Cause::AuthorisationNoAnswer, 0, text);
        return false;
    }
    case LineCredentials::Kind::Unusable: {
        const QString text = LineCredentials::unusableMessage(mode);
        m_app.messages().show({Message::Kind::Information, m_app.title(), text});
        abandonConnect();
        failConnect(Cause::AuthorisationRefused, 0, text);
        return false;
    }
    case LineCredentials::Kind::Full:
        credentials = {handedOut(answer.userName), handedOut(answer.password)};
        break;
    case LineCredentials::Kind::UserOnly:
        credentials = {handedOut(answer.userName), transport.encode(answer.password)};
        break;
    case LineCredentials::Kind::OwnAccount:
        credentials = {transport.encode(answer.userName), transport.encode(answer.password)};
        break;
    }
    m_ownaccount = answer.ownaccount;
    return true;
}

void ConnectionEngine::tearDown()
{
    if (!m_dialer)
        return;
    // A failed hang-up keeps the handle, so the next tear-down tries again.
    if (m_connhandle != 0 && m_dialer->hangUp(m_connhandle, Intervals::hangUpWait))
        m_connhandle = 0;
    if (!m_entryname.isEmpty() && m_dialer->entryExists(m_entryname)) {
        QString activeEntry;
        const DialHandle active = m_dialer->activeDial(&activeEntry);
        if (active != 0 && activeEntry == m_entryname)
            m_dialer->hangUp(active, Intervals::hangUpWait);
        m_dialer->deleteEntry(m_entryname);
    }
}

void ConnectionEngine::stopForShutdown()
{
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
    update([](ConnectionView &v) {
        v.controlsLocked = true;
        v.btnConnEnabled = false;
        v.btnDisconnEnabled = true;
    });
}

void ConnectionEngine::applyConnectRelease()
{
    m_traffic.stop();
    m_reports.stop();
    update([](ConnectionView &v) {
        v.controlsLocked = false;
        v.btnConnEnabled = true;
        v.btnDisconnEnabled = false;
        v.connected = false;
    });
}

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
    if (m_dialer)
        m_network.dns().applyPresetAfterConnect(m_dialer->projection(m_connhandle).localAddress);
    m_traffic.keepRunning();
    if (m_dialer)
        m_dialer->deleteEntry(m_entryname); // the tunnel stays up without its entry
    m_dropWatch.start();
    m_dialupcheck.stop();
    m_dialupstatus.stop();
    m_reports.start(m_ownaccount); // the reports and the current IP
    m_app.session.expirenotices = 0;
    setPhase(Phase::Connected);
    Q_EMIT connectionUp();
}

void ConnectionEngine::dialFailed(int code)
{
    const QString text = ConnectionTexts::dialError(langmode(), code);
    update([&](ConnectionView &v) {
        v.statuslabel = text;
        v.statuslabelRed = true;
    });
    applyConnectRelease();
    if (m_dialer && m_connhandle != 0)
        m_dialer->resetCounters(m_connhandle);
    tearDown();
    m_dialupcheck.stop();
    m_dialupstatus.stop();
    m_app.session.expirenotices = 0;
    undoTunnelNetwork();
    update([](ConnectionView &v) { v.localiplabel.clear(); });
    setPhase(Phase::Idle);
    failConnect(ConnectFailure::Cause::DialError, code, text);
    afterVerdict();
}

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
    setPhase(Phase::Idle);
    failConnect(ConnectFailure::Cause::NoVerdict, 0, text);
}

void ConnectionEngine::afterVerdict()
{
    if (const auto interval = autoChangeInterval())
        Q_EMIT immediateChangeRequested(*interval);
}

void ConnectionEngine::dropped()
{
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
    m_dropWatch.afterDrop(m_settings, [this] { connectLine(m_target); });
}

void ConnectionEngine::endConnection(bool stopAutoChange)
{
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
    m_dropWatch.stop();
    tearDown();
    if (stopAutoChange)
        Q_EMIT autoChangeStopRequested();
    undoTunnelNetwork();
    update([](ConnectionView &v) { v.localiplabel.clear(); });
    setPhase(Phase::Idle);
}

// ---- Timers ------------------------------------------------------------------------------------

void ConnectionEngine::dialupstatusTimer()
{
    const int state = dialState();
    if (state == DialState::Connected) {
        dialSucceeded();
        return;
    }
    update([](ConnectionView &v) { v.statuslabelRed = true; });
    if (isDialError(state))
        dialFailed(state);
}

void ConnectionEngine::dialupcheckTimer()
{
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
    update([&](ConnectionView &v) { v.statuslabel = status; });
    m_app.messages().show({Message::Kind::Information, m_app.title(), message});
    Q_EMIT cutOff();
}
