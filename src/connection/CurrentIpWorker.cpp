/*
 * Runs a current-IP request on a worker thread after a delay that can be cut short, then posts the
 * answer back to this object's thread. While a thread exists, start() keeps just the latest
 * request, and onThreadDone() launches it after emitting the finished one.
 */
#include "connection/CurrentIpWorker.h"

#include "service/HttpTransport.h"

#include <QThread>

#include <chrono>

CurrentIpWorker::CurrentIpWorker(QString codePage, QObject *parent)
    : QObject(parent)
    , m_codePage(std::move(codePage))
{
}

CurrentIpWorker::~CurrentIpWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // The flag is set before the wake-up, and the join comes before the members go, because the
    // thread's code uses them through this.
    m_wake.notify_all();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void CurrentIpWorker::start(const CurrentIpRequest &request, int waitMs)
{
    if (m_thread) {
        m_pending = std::make_unique<Pending>(Pending{request, waitMs});
        return;
    }
    launch(request, waitMs);
}

void CurrentIpWorker::launch(const CurrentIpRequest &request, int waitMs)
{
    m_thread = QThread::create([this, request, waitMs] {
        {
            std::unique_lock lock(m_mutex);
            // True means stopping, even if the flag was set before this wait began; a plain
            // time-out gives false and the request goes ahead.
            if (m_wake.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_stopping; }))
                return;
        }
        // The transport is made on this thread and waits with this thread's own event loop.
        const HttpTransport transport(m_codePage);
        const CurrentIp result = requestCurrentIp(request, transport);
        QMetaObject::invokeMethod(this, [this, result] { onThreadDone(result); }, Qt::QueuedConnection);
    });
    m_thread->start();
}

void CurrentIpWorker::onThreadDone(const CurrentIp &result)
{
    // The thread posted this call from its last statement, so the join is short; a running QThread
    // must not be deleted.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    Q_EMIT finished(result);
    if (m_pending) {
        const Pending next = *m_pending;
        m_pending.reset();
        launch(next.request, next.waitMs);
    }
}
