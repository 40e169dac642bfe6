#include "connection/IpChanger.h"

#include "connection/ConnectionEngine.h"
#include "connection/IpChangeLines.h"
#include "core/AppContext.h"
#include "core/Intervals.h"
#include "core/TextChoice.h"
#include "core/Wait.h"
#include "platform/BrowserData.h"
#include "platform/HotKeys.h"
#include "settings/SessionSettings.h"

#include <QLoggingCategory>
#include <QScopeGuard>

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
    // own connects set it themselves.
    connect(&engine, &ConnectionEngine::phaseChanged, this, [this](ConnectionEngine::Phase phase) {
        if (phase == ConnectionEngine::Phase::Preparing && !m_ownDial)
            m_currentLine = m_lines.focusedRow();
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
    IpChangeOutcome outcome;
    if (!m_settings.shortcutkeycheck) {
        // Names the switch, in the window and for kelvo-cli.
        outcome = {false, m_app.text(QStringLiteral("The one-key IP change is off: tick \"Enable Hotkey\" in Advanced "
                                                    "settings (kelvo-cli settings set shortcutkeycheck on)"),
                                     QStringLiteral("一键换IP未启用：请在“高级设置”中勾选“启用手工换IP热键”"
                                                    "（kelvo-cli settings set shortcutkeycheck on）"))};
    } else {
        m_running = true;
        m_cancelled = false;
        const auto end = qScopeGuard([this] {
            m_running = false;
            Q_EMIT changeFinished();
        });
        showStatus(readyEnglish, readyChinese);
        if (!pause(Intervals::oneKeyNotice))
            return {false, {}};
        QString note;
        if (m_settings.shortcutdelcheck) {
            showStatus(cleaningEnglish, cleaningChinese);
            if (!pause(Intervals::cleaningNotice))
                return {false, {}};
            // A cleaning that fails ends the command: nothing hung up, no lock.
            if (!clean(&note))
                return {false, {}};
        }
        m_currentLine = m_lines.focusedRow();
        m_engine.disconnectForIpChange();
        dialNextLine(note);
        outcome = {true, note};
    }
    m_onechangetime.start();
    return outcome;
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
    // The user's disconnect (or a change's failed connect) also ends a change in progress.
    if (m_running)
        m_cancelled = true;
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
    {
        const auto end = qScopeGuard([this] { m_running = false; });
        if (!pause(Intervals::immediateChange))
            return; // stopped meanwhile: the automatic change stays off
    }
    m_autochangeline.setInterval(intervalMs);
    automaticChange();
    // The interval counts from the end of this change, unless the change was stopped.
    if (!m_cancelled)
        m_autochangeline.start();
}

void IpChanger::automaticChange()
{
    if (!m_settings.aclcheck)
        return;
    m_running = true;
    m_cancelled = false;
    const auto end = qScopeGuard([this] {
        m_running = false;
        Q_EMIT changeFinished();
    });
    showStatus(readyEnglish, readyChinese);
    if (!pause(Intervals::ipChangeNotice))
        return;
    m_engine.disconnectForIpChange();
    QString note;
    if (m_settings.acldelcheck) {
        showStatus(cleaningEnglish, cleaningChinese);
        if (!pause(Intervals::cleaningNotice))
            return;
        // A cleaning that fails ends this tick; the next one tries again.
        if (!clean(&note))
            return;
    }
    dialNextLine(note);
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

void IpChanger::dialNextLine(const QString &note)
{
    const QList<LineRowPtr> rows = m_lines.rowsInDisplayOrder();
    if (rows.isEmpty()) {
        qCDebug(lcIpChange) << "no line to change to";
        return;
    }
    // One row: its line, shown in the line choice, is dialled again. Otherwise the row after the
    // current line, or the first after the last row or without a current line.
    if (rows.size() > 1) {
        qsizetype current = rows.indexOf(m_currentLine);
        // The table was filled again since: the current line is found by its name.
        for (qsizetype i = 0; current < 0 && m_currentLine && i < rows.size(); ++i)
            if (rows[i]->name == m_currentLine->name)
                current = i;
        const LineRowPtr next = current < 0 || current + 1 >= rows.size() ? rows.first() : rows[current + 1];
        m_lines.selectRow(next);
        m_currentLine = next;
    }
    if (!note.isEmpty())
        m_engine.showStatus(note);
    if (!pause(Intervals::nextLineDial))
        return;
    dialSelected();
}

void IpChanger::dialSelected()
{
    // A connect the user started meanwhile is left alone.
    if (m_engine.phase() != ConnectionEngine::Phase::Idle) {
        qCDebug(lcIpChange) << "change ends: a connect runs already";
        return;
    }
    m_ownDial = true;
    m_engine.connectForIpChange(m_lines.selectedTarget());
    m_ownDial = false;
}

bool IpChanger::pause(int ms)
{
    return Wait::responsive(Intervals::scaled(ms)) && !m_cancelled;
}

void IpChanger::showStatus(const QString &english, const QString &simplified)
{
    m_engine.showStatus(m_app.text(english, simplified));
}
