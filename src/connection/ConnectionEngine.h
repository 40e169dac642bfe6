#pragma once

#include "connection/ConnectFailure.h"
#include "connection/ConnectSteps.h"
#include "connection/ConnectionProtection.h"
#include "connection/ConnectionSettings.h"
#include "connection/ConnectionTarget.h"
#include "connection/ConnectionView.h"
#include "connection/DropWatch.h"
#include "connection/SessionReports.h"
#include "connection/TrafficDisplay.h"
#include "netconfig/DnsInForce.h"
#include "platform/Dialer.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class AppContext;
class NetworkConfig;

// The dial and everything hung on it: the connect (routes, L2TP check, line authorisation, entry,
// dial), the monitoring of the dial and the disconnect, as one state machine. The connect's steps
// before the dial have a class of their own (ConnectSteps), and so have the parts that run while
// a connection is up: the drop watch with redial (DropWatch), the traffic line (TrafficDisplay),
// the session report, expiry check and current-IP request (SessionReports).
//
//   Idle → Preparing → Dialling → Connected
//     ↑        │ failure      │ error / 14-s verdict │ drop (redial: back to Preparing)
//     └────────┴──── Disconnecting ←────────────────┘
//
// It knows the line only as a plain target and shows itself through view() and signals; the
// owner maps them to the window, the tray or the terminal.
class ConnectionEngine : public QObject, private ConnectSteps::Owner
{
    Q_OBJECT
public:
    enum class Phase { Idle, Preparing, Dialling, Connected, Disconnecting };
    Q_ENUM(Phase)

    // The platform's dialer must outlive the engine; its L2TP support may be absent.
    ConnectionEngine(AppContext &app, NetworkConfig &network, QObject *parent = nullptr);
    ~ConnectionEngine() override;

    void setSettings(const ConnectionSettings &settings) { m_settings = settings; }
    const ConnectionSettings &settings() const { return m_settings; }
    // The VPN servers of the account's catalogue (numeric IPv4 addresses), which the kill switch
    // lets through outside the tunnel: the speed tests and the next line's dial still reach them.
    void setCatalogueServers(std::function<QStringList()> servers) { m_protection.setCatalogueServers(std::move(servers)); }
    // The local clock (tests replace it to see long online times).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // A status line of a part that steers the connection (the IP change), drawn red.
    void showStatus(const QString &text);
    // The outcome of an IP change, on the status line (red) and the current-IP label.
    void showIpChangeOutcome(const QString &text);

    // Commands.
    // The connect command: refuses an account that expired at login and starts the automatic IP
    // change when the settings ask for it. The drop watch's redial runs it with the last target.
    void connectLine(const ConnectionTarget &target);
    // The connect of the IP change: neither refuses an expired account nor starts the change.
    void connectForIpChange(const ConnectionTarget &target);
    // The user's disconnect: also stops the automatic IP change (autoChangeStopRequested) and lifts
    // the leak protection.
    void disconnectLine();
    // The IP change's disconnect: leaves the automatic change running.
    void disconnectForIpChange();
    // The hidden "force L2TP settings" command.
    void forceL2tpSettings();
    // Hangs up the current dial and deletes its entry (also at shutdown). Never reports.
    void tearDown();
    // The shutdown's tunnel step: every timer stops (no drop watch, no redial, no report), a
    // connect that waits goes no further, the dial is hung up and its entry deleted. Routes and
    // DNS are the caller's: the shutdown puts them back before this.
    void stopForShutdown();

    // Observable state.
    Phase phase() const { return m_phase; }
    const ConnectionView &view() const { return m_view; }
    bool connected() const { return m_view.connected; }
    // Why the last connect failed; cleared when a connect starts.
    const std::optional<ConnectFailure> &lastFailure() const { return m_lastFailure; }
    const ConnectionTarget &target() const { return m_target; }
    // Which name servers the tunnel that is up uses: the preset, the server's own, or none (not
    // protected); Off while no tunnel is up.
    const DnsInForce &dnsInForce() const;

    // The connection values of the current (or last) dial.
    QString serverip() const { return m_serverip; }
    QString entryname() const { return m_entryname; }
    QString uniqueid() const { return m_uniqueid; }
    QString checkcode() const { return m_checkcode; }
    bool ownaccount() const { return m_ownaccount; }
    DialHandle connhandle() const { return m_connhandle; }
    QDateTime connecttime() const { return m_connecttime; }
    int redialcount() const { return m_dropWatch.redialcount(); }
    // The local clock's now.
    QDateTime now() const { return m_now(); }

