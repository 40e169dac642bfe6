/*
 * Holds the state behind the advanced settings window: the options being edited, the DNS choice,
 * and what is shown or enabled. load() fills options and keeps a copy in m_opened, and the
 * difference between the two is what the user has edited. confirm() applies the DNS choice,
 * validates, hands both copies to RunOptions for writing, and only then updates the session and
 * the hot key. Changes that RunOptions reports from outside are merged into both copies without
 * losing edits. Signals tell the view when to read the state again or to close.
 */
#include "settings/AdvancedSettings.h"

#include "core/AppContext.h"
#include "core/MessagePresenter.h"
#include "core/TextChoice.h"
#include "platform/HotKeys.h"
#include "settings/RunOptions.h"
#include "settings/SessionSettings.h"
#include "settings/Settings.h"
#include "settings/SettingsLog.h"

namespace {

// These names must match the keys in captions(), since isGroupVisible and isGroupEnabled recognise
// the groups by them.
const QString hotKeyGroup = QStringLiteral("sGroupBox2");
const QString autoChangeGroup = QStringLiteral("sGroupBox1");
const QString dnsGroup = QStringLiteral("sGroupBox5");

} // namespace

// Serves both as the check in validate() and as the filter in applyHotKey(), so a name added here
// is at once accepted and passed to HotKeys::registerKey.
const QStringList AdvancedSettings::hotKeyNames = {
    QStringLiteral("F6"),  QStringLiteral("F7"),  QStringLiteral("F8"),   QStringLiteral("F9"),  QStringLiteral("F10"),
    QStringLiteral("F11"), QStringLiteral("F12"), QStringLiteral("HOME"), QStringLiteral("END"),
};

const QString AdvancedSettings::defaultCustomDns = QStringLiteral("202.96.128.86,202.96.134.33");

