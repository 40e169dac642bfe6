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
#include "service/ExpiryCheck.h"
#include "service/HttpTransport.h"
#include "service/LineAuthorisation.h"
#include "service/ServiceProfile.h"
#include "service/SessionReport.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

Q_LOGGING_CATEGORY(lcConnection, "kelvo.connection", QtWarningMsg)

void enable(QTimer &timer)
{
    if (!timer.isActive())
        timer.start();
}

// The dial's code for a server that cannot be reached by its name or address.
constexpr int kServerUnusable = 868;

bool isDialError(int state)
{
    return state > DialState::NoConnection && state <= 1000;
}

// An interval of the user's whole seconds plus extraMs, scaled, computed in 64 bits: a huge value
// gives the longest interval a timer holds (about 24.8 days), never one that wrapped around into a
// timer firing every millisecond. Empty for a text that is not a whole number of at least minimum.
std::optional<int> secondsInterval(const QString &text, qint64 minimum, int extraMs = 0)
{
    bool whole = false;
    const qint64 seconds = text.toLongLong(&whole);
    if (!whole || seconds < minimum)
        return std::nullopt;
    constexpr qint64 longest = std::numeric_limits<int>::max();
    const double scaled = (double(std::min(seconds, longest)) * 1000 + extraMs) * Intervals::scale();
    if (scaled >= double(longest))
        return int(longest);
    return std::max(1, int(std::llround(scaled)));
}

} // namespace

