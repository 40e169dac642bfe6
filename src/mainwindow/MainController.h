#pragma once

#include "connection/ConnectionEngine.h"
#include "core/CaptionTable.h"
#include "lines/LinePanel.h"

#include <QObject>
#include <QTimer>

#include <functional>

class AccountService;
class AppContext;
class LoginFlow;
class NetworkConfig;
class Settings;

// The main window `Tfrmmain` without its widgets: creation (which runs the login), the first-show
// step, the line panel (catalogue, table, speed tests), the captions, the status texts, the menu
// commands and the tray state. The connection is the engine's: this only builds the target of a
// connect from the selected line and the protocol choice, and maps what the engine shows to the
// window's labels, buttons, connect lock, status-bar panels and tray. The settings command is a
// signal the settings window answers.
class MainController : public QObject
{
    Q_OBJECT
public:
    MainController(AppContext &app, AccountService &service, Settings &settings, LinePanel &lines,
                   ConnectionEngine &connection, NetworkConfig &network, QObject *parent = nullptr);

    AppContext &app() const { return m_app; }
    AccountService &service() const { return m_service; }
    LineCatalogue &catalogue() { return m_lines.catalogue(); }
    LineTableModel &table() { return m_lines.table(); }
    BatchSpeedTest &batchTest() { return m_lines.batchTest(); }
    SingleSpeedTest &singleTest() { return m_lines.singleTest(); }
    ConnectionEngine &connection() const { return m_connection; }

    // Creation: runs the login. showLogin shows the login window for the flow modally and
    // returns when it has closed. False when no login succeeded: the window closes and the
    // program ends with status 0.
    bool createWithLogin(const std::function<void(LoginFlow &)> &showLogin);
    // Every show arms the first-show step once per run.
    void onShown();
    // The first-show step (the `mainshow` timer's handler).
    void runFirstShowStep();
    bool firstShowDone() const { return m_firstShowDone; }

    // Observable state.
    Captions captions() const;
    QString userlabel() const { return m_userlabel; }
    // The status panel: the last text the catalogue or the connection wrote, and the highlight.
    QString statuslabel() const { return m_statuslabel; }
    bool statuslabelRed() const { return m_connection.view().statuslabelRed; }
    QString linelabel() const { return m_linelabel; }
    bool linelabelRed() const { return m_connection.view().linelabelRed; }
    QString localiplabel() const { return m_connection.view().localiplabel; }
    QString datalabel() const { return m_connection.view().datalabel; }
    bool datalabelRed() const { return m_connection.view().datalabelRed; }
    // `protocollabel`: the protocol of the checked button, in the current language.
    QString protocollabel() const;
    // The two panels of `StatusBar1`. The first shows what the connection put there, or the status
    // text the connection showed after it (a failure's reason, the IP change's steps), in full.
    QString statusPanel1() const { return m_statusPanel1; }
    QString statusPanel2() const { return m_connection.view().statusPanel2; }
    // The third panel: the last IP change's outcome, unless the first panel shows it already; else,
    // while connected, the warning that name look-ups do not go through the tunnel.
    QString statusPanel3() const
    {
        const ConnectionView &v = m_connection.view();
        if (!v.ipChangeOutcome.isEmpty() && v.ipChangeOutcome != m_statusPanel1)
            return v.ipChangeOutcome;
        return v.dnsWarning;
    }
    // The connect lock: IPAddrTxt, AreaTxt2, routetype, rb_pptp, rb_lp2p, cesu, btn_speed, vt1,
    // linenametxt and linenamesearch are disabled while it holds.
    bool controlsLocked() const { return m_connection.view().controlsLocked; }
    bool btnConnEnabled() const { return m_connection.view().btnConnEnabled; }
    bool btnDisconnEnabled() const { return m_connection.view().btnDisconnEnabled; }
    // rb_pptp / rb_lp2p (L2TP is checked in the design) and sCheckBox1.
    DialProtocol protocol() const { return m_protocol; }
    bool encrypt128() const { return m_encrypt128; }
    int routetype() const { return m_routetype; }
    bool trayEnabled() const { return m_trayEnabled; }
    QString trayHint() const { return m_trayHint; }
    QString authchain1() const { return m_authchain1; }
    QString authchain2() const { return m_authchain2; }
    QString web1Url() const { return m_web1Url; }
    QString web2Url() const { return m_web2Url; }
    bool connected() const { return m_connection.connected(); }
    bool cesuEnabled() const { return m_lines.singleTest().cesuEnabled(); }
    QTimer &vercheck() { return m_vercheck; }
    const QTimer &mainshow() const { return m_mainshow; }

    // Commands (the menu items, buttons and tray entries that start them in brackets).
    void refreshLineList();                     // N14
    void copyLineName();                        // N19
    void openShop();                            // N3
    void exitFromTray();                        // N7
    void showAbout();                           // N1, N8
    void requestConnect();                      // btn_conn, N5, N18, Enter: the selected line, protocol, 128-bit
    void requestDisconnect();                   // btn_disconn, N6
    void chooseProtocol(DialProtocol protocol); // rb_pptp, rb_lp2p
    void setEncrypt128(bool on);                // sCheckBox1
    void startOrPauseBatchTest();               // btn_speed
    void runSingleTest();                       // cesu, N17
    void forceL2tpSettings();                   // L2TPQ1 (hidden): the L2TP services restarted on request

    // The update reminder (the `vercheck` timer's handler).
    void remindOfUpdate();

    // The window is asked to close: while connected the user confirms first. True when it may
    // close; the program's shutdown sequence follows.
    bool mayClose();

Q_SIGNALS:
    void changed();
    // The speed tests or the connect found no current line: the window focuses the line combo.
    void focusLineCombo();
    // The connection came up with "minimise to the tray" on.
    void minimiseToTray();
    void settingsRequested();
    // The window closes (no login, or the tray's exit).
    void closeRequested();
    // A tray balloon: information icon, 10 seconds.
    void balloon(const QString &title, const QString &text);

private:
    void onLanguageApplied();
    void onLoggedIn();
    void loadLinesWithSavedChoice();
    void onCatalogueChanged();
    void onConnectionChanged();

    AppContext &m_app;
    AccountService &m_service;
    Settings &m_settings;
    LinePanel &m_lines;
    ConnectionEngine &m_connection;
    NetworkConfig &m_network;
    QTimer m_mainshow;
    QTimer m_vercheck;

    bool m_firstshow = false;
    bool m_firstShowDone = false;
    QString m_userlabel;
    QString m_statuslabel = QStringLiteral("未连接");
    QString m_linelabel;
    // What each writer showed last: a label shows the newer of the two.
    QString m_catalogueLinelabel;
    QString m_connectionLinelabel;
    QString m_connectionStatuslabel;
    QString m_connectionPanel1;
    QString m_statusPanel1;
    DialProtocol m_protocol = DialProtocol::L2tp;
    bool m_encrypt128 = false;
    int m_routetype = -1;
    bool m_trayEnabled = false;
    QString m_trayHint;
    QString m_authchain1;
    QString m_authchain2;
    QString m_web1Url;
    QString m_web2Url;
};
