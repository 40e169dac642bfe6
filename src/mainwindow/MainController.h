#pragma once

#include "core/CaptionTable.h"
#include "lines/BatchSpeedTest.h"
#include "lines/LineCatalogue.h"
#include "lines/LineTableModel.h"
#include "lines/SingleSpeedTest.h"

#include <QObject>
#include <QTimer>

#include <functional>

class AccountService;
class AppContext;
class LoginFlow;
class LoginSettings;

// The main window `Tfrmmain` without its widgets: creation (which runs the login), the first-show
// step, the catalogue, the line table and its speed tests, the captions, the status texts, the
// menu commands and the tray state. Commands that later work fills in (connect, settings) are
// signals.
class MainController : public QObject
{
    Q_OBJECT
public:
    MainController(AppContext &app, AccountService &service, const LoginSettings &loginSettings,
                   QObject *parent = nullptr);

    AppContext &app() const { return m_app; }
    LineCatalogue &catalogue() { return m_catalogue; }
    LineTableModel &table() { return m_table; }
    BatchSpeedTest &batchTest() { return m_batch; }
    SingleSpeedTest &singleTest() { return m_single; }

    // Creation: runs the login. showLogin shows the login window for the flow modally and
    // returns when it has closed. False when no login succeeded: the window closes and the
    // program ends with status 0.
    bool FormCreate(const std::function<void(LoginFlow &)> &showLogin);
    // Every show arms the first-show step once per run.
    void FormShow();
    // The first-show step (the `mainshow` timer's handler).
    void mainshowTimer();
    bool firstShowDone() const { return m_firstShowDone; }

    // Observable state.
    Captions captions() const;
    QString userlabel() const { return m_userlabel; }
    QString statuslabel() const { return m_statuslabel; }
    QString linelabel() const { return m_catalogue.linelabel(); }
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
    bool cesuEnabled() const { return m_single.cesuEnabled(); }
    QTimer &vercheck() { return m_vercheck; }

    // Menu commands.
    void N14Click();  // refresh the line list
    void N19Click();  // copy the line name
    void N3Click();   // the web shop
    void N7Click();   // tray: exit
    void N8Click();   // About
    void btn_connClick();
    void btn_disconnClick();
    void btn_speedClick(); // batch speed test: start or pause
    void cesuClick();      // single speed test (also the line menu's N17)

    // The update reminder (the `vercheck` timer's handler).
    void vercheckTimer();

    // The shutdown's first step: remember the selected area and line (only after a login).
    void saveLineChoice();
    // The window is asked to close: while connected the user confirms first. True when it may
    // close; the line choice is then saved and a running batch test stopped.
    bool FormCloseQuery();

    // Set by the connection engine; the tray's exit disconnects first while it holds.
    void setConnected(bool on) { m_connected = on; }

Q_SIGNALS:
    void changed();
    // Hooks the connection and settings work connects to.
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
    void loadareasFromStore();

    AppContext &m_app;
    AccountService &m_service;
    const LoginSettings &m_loginSettings;
    LineTableModel m_table;
    LineCatalogue m_catalogue;
    BatchSpeedTest m_batch;
    SingleSpeedTest m_single;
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
