#pragma once

#include "service/HttpFailure.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

// The outcome of one request. The callers that retry on the other host need to tell a request
// that raised (no connection, time-out, HTTP error status, an answer above the size cap) from
// one that was answered with an empty body.
struct HttpReply {
    bool raised = true;
    QString text;        // the whole body, decoded with the service's code page; empty when raised
    HttpFailure failure; // why it raised, and where it went
};

// One form field, sent as name=value in the order of the list.
using FormFields = QList<std::pair<QString, QString>>;

// The one HTTP client of the program, on libcurl (see CurlExchange). Every request uses a
// connection of its own (no shared cookies, connections or cache, no proxy) and waits for its
// answer while the calling thread's event loop keeps running, so it works on the user-interface
// thread and on a worker thread alike.
class HttpTransport
{
public:
    // Bodies are decoded, and non-ASCII form values encoded, with this code page.
    explicit HttpTransport(const QString &codePage);

    // GET with the utility library's settings: read time-out 30000 ms, user agent
    // "iisuser_class", redirects followed.
    HttpReply get(const QString &address) const;
    // The same GET for an answer too large to hold twice: its bytes go to take piece by piece as
    // they arrive (at most a few tens of kilobytes each), the user-interface thread painting in
    // between. True when the request did not raise; after a raise, what take got is to be dropped.
    bool getInPieces(const QString &address, const std::function<void(QByteArrayView)> &take) const;

    // POST of URL-encoded form fields, user agent "Mozilla/3.0 (compatible; Indy Library)".
    // readTimeoutMs is 2000 for most requests and 4000 for the line authorisation.
    HttpReply post(const QString &address, const FormFields &fields, int readTimeoutMs) const;

    // The form body exactly as it is sent: each name and value encoded with the code page and
    // percent-encoded, joined with "&" in the given order.
    QByteArray formBody(const FormFields &fields) const;
    // A value percent-encoded for a query string; plain letters and digits pass unchanged.
    QString queryValue(const QString &value) const;

    QString codePage() const { return m_codePage; }
    QString decode(const QByteArray &bytes) const;
    QByteArray encode(const QString &text) const;

    // Starts loading the HTTP library on a thread of its own, for a program that knows it will
    // send a request soon (see CurlLibrary::loadInBackground).
    static void loadInBackground();
    // Waits for that loading, for a program about to end (see CurlLibrary::waitForBackground).
    static void waitForBackground();

    // Why this thread's latest request raised; Kind::None when it was answered. For a caller that
    // learns of a failure from code in between (the login's discovery, account check, line list).
    static HttpFailure lastFailure();

    // Answers larger than this count as failed requests.
    static constexpr qint64 maxBodyBytes = 8 * 1024 * 1024;

private:
    QString m_codePage;
};

// GET into text; any failure gives empty text.
QString httpget(const QString &address, const QString &codePage);
