#pragma once

#include "service/HttpTransport.h"

#include <QObject>

#include <functional>
#include <list>
#include <memory>

// Fetches the web pages of the banner and news panes without blocking anybody: each GET runs
// through the program's HTTP transport on a worker thread of its own, and the page is handed back
// on the loader's thread. The caller never waits, so a page host that does not answer delays
// neither a login nor a window's showing or closing. Destroying the loader ends the requests that
// still run.
class PageLoader : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(const QString &page)>;

    explicit PageLoader(const QString &codePage, QObject *parent = nullptr);
    ~PageLoader() override;

    // done runs later, on the loader's thread, with the page (empty when it could not be fetched);
    // it does not run when receiver has gone by then.
    void load(const QString &address, QObject *receiver, Done done);

private:
    struct Request;
    void finish(Request *request);

    HttpTransport m_transport;
    std::list<std::unique_ptr<Request>> m_running;
};
