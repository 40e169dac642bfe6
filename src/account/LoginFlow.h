#pragma once

#include "core/CaptionTable.h"
#include "service/LineList.h"

#include <QObject>

#include <functional>
#include <optional>

class AccountService;
class AppContext;
class Settings;
class UpdatePrompt;

// The login window `Tfrmlogin` without its widgets: the fields, the language combo, the status
// line `Label3`, and the login itself (discovery, update policy, credential check, saving the
// choices, the line list).
class LoginFlow : public QObject
{
    Q_OBJECT
public:
    enum class Field { User, Password };
    // How the last login attempt ended.
    enum class Outcome {
        None,           // nothing sent (no attempt yet, or an empty field)
        LoggedIn,       // accepted
        NetworkFailure, // no discovery answer or no credential answer
        Refused,        // wrong credentials or a used-up trial
        UpdateForced,   // the update is forced: no login
        UpdateDeclined, // the user chose to download the update: no login
    };

    LoginFlow(AppContext &app, AccountService &service, Settings &settings, QObject *parent = nullptr);

    // The update prompt is a window: whoever shows windows shows it modally here. Without a
    // handler the update is taken as declined.
    void setUpdatePromptHandler(std::function<void(UpdatePrompt &)> handler) { m_updatePrompt = std::move(handler); }
    // Whether a successful login remembers the check box, the language, the name and the
    // password (on by default; a login from the command line leaves the window's choices alone).
    void setSavesChoices(bool on) { m_savesChoices = on; }

    static const QStringList languageItems;

    // Creation: the remembered name, password, check box and language.
    void loadRemembered();
    // The banner page of the window's top pane.
    QString bannerUrl() const;

    // Observable state.
    QString edt_user() const { return m_user; }
    QString edt_pass() const { return m_pass; }
    bool chkpass() const { return m_chkpass; }
    int lang() const { return m_lang; }
    QString Label3() const { return m_label3; }
    bool label3Visible() const { return m_label3Visible; }
    bool working() const { return m_working; }
    Captions captions() const;
    // The status text that tells of a newer client.
    QString updateNotice() const;
    Outcome outcome() const { return m_outcome; }
    // The account's line list, fetched after a successful login (empty when that failed).
    const LineList &lineList() const { return m_lineList; }
    // Whether the service answered the line list request of the last login.
    bool lineListFetched() const { return m_lineListFetched; }

    // What the user does. While a login runs the fields, the check box and the language are
    // locked: the attempt uses the values it started with throughout, and changes are refused.
    void setUser(const QString &text);
    void setPassword(const QString &text);
    void setChkpass(bool on);
    void selectLang(int item); // choosing an item applies its language
    void toggleLanguage();
    void logIn();
    void cancel();
    void openShop();        // sButton2
    void openServiceChat(); // sButton4

Q_SIGNALS:
    void changed();
    void focusRequested(LoginFlow::Field field);
    void closeRequested();
    // The account was accepted (session values set, before the choices are saved).
    void loggedIn();
    // A newer client exists: the main window starts its update reminder.
    void updateAnnounced();
    // The update is forced: the login ends without logging in and the download page opens.
    void updateForced();

private:
    void langChange();
    void setLabel3(const QString &text);
    void hideLabel3();
    // The values one login attempt uses from start to end.
    struct Attempt {
        QString user;
        QString pass;
        bool chkpass = false;
        int lang = 0;
    };
    void login(const Attempt &attempt);
    bool applyUpdatePolicy();
    bool checkCredentials(const Attempt &attempt);
    void inform(const QString &text);

    AppContext &m_app;
    AccountService &m_service;
    Settings &m_settings;
    std::function<void(UpdatePrompt &)> m_updatePrompt;
    bool m_savesChoices = true;

    QString m_user;
    QString m_pass;
    bool m_chkpass = false;
    int m_lang = 0;
    QString m_label3;
    bool m_label3Visible = true;
    bool m_working = false;
    std::optional<Field> m_focusAfter;
    LineList m_lineList;
    bool m_lineListFetched = false;
    Outcome m_outcome = Outcome::None;
};