AdvancedSettings::AdvancedSettings(AppContext &app, Settings &settings, SessionSettings &session, HotKeys *hotKeys,
                                   DnsActions dns, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_settings(settings)
    , m_session(session)
    , m_hotKeys(hotKeys)
    , m_dns(std::move(dns))
    , m_ownRun(std::make_unique<RunOptions>(settings))
{
    // Starts with a RunOptions of its own, so m_run is valid from the start; a later shareRun can
    // replace it.
    shareRun(*m_ownRun);
}

// Defined where RunOptions is a complete type, which deleting it through std::unique_ptr requires.
AdvancedSettings::~AdvancedSettings() = default;

// Switches to another RunOptions, which the caller owns and must keep alive while this object uses
// it.
void AdvancedSettings::shareRun(RunOptions &run)
{
    // Without this, a run used before would go on delivering its changes here beside the new one.
    disconnect(m_runConnection);
    m_run = &run;
    m_runConnection = connect(m_run, &RunOptions::changedOutside, this, &AdvancedSettings::takeOutsideChange);
    // Released only after m_run points elsewhere. When run is the object's own, it has to stay.
    if (m_run != m_ownRun.get())
        m_ownRun.reset();
}

void AdvancedSettings::takeOutsideChange(const QList<AdvancedOptions::Field> &fields)
{
    // What the user changed here wins at OK; the rest shows what the store holds now.
    const QList<AdvancedOptions::Field> edited = options.differencesFrom(m_opened);
    // For example, the window opened with acltime 180, the user typed 300, and outside acltime
    // became 240 and redialtime 60. Only redialtime is untouched, so the window shows 300 and 60.
    QList<AdvancedOptions::Field> untouched;
    for (const AdvancedOptions::Field field : fields) {
        if (!edited.contains(field))
            untouched << field;
    }
    options.take(m_run->current(), untouched);
    // The baseline takes every reported field, edited ones too. In that example it becomes 240, so
    // the typed 300 still counts as an edit at OK. The edits had to be worked out before this,
    // because they are measured against the old baseline.
    m_opened.take(m_run->current(), fields);
    Q_EMIT changed();
}

void AdvancedSettings::load()
{
    OptionGroups read;
    options = m_run->load(&read);
    // From here on nothing counts as edited until options changes.
    m_opened = options;
    // As each group copies into the session inside its own guard: one that failed half-way
    // leaves the session's copies (and the hot key) as they were.
    m_session.takeFrom(options, read);
    // If the hot key group failed to read, the key registered earlier stays in force.
    if (read.hotKey)
        applyHotKey();
    loadDnsChoice();
    Q_EMIT sessionSettingsChanged();
    Q_EMIT changed();
}

void AdvancedSettings::loadDnsChoice()
{
    const Settings::DnsPreset preset = m_settings.loadDnsPreset();
    const std::optional<DnsOption> option = dnsOptionAt(preset.selectdnsindex);
    // An index that matches no option leaves both the choice and the custom text as they were.
    if (!option)
        return;
    dnsOption = *option;
    // An empty stored value does not wipe the text already in dnsiptxt.
    if (dnsOption == DnsOption::custom && !preset.selectdnsvalue.isEmpty())
        dnsiptxt = preset.selectdnsvalue;
}

void AdvancedSettings::saveDnsChoice()
{
    Settings::DnsPreset preset;
    preset.selectdnsindex = QString::number(dnsOptionIndex(dnsOption));
    // A custom choice stores the typed text; any other stores what dnsOptionServers gives for it.
    preset.selectdnsvalue = dnsOption == DnsOption::custom ? dnsiptxt : dnsOptionServers(dnsOption);
    // The run is told of the preset only once it is stored, whereas setPreset below is called
    // either way.
    if (m_settings.saveDnsPreset(preset))
        m_run->dnsPresetSaved(preset);
    else
        qCDebug(lcSettings) << "the DNS choice was not saved; it applies to this run";
    // The DNS actions are optional callbacks, and calling an empty std::function would throw,
    // hence the test before each one.
    if (m_dns.setPreset)
        m_dns.setPreset(preset.selectdnsindex, preset.selectdnsvalue);
}

// Takes a snapshot for the view: group visibility and enabling follow the values seen here, not
// later changes in the session, until show() is called again.
void AdvancedSettings::show(bool connected)
{
    m_connected = connected;
    m_ipChangeShown = m_app.session.ipchangeflag == QLatin1String("2");
    Q_EMIT changed();
}

// Returns true only when everything passed; on false no close is requested, so the user can
// correct the input.
bool AdvancedSettings::confirm()
{
    // The DNS choice is applied before anything is checked and stays in force when a check
    // refuses the rest.
    if (!applyDns())
        return false;
    if (!validate())
        return false;
    // Only what the user changed here is written: what another program stored meanwhile stays.
    m_run->confirm(m_opened, options);
    // Must come after the call above, which needs the old baseline to see what was edited. From
    // now on the confirmed values are the baseline.
    m_opened = options;
    // Applied even when the store refused a group: the user's choice holds for this run.
    m_session.takeFrom(m_run->current());
    // Reads the session's copies, so it has to follow takeFrom.
    applyHotKey();
    saveDnsChoice();
    Q_EMIT sessionSettingsChanged();
    Q_EMIT closeRequested();
    return true;
}

// Leaves options and m_opened as they are; it is load() that replaces edits with the stored
// values.
void AdvancedSettings::cancel()
{
    Q_EMIT closeRequested();
}

// Returns false only for a custom list that is empty or malformed, after a warning. Keeping the
// current DNS succeeds without calling anything.
bool AdvancedSettings::applyDns()
{
    switch (dnsOption) {
    case DnsOption::keepCurrent:
        return true;
    case DnsOption::restoreLocal:
        if (m_dns.restoreLocal)
            m_dns.restoreLocal();
        return true;
    case DnsOption::custom:
        if (dnsiptxt.isEmpty()) {
            m_app.warn(u"DNS IP can not be empty"_qs, u"DNS IP不能为空"_qs);
            return false;
        }
        // Anything but IPv4 addresses could not be given to the adapters: say so instead of
        // dropping it silently.
        if (!isDnsServerList(dnsiptxt)) {
            m_app.warn(u"DNS IP must be IPv4 addresses separated by commas, such as 223.5.5.5,223.6.6.6"_qs,
                       u"DNS IP必须是用逗号分开的IPv4地址，例如223.5.5.5,223.6.6.6"_qs);
            return false;
        }
        if (m_dns.setServers)
            m_dns.setServers(dnsiptxt);
        return true;
    // The remaining choices are the fixed presets, whose servers come from dnsOptionServers and
    // need no check.
    default:
        if (m_dns.setServers)
            m_dns.setServers(dnsOptionServers(dnsOption));
        return true;
    }
}

bool AdvancedSettings::validate() const
{
    // Refused before the intervals are looked at, so the user gets this one message even if an
    // interval is wrong too.
    if (options.aclcheck && options.redialcheck) {
        m_app.warn(u"Auto redial and Auto Change IP cannot simultaneously enabled"_qs,
                   u"自动换IP和自动重拨不能同时启用"_qs);
        return false;
    }
    // Both intervals are checked whatever their switch, also while their groups are hidden or
    // disabled.
    const bool intervals =
        checkInterval(options.acltime, Settings::acltimeMinimum,
                      {u"Interval can not be empty"_qs, u"间隔时间不能为空"_qs,
                       u"Interval Time cannot be less than 30 seconds"_qs, u"间隔时间不能小于30秒"_qs,
                       u"Interval Time cannot be more than 86400 seconds (one day)"_qs,
                       u"间隔时间不能大于86400秒（一天）"_qs, u"Interval"_qs, u"间隔时间"_qs}) &&
        checkInterval(options.redialtime, Settings::redialtimeMinimum,
                      {u"auto redial Interval can not be empty"_qs, u"自动重拨间隔时间不能为空"_qs,
                       u"auto redial Interval Time cannot be less than 15 seconds"_qs, u"自动重拨间隔时间不能小于15秒"_qs,
                       u"auto redial Interval Time cannot be more than 86400 seconds (one day)"_qs,
                       u"自动重拨间隔时间不能大于86400秒（一天）"_qs, u"auto redial Interval"_qs, u"自动重拨间隔时间"_qs});
    // The && above stops at the first bad interval, so at most one warning has been shown.
    if (!intervals)
        return false;
    // The names the combo offers are the only keys there are; the same check holds for kelvo-cli.
    if (!hotKeyNames.contains(options.shortcutname)) {
        m_app.warn(u"The hot key must be one of F6 to F12, HOME and END"_qs, u"热键只能是F6至F12、HOME或END"_qs);
        return false;
    }
    return true;
}

// Warns and returns false at the first rule the text breaks. Both limits are inclusive: a value
// equal to minimum or to intervalMaximum passes.
bool AdvancedSettings::checkInterval(const QString &text, int minimum, const IntervalTexts &t) const
{
    if (text.isEmpty()) {
        m_app.warn(t.emptyEnglish, t.emptyChinese);
        return false;
    }
    bool whole = false;
    // Parsed as 64 bits so that a number such as 5000000000, too large for an int, still reaches
    // the upper limit check and gets its message. Text such as "1.5" or "abc" leaves whole false.
    const qlonglong seconds = text.toLongLong(&whole);
    if (!whole) {
        // The typed text is data: shown as it is, in every language.
        const QString message = composeText(m_app.session.langmode,
                                            {TextPiece::fixed(t.name + u" \""_qs, t.nameChinese + u"“"_qs),
                                             TextPiece::data(text),
                                             TextPiece::fixed(u"\" is not a whole number of seconds"_qs, u"”不是整数秒数"_qs)});
        // Sent to the presenter directly because composeText has already chosen the language,
        // whereas warn() takes both texts.
        m_app.messages().show({Message::Kind::Warning, m_app.title(), message});
        return false;
    }
    if (seconds < minimum) {
        m_app.warn(t.lowEnglish, t.lowChinese);
        return false;
    }
    // Longer intervals are no use and would overflow the timers.
    if (seconds > intervalMaximum) {
        m_app.warn(t.highEnglish, t.highChinese);
        return false;
    }
    return true;
}

// Uses the session's copies, not the edited options, so an edit not yet confirmed cannot change
// the key. Without a HotKeys object it does nothing.
void AdvancedSettings::applyHotKey()
{
    if (m_hotKeys)
        applyHotKey(*m_hotKeys, m_session);
}

void AdvancedSettings::applyHotKey(HotKeys &hotKeys, const SessionSettings &session)
{
    // A key registered before is released first, so switching F6 to F7 leaves F6 free; a name
    // that is no key registers nothing, and a refused registration is silent.
    hotKeys.unregisterKey();
    // With the switch off, the release above is all that happens, which is how turning the option
    // off frees the key.
    if (session.shortcutkeycheck && hotKeyNames.contains(session.shortcutname))
        hotKeys.registerKey(session.shortcutname);
}

Captions AdvancedSettings::captions() const
{
    // Shared by two check boxes, the one for the hot key and the one for the automatic change.
    static const QString cleanChinese = u"换IP时自动清理IE缓存和Cookies(首次使用会卡一下)"_qs;
    static const QString cleanEnglish = u"Auto clean  IE cache and Cookies when change ip"_qs;
    // Built once, on the first call; langmode is read on every call, so a change of language shows
    // the next time the captions are fetched. The server addresses in the DNS captions are plain
    // text, while the ones applied come from dnsOptionServers, so the two have to be changed
    // together.
    static const CaptionTable table = {
        {u"window"_qs, u"高级设置"_qs, u"Advanced settings"_qs, u"高级设置"_qs, {}},
        {u"sGroupBox2"_qs, u"手工换IP热键设置"_qs, u"Change Line Hotkey setting"_qs, u"手工换IP热键设置"_qs, {}},
        {u"shortcutkeycheck"_qs, u"启用手工换IP热键"_qs, u"Enable Hotkey"_qs, u"启用手工换IP热键"_qs, {}},
        {u"shortcutdelcheck"_qs, cleanChinese, cleanEnglish, cleanChinese, {}},
        {u"sGroupBox1"_qs, u"自动换IP"_qs, u"Auto Change IP setting"_qs, u"自动换IP"_qs, {}},
        {u"aclcheck"_qs, u"启用自动换IP"_qs, u"Enable Auto Change IP"_qs, u"启用自动换IP"_qs, {}},
        {u"sLabel1"_qs, u"时间间隔为："_qs, u"Interval:"_qs, u"时间间隔为："_qs, u"时间间隔为:"_qs},
        {u"sLabel2"_qs, u"秒"_qs, u"seconds"_qs, u"秒"_qs, {}},
        {u"acldelcheck"_qs, cleanChinese, cleanEnglish, cleanChinese, {}},
        {u"sGroupBox3"_qs, u"自动断线设定"_qs, u"Auto Redial"_qs, u"自动断线设定"_qs, {}},
        {u"redialcheck"_qs, u"启用断线自动重拨"_qs, u"Enable auto redial"_qs, u"启用断线自动重拨"_qs, {}},
        {u"sLabel3"_qs, u"重拨间隔时间："_qs, u"redial interval:"_qs, u"重拨间隔时间："_qs, u"重拨间隔时间:"_qs},
        {u"sLabel4"_qs, u"秒"_qs, u"seconds"_qs, u"秒"_qs, {}},
        {u"sGroupBox4"_qs, u"其它"_qs, u"Other"_qs, u"其它"_qs, {}},
        {u"stoplocalcheck"_qs,
         u"断线状态时自动禁止本地IP网络(掉线断网)"_qs,
         u"Automatically disable local networks when disconnected"_qs,
         u"断线状态时自动禁止本地IP网络(掉线断网)"_qs,
         {}},
        {u"taskmincheck"_qs,
         u"连接成功后最小化到任务栏"_qs,
         u"Minimized to the tray After successful"_qs,
         u"连接成功后最小化到任务栏"_qs,
         {}},
        {u"sGroupBox5"_qs, u"DNS设置"_qs, u"DNS Settings"_qs, u"DNS设置"_qs, {}},
        {u"sGroupBox6"_qs, u"防泄漏保护"_qs, u"Leak protection"_qs, u"防泄漏保护"_qs, {}},
        {u"ipv6block"_qs,
         u"连接期间阻止IPv6（防止真实IPv6地址泄漏）"_qs,
         u"Block IPv6 while connected (IPv6 leak protection)"_qs,
         u"连接期间阻止IPv6（防止真实IPv6地址泄漏）"_qs,
         {}},
        {u"killswitch"_qs, u"断网保护（Kill Switch）"_qs, u"Kill switch"_qs, u"断网保护（Kill Switch）"_qs, {}},
        {u"killswitchnote"_qs,
         u"断开连接之前只能通过隧道上网，掉线、重拨和换IP期间也是如此"_qs,
         u"Until you disconnect, nothing reaches the internet but through the tunnel, also during drops, "
         "redials and IP changes"_qs,
         u"断开连接之前只能通过隧道上网，掉线、重拨和换IP期间也是如此"_qs,
         {}},
        {u"sRadioButton1"_qs,
         u"保持当前DNS设置"_qs,
         u"Maintain the current DNS settings"_qs,
         u"保持当前DNS设置"_qs,
         {}},
        {u"sRadioButton2"_qs,
         u"恢复默认本地DNS设置"_qs,
         u"Recover the local default DNS settings"_qs,
         u"恢复默认本地DNS设置"_qs,
         {}},
        {u"sRadioButton3"_qs,
         u"设置为DNSPodDNS(119.29.29.29,182.254.116.116)"_qs,
         u"Set to DNSPodDNS(119.29.29.29,182.254.116.116)"_qs,
         u"设置为DNSPodDNS(119.29.29.29,182.254.116.116)"_qs,
         {}},
        {u"sRadioButton7"_qs,
         u"设置为阿里DNS(223.5.5.5,223.6.6.6)"_qs,
         u"Set to Ali DNS(223.5.5.5,223.6.6.6)"_qs,
         u"设置为阿里DNS(223.5.5.5,223.6.6.6)"_qs,
         {}},
        {u"sRadioButton4"_qs,
         u"设置为OpenDNS(208.67.222.222,208.67.220.220)"_qs,
         u"Set to OpenDNS(208.67.222.222,208.67.220.220)"_qs,
         u"设置为OpenDNS(208.67.222.222,208.67.220.220)"_qs,
         {}},
        {u"sRadioButton5"_qs,
         u"设置为安全DNS(114.114.114.119,114.114.115.119)"_qs,
         u"Set to security DNS(114.114.114.119,114.114.115.119)"_qs,
         u"设置为安全DNS(114.114.114.119,114.114.115.119)"_qs,
         {}},
        {u"sRadioButton6"_qs, u"手工设置为:"_qs, u"Custom setting:"_qs, u"手工设置为:"_qs, {}},
        {u"sButton1"_qs, u"确认"_qs, u"OK"_qs, u"确认"_qs, {}},
        {u"sButton2"_qs, u"取消"_qs, u"Cancel"_qs, u"取消"_qs, {}},
    };
    return captionsFor(table, m_app.session.langmode);
}

// Keyed by control name like the captions, but langmode plays no part: the texts are Chinese in
// every language.
Captions AdvancedSettings::hints()
{
    return {
        {u"stoplocalcheck"_qs,
         u"说明：\n\n"
         "1、当断开或无连接状态时，本机IP不能访问外网，仅能连接列表中的线路，当连接线路成功后才能访问外网。\n\n"
         "2、注意：当你在远程电脑或VPS上使用时，启用此功能可能会导致你无法远程连接你的电脑或VPS。\n\n"
         "3、软件关闭后会自动恢复本地IP网络"_qs},
        {u"dnsiptxt"_qs, u"输入你想设置的DNS服务器IP地址，2个地址之间用逗号分开"_qs},
        {u"sRadioButton5"_qs, u"此DNS拦截钓鱼、病毒、木马等网站  增强网银、证券、购物、游戏、隐私信息安全"_qs},
    };
}

bool AdvancedSettings::isGroupVisible(const QString &group) const
{
    // The hot key and automatic change groups appear only if ipchangeflag was "2" at the last
    // show(); any other name, even an unknown one, counts as visible.
    if (group == hotKeyGroup || group == autoChangeGroup)
        return m_ipChangeShown;
    return true;
}

bool AdvancedSettings::isGroupEnabled(const QString &group) const
{
    // While connected, only the DNS group can be edited; otherwise every group can.
    return group == dnsGroup || !m_connected;
}

QString AdvancedSettings::hotKeyNote() const
{
    // An empty note means that there is nothing to tell the user.
    if (m_hotKeysAvailable)
        return {};
    return m_app.text(u"The hot key is not available here; \"kelvo-cli change-ip\" can be bound to a desktop "
                      "shortcut instead"_qs,
                      u"此处无法使用热键；可以把“kelvo-cli change-ip”绑定到桌面快捷键"_qs);
}

void AdvancedSettings::setHotKeysAvailable(bool available)
{
    // Changes only the note and registers no key; the signal makes the view read the note again.
    m_hotKeysAvailable = available;
    Q_EMIT changed();
}
