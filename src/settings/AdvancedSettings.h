#pragma once

#include "core/CaptionTable.h"
#include "settings/AdvancedOptions.h"
#include "settings/DnsChoice.h"

#include <QObject>
#include <QStringList>

#include <memory>

class AppContext;
class RunOptions;
class HotKeys;
class Settings;
struct SessionSettings;

// The advanced settings window `TForm7` without its widgets. Each instance loads the options at
// creation (the hidden instance of the start fills the session settings and registers the hot
// key that way); confirming applies the DNS choice at once, checks the options, saves them, copies
// them into the session and registers or releases the hot key. The other options take effect at
// their next use (the automatic change at the next connect, the redial at the next drop, the
// local-network block at the next connect, the tray minimising at the next successful connect).
class AdvancedSettings : public QObject
{
    Q_OBJECT
public:
    // hotKeys may be null where no key is held for the user (kelvo-cli: the running client
    // registers the saved key when it next starts).
    AdvancedSettings(AppContext &app, Settings &settings, SessionSettings &session, HotKeys *hotKeys, DnsActions dns,
                     QObject *parent = nullptr);

    // The names the hot-key combo offers; any other text registers nothing.
    static const QStringList hotKeyNames;
    static const QString defaultCustomDns;

    // Longest interval of the automatic change and the redial, in seconds: one day.
    static constexpr int intervalMaximum = 86400;

    // The controls' values. The DNS choice opens as last confirmed (keep current and the default
    // text when none was).
    AdvancedOptions options;
    DnsOption dnsOption = DnsOption::keepCurrent;
    QString dnsiptxt = defaultCustomDns;

    ~AdvancedSettings() override;

    // Creation (FormCreate): the options of the run (read from the store the first time, with
    // what another program changed there since), into the session, the hot key registered or
    // released. A group whose first read fails keeps its session copies (and the hot key its
    // state). While the window is open, an option another program changes in the store shows
    // here unless the user has changed it in the window.
    void load();
    // The options of the program run, shared by all its instances; without it an instance keeps
    // a run of its own.
    void shareRun(RunOptions &run);
    // Show (FormShow): the IP-change groups appear only when the service allows IP changes
    // (ipchangeflag "2"); while connected only the DNS group and the buttons can be used.
    void show(bool connected);
    // OK (sButton1): DNS first (it stays in force when a check refuses), then the checks in order,
    // then save (only the options the user changed here), session and hot key. True when saved;
    // the window then closes (closeRequested).
    bool confirm();
    // Cancel (sButton2): nothing is saved or applied.
    void cancel();
    // The checks of OK alone, in order; the first that fails shows its warning.
    bool validate() const;

    // Observable state. Group names: sGroupBox2 hot key, sGroupBox1 automatic change, sGroupBox3
    // redial, sGroupBox4 other, sGroupBox5 DNS.
    Captions captions() const;
    // The fixed Chinese hints (tool tips), the same in every language.
    static Captions hints();
    bool isGroupVisible(const QString &group) const;
    bool isGroupEnabled(const QString &group) const;
    // Empty while the platform can hold a global key; otherwise what to use instead.
    QString hotKeyNote() const;
    // Set from the hot-key backend's availability once the platform reports it.
    void setHotKeysAvailable(bool available);

    // Registers the session's key (releasing the one before) or releases it when the switch is off.
    static void applyHotKey(HotKeys &hotKeys, const SessionSettings &session);

Q_SIGNALS:
    void changed();
    void closeRequested();
    // load() or confirm() changed the session copies: the connection takes them over.
    void sessionSettingsChanged();

private:
    bool applyDns();
    void applyHotKey();
    void takeOutsideChange(const QList<AdvancedOptions::Field> &fields);
    struct IntervalTexts {
        QString emptyEnglish, emptyChinese;
        QString lowEnglish, lowChinese;
        QString highEnglish, highChinese;
        QString name, nameChinese;
    };
    bool checkInterval(const QString &text, int minimum, const IntervalTexts &texts) const;
    void loadDnsChoice();
    void saveDnsChoice();

    AppContext &m_app;
    Settings &m_settings;
    SessionSettings &m_session;
    HotKeys *m_hotKeys;
    DnsActions m_dns;
    bool m_connected = false;
    bool m_ipChangeShown = false;
    bool m_hotKeysAvailable = true;
    std::unique_ptr<RunOptions> m_ownRun;
    RunOptions *m_run = nullptr;
    QMetaObject::Connection m_runConnection;
    // The options as the window opened (or as another program changed them since): what
    // differs from them is what the user changed.
    AdvancedOptions m_opened;
};
