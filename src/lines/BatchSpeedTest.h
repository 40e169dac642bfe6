#pragma once

#include "lines/LineRow.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>

class LineTableModel;
class Pinger;

// The batch speed test behind `btn_speed`: a producer thread queues one ping per table row every
// 50 ms, pass after pass, on a pool of 10 to 40 threads; each result goes into the row's `delay`
// (and `losttimes`), and `Timer1` re-sorts the table every 2000 ms while the test runs.
//
// A row is queued again only once its previous task has started, so a table of lines that all
// time out keeps the queue at one task per row instead of letting it grow without bound.
class BatchSpeedTest : public QObject
{
    Q_OBJECT
public:
    BatchSpeedTest(LineTableModel &table, Pinger *pinger, QObject *parent = nullptr);
    ~BatchSpeedTest() override;

    void setLangmode(int langmode);

    bool speedtesting() const;
    // The caption of `btn_speed`: the batch caption, or the pause caption while running.
    QString btnSpeedCaption() const { return m_caption; }

    // `btn_speed` click. lineName is the text of IPAddrTxt; without one the test does not start
    // and focusLineCombo() asks the window to focus the combo.
    void startOrPause(const QString &lineName);
    // A connection came up: stop without re-sorting.
    void stopbatchtest();
    // Shutdown: only clears the running flag.
    void shutdown();

    // Tasks queued but not yet started (for the bounded-queue check and the benchmark).
    int queuedTasks() const;
    // Passes the producer has started since the test last started.
    int passesStarted() const;

    // State shared with the producer thread and the pool tasks.
    struct Shared;

Q_SIGNALS:
    void speedtestingChanged(bool running);
    void captionChanged(const QString &caption);
    void focusLineCombo();
    // Every row of pass `pass` (counted from 1 at each start) holds that pass's result: the pass was
    // queued whole and each of its tasks, and of the passes before it, has finished. Not emitted
    // once the test has stopped, since late results are discarded then.
    void passMeasured(int pass);

private:
    void start();
    void pause();
    void setRunning(bool running);
    void snapshotRows();
    void resortOnTimer();
    void startProducer();
    void stopProducer();
    void reportMeasuredPasses(quint64 passGeneration, int pass);

    LineTableModel &m_table;
    int m_langmode = 0;
    QString m_caption;
    QThreadPool m_pool;
    QTimer m_resortTimer;
    std::shared_ptr<Shared> m_shared;
};
