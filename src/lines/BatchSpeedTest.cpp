#include "lines/BatchSpeedTest.h"

#include "core/Intervals.h"
#include "core/TextChoice.h"
#include "lines/LineTableModel.h"
#include "platform/Pinger.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRunnable>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_set>

Q_LOGGING_CATEGORY(lcBatch, "kelvo.lines.batchtest", QtWarningMsg)

// State the producer and the pool tasks share with the test; it outlives the test object while
// the last task finishes.
struct BatchSpeedTest::Shared {
    Pinger *pinger = nullptr;
    std::atomic<bool> speedtesting{false};
    // Raised at every start, so a result of an earlier run that lands after a pause and a new
    // start is still discarded.
    std::atomic<quint64> generation{0};
    std::atomic<int> langmode{0};

    std::mutex mutex;
    std::condition_variable wake;
    bool producerStop = false;
    QList<LineRowPtr> passRows;                 // display order, refreshed by the UI thread
    std::unordered_set<const LineRow *> queued; // rows whose task has not started yet
    std::thread producer;
    std::atomic<bool> producerRunning{false};

    // Pass accounting behind passMeasured, for the run that passGeneration names: a pass is done
    // once it has been queued whole and none of its tasks is left.
    struct PassTally {
        int outstanding = 0;
        bool queuedWhole = false;
    };
    std::map<int, PassTally> passes;
    int passNumber = 0;
    quint64 passGeneration = 0;
    BatchSpeedTest *owner = nullptr; // alive while any task runs: its destructor waits for the pool

    // With the mutex held.
    int beginPass();
    void settlePasses();
};

int BatchSpeedTest::Shared::beginPass()
{
    if (passGeneration != generation) {
        passes.clear();
        passNumber = 0;
        passGeneration = generation;
    }
    passes[++passNumber] = {};
    return passNumber;
}

void BatchSpeedTest::Shared::settlePasses()
{
    while (!passes.empty() && passes.begin()->second.queuedWhole && passes.begin()->second.outstanding == 0) {
        const int pass = passes.begin()->first;
        passes.erase(passes.begin());
        BatchSpeedTest *test = owner;
        const quint64 run = passGeneration;
        QMetaObject::invokeMethod(
            test, [test, run, pass] { test->reportMeasuredPasses(run, pass); }, Qt::QueuedConnection);
    }
}

namespace {

class PingTask : public QRunnable
{
public:
    PingTask(std::shared_ptr<BatchSpeedTest::Shared> shared, LineRowPtr row, quint64 generation, int pass)
        : m_shared(std::move(shared))
        , m_row(std::move(row))
        , m_generation(generation)
        , m_passGeneration(m_shared->passGeneration)
        , m_pass(pass)
    {
    }

    void run() override;

private:
    void ping();

    std::shared_ptr<BatchSpeedTest::Shared> m_shared;
    LineRowPtr m_row;
    quint64 m_generation;     // the run whose results this task may write
    quint64 m_passGeneration; // the run whose pass tally counts this task
    int m_pass;               // 0: counted in no pass
};

} // namespace

void PingTask::run()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->queued.erase(m_row.get());
    }
    ping();
    std::lock_guard lock(m_shared->mutex);
    if (m_pass == 0 || m_shared->passGeneration != m_passGeneration)
        return; // counted in no pass, or in a pass of an earlier run
    const auto tally = m_shared->passes.find(m_pass);
    if (tally != m_shared->passes.end())
        --tally->second.outstanding;
    m_shared->settlePasses();
}

void PingTask::ping()
{
    if (!m_shared->pinger)
        return;
    PingRequest request;
    request.host = m_row->ip;
    request.dataSize = 56;
    request.ttl = 64;
    request.timeoutMs = 4000;
    const PingResult result = m_shared->pinger->ping(request);
    if (!m_shared->speedtesting || m_shared->generation != m_generation)
        return;
    switch (result.status) {
    case PingResult::Status::Reply:
        // The shown delay is the round trip scaled by 0.9, rounded toward zero.
        m_row->setDelay(QString::number(qint64(result.roundTripMs) * 9 / 10));
        break;
    case PingResult::Status::TimedOut:
    case PingResult::Status::Unresolved:
        m_row->setDelay(textFor(m_shared->langmode, QStringLiteral("Unknown"), QStringLiteral("禁ping")));
        m_row->addLostTime();
        break;
    case PingResult::Status::Error:
        qCDebug(lcBatch) << "ping error for" << m_row->name;
        break;
    }
}

BatchSpeedTest::BatchSpeedTest(LineTableModel &table, Pinger *pinger, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->pinger = pinger;
    m_shared->owner = this;
    m_pool.setMaxThreadCount(40);
    m_pool.setExpiryTimeout(-1); // threads, once made, stay
    m_resortTimer.setObjectName(QStringLiteral("Timer1"));
    m_resortTimer.setInterval(Intervals::scaled(Intervals::Timer1));
    connect(&m_resortTimer, &QTimer::timeout, this, &BatchSpeedTest::resortOnTimer);
    connect(&table, &LineTableModel::layoutChanged, this, &BatchSpeedTest::snapshotRows);
    connect(&table, &LineTableModel::modelReset, this, &BatchSpeedTest::snapshotRows);
    connect(&table, &LineTableModel::rowsInserted, this, &BatchSpeedTest::snapshotRows);
    snapshotRows();
    setLangmode(0);
}