    // The timers, named as the window's were (for tests and status displays; the engine alone
    // starts and stops them).
    const QTimer &dialupstatus() const { return m_dialupstatus; }
    const QTimer &dialupcheck() const { return m_dialupcheck; }
    const QTimer &Timer2() const { return m_Timer2; }
    const QTimer &rast12() const { return m_traffic.timer(); }
    const QTimer &autodialstatus() const { return m_dropWatch.timer(); }
    const QTimer &statuscheck() const { return m_reports.statuscheck(); }
    const QTimer &datecheck() const { return m_reports.datecheck(); }

Q_SIGNALS:
    void changed(); // view() changed
    void phaseChanged(ConnectionEngine::Phase phase);
    void connectFailed(const ConnectFailure &failure);
    void connectionUp();
    void connectionDropped();
    // The service cut the account off (too many online, expired): the connection is down and the
    // message shown.
    void cutOff();
    // The connect found no line chosen: the window focuses the line field.
    void lineChoiceMissing();
    // Tray: a balloon (information icon, 10 seconds), the hint, minimising to the tray.
    void balloon(const QString &title, const QString &text);
    void trayHintRequested(const QString &hint);
    void minimiseToTrayRequested();
    // The connection is announced: the batch speed test stops.
    void stopBatchTestRequested();
    // The automatic IP change: start it (connect command), stop it (user's disconnect), and the
    // immediate change after a dial's verdict, which the owner runs only while the automatic
    // change is enabled.
    void autoChangeStartRequested(int intervalMs);
    void autoChangeStopRequested();
    void immediateChangeRequested(int intervalMs);
    // The current-IP request of the connection answered (or failed); the label is set already.
    void currentIpAnswered(const CurrentIp &result);

private:
    enum class Entry { Command, IpChange };
    // The connect: its steps (m_steps) in order, then the dial's start. Each returns false when it
    // has ended the connect.
    void runConnect(const ConnectionTarget &target, Entry entry);
    bool startDial(const DialCredentials &credentials);
    // What the steps ask of the engine.
    void failConnect(ConnectFailure::Cause cause, int code, const QString &text, bool message) override;
    bool holdsMessages() const override { return m_entry == Entry::IpChange; }
    // A connect that cannot go on: the disconnect of its kind (the IP change's connect leaves the
    // automatic change to the IP change, which goes on to the next line).
    void abandonConnect() override;
    // After a wait: whether the connect numbered serial may go on (nothing started or ended a
    // connection meanwhile, no state change took it out of its preparation, no quit came).
    bool stillPreparing(quint64 serial) const override;
    void showRedStatus(const QString &text) override { showStatus(text); }
    void showStatusText(const QString &text) override;

    // Transitions.
    void setPhase(Phase phase);
    void applyConnectLock();
    void applyConnectRelease();
    void dialSucceeded();
    void dialFailed(int code, const DialCause &cause) override;
    void noVerdict();
    // The drop watch's tick found no tunnel: a drop, or a connect that never came up.
    void watchFoundNoTunnel();
    void dropped();
    // byUser: the user's disconnect, which also lifts the leak protection.
    void endConnection(bool stopAutoChange, bool byUser = false);
    void undoTunnelNetwork();
    // Leak protection (m_protection): engaged as a connect starts (false: the connect has ended),
    // and what is left of it once no tunnel is up (it holds while the kill switch is on or a redial
    // or IP change is to come; otherwise, or with release, it goes).
    bool engageProtection();
    void protectionAfterTunnel(bool release = false);
    void afterVerdict();

    void cutOffByService(const QString &status, const QString &message);

    // Timer handlers of the dial.
    void dialupstatusTimer();
    void dialupcheckTimer();
    void Timer2Timer();

    QString trafficLine();
    void showTraffic(const QString &line);
    int dialState();
    DialStatus dialStatus();
    std::optional<int> autoChangeInterval() const;
    int langmode() const;
    void update(const std::function<void(ConnectionView &)> &change);

    AppContext &m_app;
    NetworkConfig &m_network;
    Dialer *m_dialer;
    ConnectSteps m_steps;
    ConnectionProtection m_protection;
    ConnectionSettings m_settings;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };

    Phase m_phase = Phase::Idle;
    ConnectionView m_view;
    std::optional<ConnectFailure> m_lastFailure;
    // Counts connects and disconnects: a connect that waited (message, request, restart) goes on
    // only if nothing else started or ended a connection meanwhile.
    quint64 m_serial = 0;
    // A drop was told and no connect has started since.
    bool m_dropTold = false;

    ConnectionTarget m_target;
    Entry m_entry = Entry::Command;
    QString m_serverip;
    QString m_entryname;
    QString m_uniqueid;
    QString m_checkcode;
    bool m_ownaccount = true;
    DialHandle m_connhandle = 0;
    QDateTime m_connecttime;

    QTimer m_dialupstatus;
    QTimer m_dialupcheck;
    QTimer m_Timer2;
    SessionReports m_reports;
    DropWatch m_dropWatch;
    TrafficDisplay m_traffic;
};
