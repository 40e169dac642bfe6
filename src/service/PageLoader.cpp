/*
 * Runs each page request on its own thread and brings the result back through a queued signal to
 * finish(). The m_running list owns a request from load() until finish() or the destructor takes
 * over, and the thread is waited for before it is deleted.
 */
#include "service/PageLoader.h"

#include <QPointer>
#include <QThread>

#include <algorithm>

struct PageLoader::Request {
    QPointer<QObject> receiver;
    Done done;
    std::shared_ptr<QString> page = std::make_shared<QString>();
    QThread *thread = nullptr;
};

PageLoader::PageLoader(const QString &codePage, QObject *parent)
    : QObject(parent)
    , m_transport(codePage)
{
}

PageLoader::~PageLoader()
{
    // Ending a worker's event loops ends the wait for its answer at once.
    for (const auto &request : m_running)
        request->thread->quit();
    // A second pass, after each thread was told to quit, so the waits overlap instead of adding
    // up.
    for (const auto &request : m_running) {
        request->thread->wait();
        delete request->thread;
    }
}

void PageLoader::load(const QString &address, QObject *receiver, Done done)
{
    auto request = std::make_unique<Request>();
    request->receiver = receiver;
    request->done = std::move(done);
    const HttpTransport transport = m_transport;
    const std::shared_ptr<QString> page = request->page;
    request->thread = QThread::create([transport, address, page] { *page = transport.get(address).text; });
    Request *raw = request.get();
    // Connected before the start, so a request that ends at once is still noticed.
    connect(raw->thread, &QThread::finished, this, [this, raw] { finish(raw); }, Qt::QueuedConnection);
    m_running.push_back(std::move(request));
    raw->thread->start();
}

void PageLoader::finish(Request *raw)
{
    const auto it = std::find_if(m_running.begin(), m_running.end(), [raw](const auto &r) { return r.get() == raw; });
    if (it == m_running.end())
        return;
    // The request leaves the list before done runs, so done may call load() again.
    const std::unique_ptr<Request> request = std::move(*it);
    m_running.erase(it);
    request->thread->wait();
    delete request->thread;
    if (request->receiver && request->done)
        request->done(*request->page);
}
