#pragma once

#include "views/WebPane.h"

#include <QHash>
#include <QMainWindow>

class AccountService;
class LineTableView;
class MainController;
class NoticePopup;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSystemTrayIcon;
class WrappingLabel;

// `Tfrmmain`: binds the main controller's state to the widgets and forwards the user's actions.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(MainController &controller, AccountService &service, WebPane::Fetch fetchPage,
               QWidget *parent = nullptr);

    // The tray icon, or null where the desktop has none.
    QSystemTrayIcon *tray() const { return m_tray; }
    QAction *action(const QString &name) const { return m_actions.value(name); }
    NoticePopup *notice() const { return m_notice; }
    // Opens the password change window modally (menu N4).
    void openPasswordWindow();
    // The shutdown's last step.
    void removeTrayIcon();

Q_SIGNALS:
    // The window has closed for good: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildRegions();
    void buildStatusBar();
    void buildMenus();
    void buildTray();
    void refresh();
    void restoreFromTray();
    // The tray icon is up and the desktop still has a tray to hold it.
    bool trayShown() const;
    void showBalloon(const QString &title, const QString &text);
    static void highlight(QLabel *label, bool red);
    QAction *addAction(QMenu *menu, const char *name, bool visible = true);

    MainController &m_controller;
    AccountService &m_service;
    WebPane::Fetch m_fetch;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QWidget *> m_captioned;
    QMenu *m_linemenu = nullptr;
    QMenu *m_taskmenu = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    NoticePopup *m_notice = nullptr;

    WebPane *m_web1 = nullptr;
    WebPane *m_web2 = nullptr;
    QComboBox *m_area = nullptr;
    QComboBox *m_line = nullptr;
    QPushButton *m_cesu = nullptr;
    QPushButton *m_speed = nullptr;
    QPushButton *m_searchButton = nullptr;
    QComboBox *m_routetype = nullptr;
    QRadioButton *m_pptp = nullptr;
    QRadioButton *m_l2tp = nullptr;
    QCheckBox *m_encrypt = nullptr;
    QPushButton *m_conn = nullptr;
    QPushButton *m_disconn = nullptr;
    QLineEdit *m_search = nullptr;
    LineTableView *m_table = nullptr;
    QLabel *m_statuslabel = nullptr;
    QLabel *m_linelabel = nullptr;
    QLabel *m_protocollabel = nullptr;
    QLabel *m_localiplabel = nullptr;
    QLabel *m_datalabel = nullptr;
    QLabel *m_userlabel = nullptr;
    WrappingLabel *m_panel1 = nullptr;
    WrappingLabel *m_panel2 = nullptr;
    WrappingLabel *m_panel3 = nullptr;
};
