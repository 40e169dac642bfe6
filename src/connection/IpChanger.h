#pragma once

#include "connection/IpChangeResult.h"
#include "lines/LineRow.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class AppContext;
class BrowserData;
class ConnectionEngine;
class HotKeys;
class IpChangeLines;
class IpChangeRound;
struct SessionSettings;

// Whether a one-key change asked from outside (the control channel) began.
struct IpChangeOutcome {
    bool done = true; // false: refused, or ended before its first dial
    QString text;     // refused: why (the "too frequent" warning); done: a note for the user, or empty
};

// The automatic and the one-key IP change: hang up, optionally wipe the browsers' cookies and
// caches, and dial the next line of the line table in its display order (after the last row the
// first; one row: the same line again; no rows: nothing is dialled). A line whose dial fails, or
// that comes up with the address of before, makes the change go on to the following line, once
// round the table (IpChangeRound); the outcome goes on the status line and the current-IP label
// and stays as lastResult(). When every line was tried without a new address and none is up,
// the change ends as the user's disconnect would: the automatic change stops too.
//
// The automatic change runs on `autochangeline`, started by the user's connect and stopped by the
// user's disconnect (the engine's signals), and at once after a dial's verdict while it runs. The
// one-key change runs on the hot key and on the control channel; `onechangetime` locks it for
// 15 s + 12 s after each one has ended. Only one change runs at a time: a request that comes while one is
// in progress is refused (a one-key request with the "too frequent" warning). The user's
// disconnect during a change ends that change before it dials.
class IpChanger : public QObject
{
    Q_OBJECT
public:
    // The session settings are read at each change, so a confirmed settings window applies to the
    // next one. All references must outlive the changer.
    IpChanger(AppContext &app, ConnectionEngine &engine, IpChangeLines &lines, BrowserData &browser, HotKeys &hotKeys,
              const SessionSettings &settings, QObject *parent = nullptr);

    // `onechangelineClick`: the hot key and the hidden menu item. While the lock holds (or another
    // change runs) the warning is shown as a message box.
    void onechangelineClick();
    // The same change for the control channel ("kelvo-cli change-ip"): the warning is returned,
    // not shown. Returns when the change has started its first dial (or ended); its outcome comes
    // with changeEnded().
    IpChangeOutcome oneKeyChange();

    // Observable state.
    bool changeRunning() const { return m_running; }
    // How the last change ended; nothing before the first.
    const std::optional<IpChangeResult> &lastResult() const { return m_lastResult; }
    bool locked() const { return m_onechangetime.isActive(); }
    const QTimer &autochangeline() const { return m_autochangeline; }
    const QTimer &onechangetime() const { return m_onechangetime; }

    // The program's texts.
    static QString tooFrequentEnglish();
    static QString tooFrequentChinese();

Q_SIGNALS:
    // A change ended: changed, not changed, not verified or stopped (also a failed cleaning).
    void changeEnded(const IpChangeResult &result);

private:
    enum class Kind { Automatic, OneKey };
    IpChangeOutcome runOneKey(bool showWarning);
    void autochangelineTimer();
    void immediateChange(int intervalMs);
    void startAutoChange(int intervalMs);
    void stopAutoChange();
    void onechangetimeTimer();

    // The steps of the changes.
    void automaticChange();
    bool clean(QString *note);
    void begin(Kind kind);
    void startRound(const QString &oldIp, const QString &note);
    void roundEnded(const IpChangeResult &result);
    void endWithout(const QString &reason);
    void finishChange(const IpChangeResult &result);
    void cancel(const QString &reason);
    // Waits ms (scaled) while handling events; false when the change is to end (the user
    // disconnected, the application quits).
    bool pause(int ms);
    void showStatus(const QString &english, const QString &simplified);

    AppContext &m_app;
    ConnectionEngine &m_engine;
    IpChangeLines &m_lines;
    BrowserData &m_browser;
    const SessionSettings &m_settings;

    QTimer m_autochangeline;
    QTimer m_onechangetime;
    QTimer m_onechangeEnd; // the lock's tail
    bool m_running = false;
    bool m_cancelled = false;
    QString m_stopReason;
    Kind m_kind = Kind::Automatic;
    // The immediate change restarts the automatic change's timer once it has ended.
    bool m_restartAuto = false;
    QPointer<IpChangeRound> m_round;
    std::optional<IpChangeResult> m_lastResult;
    // The line of the last connect or change.
    LineRowPtr m_currentLine;
};
