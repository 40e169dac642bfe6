#pragma once

#include "core/CaptionTable.h"
#include "lines/LinePanel.h"

#include <QObject>
#include <QTimer>

#include <functional>

class AccountService;
class AppContext;
class LoginFlow;
class Settings;

// The main window `Tfrmmain` without its widgets: creation (which runs the login), the first-show
// step, the line panel (catalogue, table, speed tests), the captions, the status texts, the menu
// commands and the tray state. The connect and settings commands are signals the connection
// engine and the settings window answer.
class MainController : public QObject
{
    Q_OBJECT
public:
    MainController(AppContext &app, AccountService &service, Settings &settings, LinePanel &lines,
                   QObject *parent = nullptr);

    AppContext &app() const { return m_app; }
    AccountService &service() const { return m_service; }
    LineCatalogue &catalogue() { return m_lines.catalogue(); }
    LineTableModel &table() { return m_lines.table(); }
    BatchSpeedTest &batchTest() { return m_lines.batchTest(); }
    SingleSpeedTest &singleTest() { return m_lines.singleTest(); }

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
    QString statuslabel() const { return m_statuslabel; }
    QString linelabel() const { return m_lines.catalogue().linelabel(); }
    QString localiplabel() const { return m_localiplabel; }
    QString datalabel() const { return m_datalabel; }
    int routetype() const { return m_routetype; }
    bool trayEnabled() const { return m_trayEnabled; }
    QString trayHint() const { return m_trayHint; }
    QString authchain1() const { return m_authchain1; }
    QString authchain2() const { return m_authchain2; }
    QString web1Url() const { return m_web1Url; }
    QString web2Url() const { return m_web2Url; }
    bool connected() const { return m_connected; }
    bool cesuEnabled() const { return m_lines.singleTest().cesuEnabled(); }
    QTimer &vercheck() { return m_vercheck; }

    // Commands (the menu items, buttons and tray entries that start them in brackets).
    void refreshLineList();        // N14
    void copyLineName();           // N19
    void openShop();               // N3
    void exitFromTray();           // N7
    void showAbout();              // N1, N8
    void requestConnect();         // btn_conn, N5, N18, Enter
    void requestDisconnect();      // btn_disconn, N6
    void startOrPauseBatchTest();  // btn_speed
    void runSingleTest();          // cesu, N17

    // The update reminder (the `vercheck` timer's handler).
    void remindOfUpdate();

    // The shutdown's first step: remember the selected area and line (only after a login).
    void saveLineChoice();
    // The window is asked to close: while connected the user confirms first. True when it may
    // close; the line choice is then saved and a running batch test stopped.
    bool mayClose();

    // Set by the connection engine; the tray's exit disconnects first while it holds.
    void setConnected(bool on) { m_connected = on; }

Q_SIGNALS:
    void changed();
    // Answered by the connection engine and the settings window.
    void connectRequested();
    void disconnectRequested();
    // The speed tests found no current line: the window focuses the line combo.
    void focusLineCombo();
    void settingsRequested();
    // The window closes (no login, or the tray's exit).
    void closeRequested();
    // A tray balloon: information icon, 10 seconds.
    void balloon(const QString &title, const QString &text);

private:
    void onLanguageApplied();
    void onLoggedIn();
    void loadLinesWithSavedChoice();

    AppContext &m_app;
    AccountService &m_service;
    Settings &m_settings;
    LinePanel &m_lines;
    QTimer m_mainshow;
    QTimer m_vercheck;

    bool m_firstshow = false;
    bool m_firstShowDone = false;
    QString m_userlabel;
    QString m_statuslabel = QStringLiteral("未连接");
    QString m_localiplabel;
    QString m_datalabel;
    int m_routetype = -1;
    bool m_trayEnabled = false;
    QString m_trayHint;
    QString m_authchain1;
    QString m_authchain2;
    QString m_web1Url;
    QString m_web2Url;
    bool m_connected = false;
};
