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
    QList<LineRowPtr> passRows;              // display order, refreshed by the UI thread
    std::unordered_set<const LineRow *> queued; // rows whose task has not started yet
    std::thread producer;
    std::atomic<bool> producerRunning{false};
};

namespace {

class PingTask : public QRunnable
{
public:
    PingTask(std::shared_ptr<BatchSpeedTest::Shared> shared, LineRowPtr row, quint64 generation)
        : m_shared(std::move(shared))
        , m_row(std::move(row))
        , m_generation(generation)
    {
    }

    void run() override;

private:
    std::shared_ptr<BatchSpeedTest::Shared> m_shared;
    LineRowPtr m_row;
    quint64 m_generation;
};

} // namespace

void PingTask::run()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->queued.erase(m_row.get());
    }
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
    m_tp1.setMaxThreadCount(40);
    m_tp1.setExpiryTimeout(-1); // threads, once made, stay
    m_Timer1.setObjectName(QStringLiteral("Timer1"));
    m_Timer1.setInterval(Intervals::scaled(Intervals::Timer1));
    connect(&m_Timer1, &QTimer::timeout, this, &BatchSpeedTest::Timer1Timer);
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
    m_tp1.clear();
    m_tp1.waitForDone();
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

void BatchSpeedTest::snapshotRows()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->passRows = m_table.rows();
}

void BatchSpeedTest::setRunning(bool running)
{
    m_shared->speedtesting = running;
    m_caption = running ? textFor(m_langmode, QStringLiteral("Pause Speed"), QStringLiteral("暂停测速"))
                        : textFor(m_langmode, QStringLiteral("Bat Speed"), QStringLiteral("批量测速"));
    Q_EMIT speedtestingChanged(running);
    Q_EMIT captionChanged(m_caption);
}

void BatchSpeedTest::btn_speedClick(const QString &lineName)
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
    m_Timer1.start();
}

void BatchSpeedTest::pause()
{
    setRunning(false);
    m_table.sortRows();
    m_Timer1.stop();
}

void BatchSpeedTest::stopbatchtest()
{
    setRunning(false);
    m_Timer1.stop();
}

void BatchSpeedTest::shutdown()
{
    m_shared->speedtesting = false;
    m_Timer1.stop();
}

void BatchSpeedTest::Timer1Timer()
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
    QThreadPool *pool = &m_tp1;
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
            QList<LineRowPtr> rows;
            {
                std::lock_guard lock(shared->mutex);
                rows = shared->passRows;
            }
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
                lock.unlock();
                pool->start(new PingTask(shared, row, generation));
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
