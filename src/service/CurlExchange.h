#pragma once

#include "service/HttpFailure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QUrl>

#include <functional>

// One HTTP request and its answer through libcurl: an easy handle and a connection of its own
// ("Connection: close", no proxy, cookies or shared cache), driven by this thread's event loop
// (the one wait helper), so the window keeps painting while it waits and an ended loop (the
// program quits, a worker thread is told to end) ends the request. Redirects of a GET are followed
// (http only, at most 10); a POST's are not, and count as a failed request.
namespace CurlExchange {

struct Request {
    QUrl url;
    QByteArray userAgent;
    const QByteArray *body = nullptr; // a POST's form, sent as it is and never copied; none: a GET
    int readTimeoutMs = 0;            // the longest time without progress
    int overallMs = 0;                // the longest the whole exchange may take
};

// Hands each piece of a 2xx answer's body to take as it arrives (a few kilobytes to a few tens at
// a time). True when a 2xx answer arrived whole; otherwise *failure says why. A body larger than
// maxBody fails: before any of it is taken when its length is announced, else at the piece that
// passes maxBody (which take never gets).
bool run(const Request &request, qint64 maxBody, const std::function<void(QByteArrayView)> &take, HttpFailure *failure);

} // namespace CurlExchange
