#pragma once

#include "service/CurrentIp.h"

#include <QObject>

#include <condition_variable>
#include <memory>
#include <mutex>

class QThread;

// The current-IP request on its own thread: waits, asks the service, and hands the result to the
// owner's thread through finished(). At most one runs at a time; a start while one runs makes it
// run once more afterwards, with the newer values.
class CurrentIpWorker : public QObject
{
    Q_OBJECT
public:
    explicit CurrentIpWorker(QString codePage, QObject *parent = nullptr);
    // Ends a wait at once and joins the thread (a request under way ends within its time-out).
    ~CurrentIpWorker() override;

    void start(const CurrentIpRequest &request, int waitMs);
    bool running() const { return m_thread != nullptr; }

Q_SIGNALS:
    void finished(const CurrentIp &result);

private:
    void launch(const CurrentIpRequest &request, int waitMs);
    void onThreadDone(const CurrentIp &result);

    QString m_codePage;
    QThread *m_thread = nullptr;
    struct Pending {
        CurrentIpRequest request;
        int waitMs = 0;
    };
    std::unique_ptr<Pending> m_pending;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
};
