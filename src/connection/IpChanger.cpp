#include "connection/IpChanger.h"

#include "connection/ConnectionEngine.h"
#include "connection/IpChangeLines.h"
#include "connection/IpChangeRound.h"
#include "core/AppContext.h"
#include "core/Intervals.h"
#include "core/MessagePresenter.h"
#include "core/TextChoice.h"
#include "core/Wait.h"
#include "platform/BrowserData.h"
#include "platform/HotKeys.h"
#include "settings/SessionSettings.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIpChange, "kelvo.ipchange", QtWarningMsg)

namespace {

const QString readyEnglish = QStringLiteral("ready to connect next line...");
const QString readyChinese = QStringLiteral("正在准备连接下一条线路");
const QString cleaningEnglish = QStringLiteral("cleaning IE cache and cookies");
const QString cleaningChinese = QStringLiteral("正在清理缓存和cookies");

} // namespace

QString IpChanger::tooFrequentEnglish()
{
    return QStringLiteral("You replace the IP too much, do not tired, please wait a moment");
}

QString IpChanger::tooFrequentChinese()
{
    return QStringLiteral("你更换IP太频繁了，别累坏了，请稍等一下即可");
}

IpChanger::IpChanger(AppContext &app, ConnectionEngine &engine, IpChangeLines &lines, BrowserData &browser,
                     HotKeys &hotKeys, const SessionSettings &settings, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_engine(engine)
    , m_lines(lines)
    , m_browser(browser)
    , m_settings(settings)
{
    m_onechangetime.setInterval(Intervals::scaled(Intervals::onechangetime));
    m_onechangeEnd.setSingleShot(true);
    m_onechangeEnd.setInterval(Intervals::scaled(Intervals::onechangeEnd));
    connect(&m_autochangeline, &QTimer::timeout, this, &IpChanger::autochangelineTimer);
    connect(&m_onechangetime, &QTimer::timeout, this, &IpChanger::onechangetimeTimer);
    connect(&m_onechangeEnd, &QTimer::timeout, &m_onechangetime, &QTimer::stop);

    connect(&engine, &ConnectionEngine::autoChangeStartRequested, this, &IpChanger::startAutoChange);
    connect(&engine, &ConnectionEngine::autoChangeStopRequested, this, &IpChanger::stopAutoChange);
    // Queued: the change waits while handling events, which it does from the event loop rather
    // than inside the engine's verdict or the hot key's native event.
    connect(&engine, &ConnectionEngine::immediateChangeRequested, this, &IpChanger::immediateChange,
            Qt::QueuedConnection);
    connect(&hotKeys, &HotKeys::activated, this, &IpChanger::onechangelineClick, Qt::QueuedConnection);
    // The connect command remembers the table's focused row as the current line; the changes'
    // own connects set it themselves. A connect that is not the change's own ends a change that
    // is still getting ready (a round ends itself).
    connect(&engine, &ConnectionEngine::phaseChanged, this, [this](ConnectionEngine::Phase phase) {
        if (phase != ConnectionEngine::Phase::Preparing || (m_round && m_round->connecting()))
            return;
        m_currentLine = m_lines.focusedRow();
        if (m_running && !m_round)
            cancel(IpChangeTexts::stoppedByConnect(m_app.session.langmode));
    });
}

// ---- One-key change ----------------------------------------------------------------------------

void IpChanger::onechangelineClick()
{
    runOneKey(true);
}

IpChangeOutcome IpChanger::oneKeyChange()
{
    return runOneKey(false);
}

IpChangeOutcome IpChanger::runOneKey(bool showWarning)
{
    if (locked() || m_running) {
        qCDebug(lcIpChange) << "one-key change refused:" << (m_running ? "a change runs" : "locked");
        if (showWarning)
            m_app.warn(tooFrequentEnglish(), tooFrequentChinese());
        return {false, m_app.text(tooFrequentEnglish(), tooFrequentChinese())};
    }
    if (!m_settings.shortcutkeycheck) {
        m_onechangetime.start();
        // Names the switch, in the window and for kelvo-cli.
        return {false, m_app.text(QStringLiteral("The one-key IP change is off: tick \"Enable Hotkey\" in Advanced "
                                                 "settings (kelvo-cli settings set shortcutkeycheck on)"),
                                  QStringLiteral("一键换IP未启用：请在“高级设置”中勾选“启用手工换IP热键”"
                                                 "（kelvo-cli settings set shortcutkeycheck on）"))};
    }
    begin(Kind::OneKey);
    showStatus(readyEnglish, readyChinese);
    if (!pause(Intervals::oneKeyNotice)) {
        endWithout(m_stopReason);
        return {false, m_stopReason};
    }
    QString note;
    if (m_settings.shortcutdelcheck) {
        showStatus(cleaningEnglish, cleaningChinese);
        if (!pause(Intervals::cleaningNotice)) {
            endWithout(m_stopReason);
            return {false, m_stopReason};
        }
        // A cleaning that fails ends the command: nothing hung up, no lock.
        if (!clean(&note)) {
            const QString reason = IpChangeTexts::cleaningFailed(m_app.session.langmode);
            endWithout(reason);
            return {false, reason};
        }
    }
    m_currentLine = m_lines.focusedRow();
    const QString oldIp = m_app.session.currentip;
    m_engine.disconnectForIpChange();
    startRound(oldIp, note);
    return {true, note};
}

void IpChanger::onechangetimeTimer()
{
    // The lock ends 12 s after its own interval, so it holds 27 s in all.
    if (!m_onechangeEnd.isActive())
        m_onechangeEnd.start();
}

// ---- Automatic change --------------------------------------------------------------------------

void IpChanger::startAutoChange(int intervalMs)
{
    m_autochangeline.setInterval(intervalMs);
    m_autochangeline.start();
}

void IpChanger::stopAutoChange()
{
    m_autochangeline.stop();
    m_restartAuto = false;
    // The user's disconnect (or the service's cut-off) also ends a change in progress.
    if (m_running)
        cancel(IpChangeTexts::stoppedByDisconnect(m_app.session.langmode));
}

void IpChanger::autochangelineTimer()
{
    if (m_running) {
        qCDebug(lcIpChange) << "automatic change skipped: a change runs";
        return;
    }
    automaticChange();
}

void IpChanger::immediateChange(int intervalMs)
{
    if (!m_autochangeline.isActive())
        return;
    if (m_running) {
        qCDebug(lcIpChange) << "immediate change skipped: a change runs";
        return;
    }
    m_autochangeline.stop();
    m_running = true;
    m_cancelled = false;
    const bool waited = pause(Intervals::immediateChange);
    m_running = false;
    if (!waited)
        return; // stopped meanwhile: the automatic change stays off
    m_autochangeline.setInterval(intervalMs);
    // The interval counts from the end of this change, unless the change is stopped.
    m_restartAuto = true;
    automaticChange();
    if (!m_running && m_restartAuto) {
        m_restartAuto = false;
        m_autochangeline.start();
    }
}

void IpChanger::automaticChange()
{
    if (!m_settings.aclcheck)
        return;
    begin(Kind::Automatic);
    showStatus(readyEnglish, readyChinese);
    if (!pause(Intervals::ipChangeNotice))
        return endWithout(m_stopReason);
    const QString oldIp = m_app.session.currentip;
    m_engine.disconnectForIpChange();
    QString note;
    if (m_settings.acldelcheck) {
        showStatus(cleaningEnglish, cleaningChinese);
        if (!pause(Intervals::cleaningNotice))
            return endWithout(m_stopReason);
        // A cleaning that fails ends this tick; the next one tries again.
        if (!clean(&note))
            return endWithout(IpChangeTexts::cleaningFailed(m_app.session.langmode));
    }
    startRound(oldIp, note);
}

// ---- The change's course -----------------------------------------------------------------------

void IpChanger::begin(Kind kind)
{
    m_kind = kind;
    m_running = true;
    m_cancelled = false;
    m_stopReason = IpChangeTexts::stoppedByQuit(m_app.session.langmode);
}

void IpChanger::cancel(const QString &reason)
{
    if (m_round) {
        m_round->stop(reason);
        return;
    }
    m_cancelled = true;
    m_stopReason = reason;
}

void IpChanger::startRound(const QString &oldIp, const QString &note)
{
    auto *round = new IpChangeRound(m_app, m_engine, m_lines, m_currentLine, oldIp, this);
    m_round = round;
    connect(round, &IpChangeRound::ended, this, &IpChanger::roundEnded);
    round->start(note);
}

void IpChanger::roundEnded(const IpChangeResult &result)
{
    m_currentLine = m_round->currentLine();
    // Deleted from the event loop: the round may still be inside its own step.
    m_round->deleteLater();
    m_round = nullptr;
    if (result.kind == IpChangeResult::Kind::NotChanged && !m_engine.connected()) {
        // Every line tried and none is up: the change ends as the user's disconnect.
        m_restartAuto = false;
        m_autochangeline.stop();
        m_running = false;
        m_engine.disconnectLine();
    }
    if (result.kind != IpChangeResult::Kind::Stopped)
        m_engine.showIpChangeOutcome(result.text);
    // The lock follows a one-key change that went as far as its dials.
    if (m_kind == Kind::OneKey && result.kind != IpChangeResult::Kind::Stopped)
        m_onechangetime.start();
    finishChange(result);
    // One message for the lines the change stepped past, after the change has ended (the box
    // waits for the user; a waiting kelvo-cli change-ip has its answer already).
    if (!result.refused.isEmpty())
        m_app.messages().show({Message::Kind::Information, m_app.title(),
                               IpChangeTexts::refusedLines(m_app.session.langmode, result.refused)});
}

void IpChanger::endWithout(const QString &reason)
{
    IpChangeResult result;
    result.kind = IpChangeResult::Kind::Stopped;
    result.oldIp = m_app.session.currentip;
    result.text = reason;
    finishChange(result);
}

void IpChanger::finishChange(const IpChangeResult &result)
{
    qCDebug(lcIpChange) << "change ended:" << int(result.kind) << result.text;
    m_running = false;
    m_cancelled = false;
    if (m_restartAuto) {
        m_restartAuto = false;
        m_autochangeline.start();
    }
    m_lastResult = result;
    Q_EMIT changeEnded(result);
}

// ---- Steps -------------------------------------------------------------------------------------

bool IpChanger::clean(QString *note)
{
    QStringList leftRunning;
    for (auto step : {&BrowserData::clearCookies, &BrowserData::clearCache}) {
        const BrowserCleaning report = (m_browser.*step)();
        for (const QString &browser : report.leftRunning)
            if (!leftRunning.contains(browser))
                leftRunning << browser;
        if (!report.ok()) {
            qCDebug(lcIpChange) << "cleaning failed:" << report.failures;
            return false;
        }
    }
    // A browser that runs keeps its data; the user learns why.
    if (!leftRunning.isEmpty())
        *note = composeText(m_app.session.langmode,
                            {TextPiece::data(leftRunning.join(QStringLiteral(", "))),
                             TextPiece::fixed(QStringLiteral(" is running: its cookies and cache were left alone"),
                                              QStringLiteral(" 正在运行，未清理其缓存和cookies"))});
    return true;
}

bool IpChanger::pause(int ms)
{
    return Wait::responsive(Intervals::scaled(ms)) && !m_cancelled;
}

void IpChanger::showStatus(const QString &english, const QString &simplified)
{
    m_engine.showStatus(m_app.text(english, simplified));
}
