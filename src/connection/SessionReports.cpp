/*
 * Runs two repeating timers and a current-IP worker for a connection. One timer sends the session
 * report, built from the dialer's counters and the engine's connection data; the other runs the
 * expiry check. start() follows a dial and stop() halts both timers. Results leave as signals, and
 * the current-IP answer is also stored in the shared session.
 */
#include "connection/SessionReports.h"

#include "connection/ConnectionEngine.h"
#include "core/AppContext.h"
#include "core/Intervals.h"
#include "platform/Platform.h"
#include "service/ExpiryCheck.h"
#include "service/HttpTransport.h"
#include "service/ServiceProfile.h"
#include "service/SessionReport.h"

SessionReports::SessionReports(AppContext &app, ConnectionEngine &engine, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_engine(engine)
    , m_ipshow(app.profile().codePage)
{
    m_statuscheck.setInterval(Intervals::scaled(Intervals::statuscheck));
    m_datecheck.setInterval(Intervals::scaled(Intervals::datecheck));
    connect(&m_statuscheck, &QTimer::timeout, this, &SessionReports::statuscheckTimer);
    connect(&m_datecheck, &QTimer::timeout, this, &SessionReports::datecheckTimer);
    connect(&m_ipshow, &CurrentIpWorker::finished, this, &SessionReports::onCurrentIp);
}

void SessionReports::start(bool ownaccount)
{
    if (ownaccount) {
        m_statuscheck.stop();
    } else {
        // Starting an active QTimer would begin its interval again, so a repeated start() leaves a
        // running one alone and its next check is not put off.
        if (!m_statuscheck.isActive())
            m_statuscheck.start();
        if (!m_datecheck.isActive())
            m_datecheck.start();
    }
    const Session &session = m_app.session;
    const int wait = ownaccount ? Intervals::ipshowOwnAccount : Intervals::ipshowLineCredentials;
    m_ipshow.start({session.loginuser, session.ipshowhost, session.langmode}, Intervals::scaled(wait));
}

void SessionReports::stop()
{
    m_statuscheck.stop();
    m_datecheck.stop();
}

void SessionReports::statuscheckTimer()
{
    Dialer *dialer = m_app.platform().dialer.get();
    const DialHandle handle = m_engine.connhandle();
    // Without a connected tunnel this tick sends nothing; the timer keeps running and the next
    // tick looks again.
    if (!dialer || handle == 0 || dialer->status(handle).state != DialState::Connected)
        return;
    const DialCounters counters = dialer->counters(handle);
    SessionReportValues values;
    values.serverip = m_engine.serverip();
    values.clientip = dialer->projection(handle).localAddress;
    values.uniqueid = m_engine.uniqueid();
    values.xmitdata = counters.bytesSent;
    values.recvdata = counters.bytesReceived;
    // In milliseconds: 90 seconds after the connect this is 90000.
    values.onlinetime = m_engine.connecttime().msecsTo(m_engine.now());
    const HttpTransport transport(m_app.profile().codePage);
    // Any other outcome, a failed report included, passes silently and the connection stays up.
    if (sendSessionReport(m_app.session, values, m_app.profile(), transport) != SessionReportOutcome::TooManyOnline)
        return;
    const int mode = m_app.session.langmode;
    Q_EMIT cutOff(cutOffStatus(mode), tooManyOnlineMessage(mode));
}

void SessionReports::datecheckTimer()
{
    const HttpTransport transport(m_app.profile().codePage);
    const ExpiryCheck check = runExpiryCheck(m_app.session, transport);
    if (check.kind == ExpiryCheck::Kind::CutOff)
        Q_EMIT cutOff(check.statuslabel, check.message);
    else if (check.kind == ExpiryCheck::Kind::Reminder)
        Q_EMIT reminder(check.balloonTitle, check.balloonText);
}

void SessionReports::onCurrentIp(const CurrentIp &result)
{
    Session &session = m_app.session;
    // Stored for every answer, while a Raised one leaves the session's current IP and the label as
    // they were.
    session.secstr = result.secstr;
    if (result.kind != CurrentIp::Kind::Raised) {
        session.currentip = result.currentip;
        Q_EMIT currentIpShown(result.labelText);
    }
    // Emitted last, so a receiver that reads the session finds this answer's values already there.
    Q_EMIT currentIpAnswered(result);
}
