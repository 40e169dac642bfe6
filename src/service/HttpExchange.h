#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QUrl>

#include <functional>

// One HTTP/1.1 request on a connection of its own ("Connection: close") and its answer: the
// status line and headers, then the body by its length, in chunks or up to the close. Redirects of
// a GET are followed (http only, at most 10); a POST's are not, and count as a failed request.
namespace HttpExchange {

struct Request {
    QUrl url;
    QByteArray method;     // "GET" or "POST"
    QByteArray userAgent;
    const QByteArray *body = nullptr; // a POST's form, sent as it is and never copied
    int readTimeoutMs = 0; // the longest time without progress
    int overallMs = 0;     // the longest the whole exchange may take
};

// Hands each piece of a 2xx answer's body to take (never more than readAhead bytes at a time),
// which returns false to end the exchange. True when a 2xx answer arrived whole and take never
// refused. A body larger than maxBody fails: before any of it is taken when its length is
// announced, else at the piece that passes maxBody (which take never gets).
bool run(const Request &request, qint64 maxBody, const std::function<bool(QByteArrayView)> &take);

inline constexpr qsizetype readAhead = 64 * 1024;

} // namespace HttpExchange