ConnectionEngine::ConnectionEngine(AppContext &app, NetworkConfig &network, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_network(network)
    , m_dialer(app.platform().dialer.get())
    , m_l2tp(app, app.platform().l2tp.get())
    , m_ipshow(app.profile().codePage)
{
    const auto arm = [this](QTimer &timer, int ms, void (ConnectionEngine::*handler)()) {
        timer.setInterval(Intervals::scaled(ms));
        connect(&timer, &QTimer::timeout, this, handler);
    };
    arm(m_dialupstatus, Intervals::dialupstatus, &ConnectionEngine::dialupstatusTimer);
    arm(m_dialupcheck, Intervals::dialupcheck, &ConnectionEngine::dialupcheckTimer);
    arm(m_Timer2, Intervals::Timer2, &ConnectionEngine::Timer2Timer);
    arm(m_rast12, Intervals::rast12, &ConnectionEngine::rast12Timer);
    arm(m_autodialstatus, Intervals::autodialstatusFirst, &ConnectionEngine::autodialstatusTimer);
    arm(m_statuscheck, Intervals::statuscheck, &ConnectionEngine::statuscheckTimer);
    arm(m_datecheck, Intervals::datecheck, &ConnectionEngine::datecheckTimer);
    connect(&m_ipshow, &CurrentIpWorker::finished, this, &ConnectionEngine::onCurrentIp);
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
    return secondsInterval(m_settings.acltime, 30, Intervals::autochangeExtra);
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
    using Cause = ConnectFailure::Cause;
    // The program is ending: nothing new is dialled (the shutdown puts the network back).
    if (Wait::quitRequested())
        return;
    m_target = target;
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

    Session &session = m_app.session;
    const int mode = langmode();
    const auto say = [this](const QString &text) {
        m_app.messages().show({Message::Kind::Information, m_app.title(), text});
    };

    if (entry == Entry::Command && session.accountexpired == QLatin1String("2")) {
        say(ConnectionTexts::accountExpired());
        disconnectLine();
        failConnect(Cause::AccountExpired, 0, ConnectionTexts::accountExpired());
        return;
    }
    if (!target.lineFound) {
        say(ConnectionTexts::lineMissing(mode));
        disconnectLine();
        failConnect(Cause::LineMissing, 0, ConnectionTexts::lineMissing(mode));
        return;
    }

    // A line address that cannot be a server is refused before anything changes, as a server
    // name that does not resolve is. A name that does not resolve yet (with the block, name lookup
    // needs the DNS host routes the preparation makes) is looked at again below.
    const QString server = target.server;
    QString address;
    const bool resolved = resolvehost(server, address);
    if ((resolved && !usableServer(address)) || (!resolved && Ipv4::isOtherNumericForm(server))) {
        qCDebug(lcConnection) << "the line's server" << server << "cannot be a server";
        dialFailed(kServerUnusable);
        return;
    }

    // Routes first: the server and the DNS servers stay reachable outside the tunnel. The
    // direct route belongs to the global mode, the only one the selector offers.
    bool unusable = false;
    m_network.routes().prepareBeforeDial(m_settings.routetype == 0 ? session.directip : QString(),
                                         m_settings.stoplocalcheck, m_network.dns().localdns(), [&] {
                                             QString resolvedNow;
                                             if (!resolvehost(server, resolvedNow))
                                                 return QString();
                                             unusable = !usableServer(resolvedNow);
                                             return unusable ? QString() : resolvedNow;
                                         });
    if (unusable) {
        dialFailed(kServerUnusable);
        return;
    }

    update([&](ConnectionView &v) {
        v.statusPanel1 = ConnectionTexts::connectingPanel(mode);
        v.statuslabel = ConnectionTexts::connectingStatus(mode);
        v.linelabel = ConnectionTexts::linePrefix(mode) + target.lineName;
    });

    if (target.protocol == DialProtocol::L2tp) {
        const auto ready = m_l2tp.check([this](const QString &status) {
            update([&](ConnectionView &v) {
                v.statuslabel = status;
                v.statuslabelRed = true;
            });
        });
        if (!stillPreparing(serial))
            return; // disconnected (or quitting) while the services restarted
        if (ready == L2tpPreparation::Result::Unsupported) {
            disconnectLine();
            failConnect(Cause::L2tpUnsupported, 0, ConnectionTexts::l2tpUnsupported(mode));
            return;
        }
    }

    DialEntry dialEntry;
    dialEntry.server = server;
    dialEntry.protocol = target.protocol;
    dialEntry.deviceName = ConnectionFormats::deviceName(target.protocol, mode);
    // The same code at every connect of the account, whatever the line.
    const QString authchain1 = deriveAuthchain1(session.usertoken, session.passtoken, m_app.profile());
    m_checkcode = deriveCheckcode(authchain1, deriveAuthchain2(authchain1, m_app.profile()), m_app.profile());
    m_serverip = server;

    DialCredentials credentials;
    if (!chooseCredentials(credentials, serial))
        return;

    const QDateTime now = m_now();
    m_entryname = ConnectionFormats::entryName(now);
    m_uniqueid = ConnectionFormats::uniqueId(now, [] { return int(QRandomGenerator::global()->bounded(10)); });
    dialEntry.name = m_entryname;
    // 128-bit encryption is a PPTP choice; L2TP keeps the optional set.
    dialEntry.requireMaxEncryption = target.encrypt128 && target.protocol == DialProtocol::Pptp;

    int written = m_dialer ? m_dialer->writeEntry(dialEntry) : -1;
    if (written == 0)
        written = m_dialer->setCredentials(m_entryname, credentials);
    if (written != 0) {
        say(ConnectionTexts::connectionHelp(mode));
        disconnectLine();
        failConnect(Cause::EntryNotWritten, written, ConnectionTexts::connectionHelp(mode));
        return;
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
        return;
    }

    m_dialupstatus.start();
    m_Timer2.start();
    m_rast12.start();
    m_dialupcheck.start();
    m_connecttime = m_now();
    update([](ConnectionView &v) {
        v.btnConnEnabled = false;
        v.datalabel.clear();
    });
    setPhase(Phase::Dialling);

    if (entry == Entry::Command) {
        if (const auto interval = autoChangeInterval())
            Q_EMIT autoChangeStartRequested(*interval);
    }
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
        disconnectLine();
        const QString text = LineCredentials::noAnswerStatus(mode);
        update([&](ConnectionView &v) { v.statuslabel = text; });
        failConnect(Cause::AuthorisationNoAnswer, 0, text);
        return false;
    }
    case LineCredentials::Kind::Unusable: {
        const QString text = LineCredentials::unusableMessage(mode);
        m_app.messages().show({Message::Kind::Information, m_app.title(), text});
        disconnectLine();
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
    for (QTimer *timer : {&m_dialupstatus, &m_dialupcheck, &m_Timer2, &m_rast12, &m_autodialstatus, &m_statuscheck,
                          &m_datecheck})
        timer->stop();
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
    m_rast12.stop();
    m_statuscheck.stop();
    m_datecheck.stop();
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
    enable(m_rast12);
    if (m_ownaccount) {
        m_statuscheck.stop();
    } else {
        enable(m_statuscheck);
        enable(m_datecheck);
    }
    if (m_dialer)
        m_dialer->deleteEntry(m_entryname); // the tunnel stays up without its entry
    enable(m_autodialstatus);
    m_dialupcheck.stop();
    m_dialupstatus.stop();
    startCurrentIp();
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
    m_rast12.stop();
    m_statuscheck.stop();
    m_datecheck.stop();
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

    if (m_settings.redialcheck) {
        connectLine(m_target);
        ++m_redialcount;
        // The redial interval holds from now on, for later connections too.
        if (const auto interval = secondsInterval(m_settings.redialtime, 1))
            m_autodialstatus.setInterval(*interval);
    }
    if (m_redialcount >= 200)
        m_autodialstatus.stop();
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
    m_autodialstatus.stop();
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

void ConnectionEngine::rast12Timer()
{
    if (dialState() != DialState::Connected)
        return;
    const QString text = ConnectionFormats::trafficText(langmode(), m_dialer->counters(m_connhandle),
                                                        m_connecttime.msecsTo(m_now()));
    update([&](ConnectionView &v) {
        v.datalabel = text;
        v.statusPanel2 = text;
        v.datalabelRed = true;
        v.statuslabelRed = true;
        v.linelabelRed = true;
    });
}

void ConnectionEngine::autodialstatusTimer()
{
    // A connect that waits (for the service, the L2TP restart, a message) is not a dropped tunnel:
    // the watch looks again at its next tick.
    if (m_phase == Phase::Preparing)
        return;
    if (dialState() == DialState::Connected)
        return;
    dropped();
}

void ConnectionEngine::statuscheckTimer()
{
    if (dialState() != DialState::Connected)
        return;
    const DialCounters counters = m_dialer->counters(m_connhandle);
    SessionReportValues values;
    values.serverip = m_serverip;
    values.clientip = m_dialer->projection(m_connhandle).localAddress;
    values.uniqueid = m_uniqueid;
    values.xmitdata = counters.bytesSent;
    values.recvdata = counters.bytesReceived;
    values.onlinetime = m_connecttime.msecsTo(m_now());
    const HttpTransport transport(m_app.profile().codePage);
    if (sendSessionReport(m_app.session, values, m_app.profile(), transport) != SessionReportOutcome::TooManyOnline)
        return;
    // The connection is cut before the user reads why.
    const int mode = langmode();
    disconnectLine();
    update([&](ConnectionView &v) { v.statuslabel = cutOffStatus(mode); });
    m_app.messages().show({Message::Kind::Information, m_app.title(), tooManyOnlineMessage(mode)});
    Q_EMIT cutOff();
}

void ConnectionEngine::datecheckTimer()
{
    const HttpTransport transport(m_app.profile().codePage);
    const ExpiryCheck check = runExpiryCheck(m_app.session, transport);
    if (check.kind == ExpiryCheck::Kind::CutOff) {
        disconnectLine();
        update([&](ConnectionView &v) { v.statuslabel = check.statuslabel; });
        m_app.messages().show({Message::Kind::Information, m_app.title(), check.message});
        Q_EMIT cutOff();
    } else if (check.kind == ExpiryCheck::Kind::Reminder) {
        Q_EMIT balloon(check.balloonTitle, check.balloonText);
    }
}

// ---- Current IP --------------------------------------------------------------------------------

void ConnectionEngine::startCurrentIp()
{
    const Session &session = m_app.session;
    const int wait = m_ownaccount ? Intervals::ipshowOwnAccount : Intervals::ipshowLineCredentials;
    m_ipshow.start({session.loginuser, session.ipshowhost, session.langmode}, Intervals::scaled(wait));
}

void ConnectionEngine::onCurrentIp(const CurrentIp &result)
{
    Session &session = m_app.session;
    session.secstr = result.secstr;
    if (result.kind == CurrentIp::Kind::Raised)
        return;
    session.currentip = result.currentip;
    // An answer that arrives after the connection ended is not shown on the idle window.
    const QString label = m_view.connected ? result.labelText : QString();
    update([&](ConnectionView &v) { v.localiplabel = label; });
}