BatchSpeedTest::~BatchSpeedTest()
{
    m_shared->speedtesting = false;
    stopProducer();
    m_pool.clear();
    m_pool.waitForDone();
    m_shared->owner = nullptr;
}

void BatchSpeedTest::setLangmode(int langmode)
{
    m_langmode = langmode;
    m_shared->langmode = langmode;
    m_caption = speedtesting() ? textFor(langmode, QStringLiteral("Pause Speed"), QStringLiteral("暂停测速"))
                               : textFor(langmode, QStringLiteral("Bat Speed"), QStringLiteral("批量测速"));
    Q_EMIT captionChanged(m_caption);
}

bool BatchSpeedTest::speedtesting() const
{
    return m_shared->speedtesting;
}

int BatchSpeedTest::queuedTasks() const
{
    std::lock_guard lock(m_shared->mutex);
    return int(m_shared->queued.size());
}

int BatchSpeedTest::passesStarted() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->passGeneration == m_shared->generation ? m_shared->passNumber : 0;
}

void BatchSpeedTest::reportMeasuredPasses(quint64 passGeneration, int pass)
{
    if (speedtesting() && m_shared->generation == passGeneration)
        Q_EMIT passMeasured(pass);
}

void BatchSpeedTest::snapshotRows()
{
    QList<LineRowPtr> rows = m_table.rows();
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->passRows.swap(rows);
    }
    // The replaced list, possibly the last owner of its copy of the rows, is released unlocked.
}

void BatchSpeedTest::setRunning(bool running)
{
    m_shared->speedtesting = running;
    m_caption = running ? textFor(m_langmode, QStringLiteral("Pause Speed"), QStringLiteral("暂停测速"))
                        : textFor(m_langmode, QStringLiteral("Bat Speed"), QStringLiteral("批量测速"));
    Q_EMIT speedtestingChanged(running);
    Q_EMIT captionChanged(m_caption);
}

void BatchSpeedTest::startOrPause(const QString &lineName)
{
    if (lineName.trimmed().isEmpty()) {
        Q_EMIT focusLineCombo();
        return;
    }
    if (speedtesting())
        pause();
    else
        start();
}

void BatchSpeedTest::start()
{
    m_table.setSortState(LineTableModel::DelayColumn, true);
    ++m_shared->generation;
    setRunning(true);
    startProducer();
    m_resortTimer.start();
}

void BatchSpeedTest::pause()
{
    setRunning(false);
    m_table.sortRows();
    m_resortTimer.stop();
}

void BatchSpeedTest::stopbatchtest()
{
    setRunning(false);
    m_resortTimer.stop();
}

void BatchSpeedTest::shutdown()
{
    m_shared->speedtesting = false;
    m_resortTimer.stop();
}

void BatchSpeedTest::resortOnTimer()
{
    m_table.sortRows();
    m_table.refreshAll();
}

void BatchSpeedTest::startProducer()
{
    {
        // A producer of a paused run that has not yet seen the flag goes on; no second one
        // starts. The producer decides to end under the same lock, so the two cannot cross.
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->producerRunning)
            return;
        m_shared->producerRunning = true;
        m_shared->producerStop = false;
    }
    if (m_shared->producer.joinable())
        m_shared->producer.join(); // an earlier producer that already ended
    const std::shared_ptr<Shared> shared = m_shared;
    QThreadPool *pool = &m_pool;
    QPointer<BatchSpeedTest> self(this);
    const auto spacing = std::chrono::milliseconds(Intervals::scaled(50));
    m_shared->producer = std::thread([shared, pool, self, spacing] {
        auto ending = [&shared] {
            if (shared->speedtesting && !shared->producerStop)
                return false;
            shared->producerRunning = false;
            return true;
        };
        for (;;) {
            int pass = 0;
            // Read only: indexing a list shared with the table's would detach it, copying every
            // row while the lock that the user-interface thread also takes is held.
            const QList<LineRowPtr> rows = [&] {
                std::lock_guard lock(shared->mutex);
                pass = shared->beginPass();
                return shared->passRows;
            }();
            // An empty table still checks the flag and waits, as for one row.
            const qsizetype steps = std::max<qsizetype>(rows.size(), 1);
            for (qsizetype i = 0; i < steps; ++i) {
                std::unique_lock lock(shared->mutex);
                if (ending())
                    return;
                shared->wake.wait_for(lock, spacing, [&] { return shared->producerStop; });
                if (i >= rows.size() || shared->producerStop)
                    continue;
                const LineRowPtr &row = rows[i];
                if (!shared->queued.insert(row.get()).second)
                    continue; // its previous task has not started yet
                const quint64 generation = shared->generation;
                // A task queued after a restart in the middle of a pass writes its result but is
                // counted in no pass: the new run's first pass starts with the next one.
                const bool counted = shared->passGeneration == generation;
                if (counted)
                    ++shared->passes[pass].outstanding;
                auto *task = new PingTask(shared, row, generation, counted ? pass : 0);
                lock.unlock();
                pool->start(task);
            }
            {
                std::lock_guard lock(shared->mutex);
                const auto tally = shared->passes.find(pass);
                if (tally != shared->passes.end()) {
                    tally->second.queuedWhole = true;
                    shared->settlePasses();
                }
            }
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self)
                        self->m_table.sortRows();
                },
                Qt::QueuedConnection);
        }
    });
}

void BatchSpeedTest::stopProducer()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->producerStop = true;
    }
    m_shared->wake.notify_all();
    if (m_shared->producer.joinable())
        m_shared->producer.join();
}
