#include "service/CurlExchange.h"

#include "core/Wait.h"
#include "service/CurlLibrary.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcHttp) // HttpTransport.cpp

namespace CurlExchange {
namespace {

constexpr long maxRedirects = 10;
// What one turn of the event loop hands on: curl reads on while the socket has bytes, and a long
// answer would otherwise hold the window for the whole of it.
constexpr qint64 bytesPerTurn = 64 * 1024;

// What the body callback needs, and what it saw.
struct Body {
    const CurlLibrary *curl = nullptr;
    CURL *easy = nullptr;
    qint64 maxBody = 0;
    const std::function<void(QByteArrayView)> *take = nullptr;
    qint64 received = 0;
    qint64 thisTurn = 0;    // handed on since the event loop last ran
    bool paused = false;    // the turn's share is used: the rest waits for the next turn
    long refusedStatus = 0; // an answer that is not 2xx, noticed at its first byte
    bool tooLarge = false;
};

// Each piece of the body as it arrives; a count other than size ends the transfer.
size_t onBody(char *data, size_t, size_t size, void *context)
{
    auto *body = static_cast<Body *>(context);
    long status = 0;
    body->curl->easyGetinfo(body->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        body->refusedStatus = status;
        return 0;
    }
    if (body->thisTurn >= bytesPerTurn) {
        // Not taken: curl hands the same bytes again once resumed.
        body->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (body->received + qint64(size) > body->maxBody) {
        body->tooLarge = true;
        return 0;
    }
    body->received += qint64(size);
    body->thisTurn += qint64(size);
    (*body->take)(QByteArrayView(data, qsizetype(size)));
    return size;
}

// Runs one easy handle through a multi handle of its own from this thread's event loop: a
// notifier for each socket curl watches, a timer for curl's own time-outs, and an idle timer that
// ends the request when none of its sockets has stirred for the read time-out (the look-up and
// the connection included).
class Driver : public QObject
{
    Q_OBJECT

public:
    Driver(const CurlLibrary &curl, CURL *easy, Body *body, int idleMs)
        : m_curl(curl)
        , m_easy(easy)
        , m_body(body)
        , m_multi(curl.multiInit())
    {
        m_resume.setSingleShot(true);
        connect(&m_resume, &QTimer::timeout, this, [this] { resume(); });
        m_curlTimer.setSingleShot(true);
        connect(&m_curlTimer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
        m_idle.setSingleShot(true);
        m_idle.setInterval(idleMs);
        connect(&m_idle, &QTimer::timeout, this, [this] {
            m_idleExpired = true;
            Q_EMIT finished();
        });
    }

    ~Driver() override
    {
        if (!m_multi)
            return;
        // Closes the connection (curl tells onSocket first) and lets a look-up still under way
        // end on its own thread.
        if (m_added)
            m_curl.multiRemoveHandle(m_multi, m_easy);
        m_curl.multiCleanup(m_multi);
    }

    Driver(const Driver &) = delete;
    Driver &operator=(const Driver &) = delete;

    // False when curl would not take the request.
    bool start()
    {
        if (!m_multi)
            return false;
        m_curl.multiSetopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Driver::onSocket);
        m_curl.multiSetopt(m_multi, CURLMOPT_SOCKETDATA, this);
        m_curl.multiSetopt(m_multi, CURLMOPT_TIMERFUNCTION, &Driver::onTimer);
        m_curl.multiSetopt(m_multi, CURLMOPT_TIMERDATA, this);
        m_added = m_curl.multiAddHandle(m_multi, m_easy) == CURLM_OK;
        if (m_added)
            m_idle.start();
        return m_added;
    }

    bool done() const { return m_done; }
    CURLcode result() const { return m_result; }
    bool idleExpired() const { return m_idleExpired; }

Q_SIGNALS:
    void finished();

private:
    static int onSocket(CURL *, curl_socket_t socket, int what, void *driver, void *)
    {
        static_cast<Driver *>(driver)->watch(socket, what);
        return 0;
    }

    static int onTimer(CURLM *, long timeoutMs, void *driver)
    {
        auto *self = static_cast<Driver *>(driver);
        if (timeoutMs < 0)
            self->m_curlTimer.stop();
        else
            self->m_curlTimer.start(int(std::min<long>(timeoutMs, INT_MAX)));
        return 0;
    }

    struct Watch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    void watch(curl_socket_t socket, int what)
    {
        if (what == CURL_POLL_REMOVE) {
            const auto it = m_watches.find(socket);
            if (it == m_watches.end())
                return;
            // Not deleted here: curl may be telling this from within one of them.
            for (auto *notifier : {&it->second.read, &it->second.write}) {
                if (*notifier) {
                    (*notifier)->setEnabled(false);
                    m_retired.push_back(std::move(*notifier));
                }
            }
            m_watches.erase(it);
            return;
        }
        Watch &w = m_watches[socket];
        const auto ensure = [&](std::unique_ptr<QSocketNotifier> &notifier, QSocketNotifier::Type type, int event) {
            if (!notifier) {
                notifier = std::make_unique<QSocketNotifier>(socket, type);
                connect(notifier.get(), &QSocketNotifier::activated, this,
                        [this, socket, event] { act(socket, event); });
            }
        };
        const bool in = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        const bool out = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        if (in)
            ensure(w.read, QSocketNotifier::Read, CURL_CSELECT_IN);
        if (out)
            ensure(w.write, QSocketNotifier::Write, CURL_CSELECT_OUT);
        if (w.read)
            w.read->setEnabled(in);
        if (w.write)
            w.write->setEnabled(out);
    }

    void act(curl_socket_t socket, int events)
    {
        if (m_done || m_idleExpired)
            return;
        if (socket != CURL_SOCKET_TIMEOUT)
            m_idle.start();
        m_body->thisTurn = 0;
        int running = 0;
        m_curl.multiSocketAction(m_multi, socket, events, &running);
        collect();
    }

    // The rest of a paused answer, a turn of the event loop later.
    void resume()
    {
        if (m_done || m_idleExpired)
            return;
        m_idle.start();
        m_body->thisTurn = 0;
        m_body->paused = false;
        // The bytes held back are handed on from within: a refusal there (the size cap) ends
        // the transfer with curl's answer here, never as a message of the multi handle.
        const CURLcode resumed = m_curl.easyPause(m_easy, CURLPAUSE_CONT);
        if (resumed != CURLE_OK) {
            end(resumed);
            return;
        }
        collect();
    }

    // Notes a finished transfer, or schedules the rest of a paused one.
    void collect()
    {
        if (m_body->paused && !m_resume.isActive())
            m_resume.start(0);
        int left = 0;
        while (const CURLMsg *message = m_curl.multiInfoRead(m_multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy)
                end(message->data.result);
        }
    }

    void end(CURLcode result)
    {
        m_done = true;
        m_result = result;
        m_curlTimer.stop();
        m_idle.stop();
        m_resume.stop();
        Q_EMIT finished();
    }

    const CurlLibrary &m_curl;
    CURL *m_easy;
    Body *m_body;
    CURLM *m_multi;
    bool m_added = false;
    std::map<curl_socket_t, Watch> m_watches;
    std::vector<std::unique_ptr<QSocketNotifier>> m_retired;
    QTimer m_curlTimer;
    QTimer m_idle;
    QTimer m_resume;
    bool m_done = false;
    bool m_idleExpired = false;
    CURLcode m_result = CURLE_OK;
};

struct EasyDeleter {
    const CurlLibrary *curl;
    void operator()(CURL *easy) const { curl->easyCleanup(easy); }
};

struct HeaderListDeleter {
    const CurlLibrary *curl;
    void operator()(curl_slist *list) const { curl->slistFreeAll(list); }
};

// Host and port of the address curl used last (after redirects), else of the one asked for.
void locate(const CurlLibrary &curl, CURL *easy, const QUrl &asked, HttpFailure *failure)
{
    const char *effective = nullptr;
    curl.easyGetinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    const QUrl url = effective && *effective ? QUrl::fromEncoded(effective) : asked;
    failure->host = url.host();
    failure->port = url.port(80);
}

bool connected(const CurlLibrary &curl, CURL *easy)
{
    curl_off_t connectUs = 0;
    curl.easyGetinfo(easy, CURLINFO_CONNECT_TIME_T, &connectUs);
    return connectUs > 0;
}

// Why a finished transfer failed.
void classify(const CurlLibrary &curl, CURL *easy, CURLcode result, const Body &body, HttpFailure *failure)
{
    using Kind = HttpFailure::Kind;
    const auto set = [&](Kind kind, const QString &reason) {
        failure->kind = kind;
        failure->reason = reason;
    };
    long status = 0;
    curl.easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (result == CURLE_OK || result == CURLE_HTTP_RETURNED_ERROR || body.refusedStatus) {
        set(Kind::BadAnswer, QStringLiteral("HTTP status %1").arg(body.refusedStatus ? body.refusedStatus : status));
        return;
    }
    switch (result) {
    case CURLE_FILESIZE_EXCEEDED:
        set(Kind::BadAnswer, QStringLiteral("answer above the size cap"));
        return;
    case CURLE_WRITE_ERROR:
        if (body.tooLarge) {
            set(Kind::BadAnswer, QStringLiteral("answer above the size cap"));
            return;
        }
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        set(Kind::Unreachable, QStringLiteral("host not found"));
        return;
    case CURLE_COULDNT_CONNECT: {
        long error = 0;
        curl.easyGetinfo(easy, CURLINFO_OS_ERRNO, &error);
        set(Kind::Unreachable,
            error ? QString::fromLocal8Bit(std::strerror(int(error))).toLower() : QStringLiteral("cannot connect"));
        return;
    }
    case CURLE_OPERATION_TIMEDOUT:
        if (connected(curl, easy))
            set(Kind::TimedOut, QStringLiteral("no answer in time"));
        else
            set(Kind::Unreachable, QStringLiteral("no connection in time"));
        return;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        if (!connected(curl, easy)) {
            set(Kind::Unusable, QStringLiteral("not an http address"));
            return;
        }
        break;
    default:
        break;
    }
    set(Kind::BadAnswer, QString::fromLatin1(curl.easyStrerror(result)).toLower());
}

// The request's options: one connection of its own, nothing taken from the environment (proxy).
void configure(const CurlLibrary &curl, CURL *easy, const Request &request, const QByteArray &url, qint64 maxBody,
               curl_slist *headers, Body *body, char *errorText)
{
    const auto set = curl.easySetopt;
    set(easy, CURLOPT_URL, url.constData());
    set(easy, CURLOPT_PROTOCOLS_STR, "http");
    set(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    set(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    set(easy, CURLOPT_USERAGENT, request.userAgent.constData());
    set(easy, CURLOPT_HTTPHEADER, headers);
    if (request.body) {
        set(easy, CURLOPT_POST, 1L);
        set(easy, CURLOPT_POSTFIELDS, request.body->constData());
        set(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
    } else {
        set(easy, CURLOPT_FOLLOWLOCATION, 1L);
        set(easy, CURLOPT_MAXREDIRS, maxRedirects);
    }
    set(easy, CURLOPT_PROXY, "");
    set(easy, CURLOPT_FORBID_REUSE, 1L);
    set(easy, CURLOPT_FRESH_CONNECT, 1L);
    set(easy, CURLOPT_NOSIGNAL, 1L);
    // A look-up still under way when the request ends is left to finish on its own thread rather
    // than waited for.
    set(easy, CURLOPT_QUICK_EXIT, 1L);
    set(easy, CURLOPT_CONNECTTIMEOUT_MS, long(request.readTimeoutMs));
    set(easy, CURLOPT_TIMEOUT_MS, long(request.overallMs));
    set(easy, CURLOPT_FAILONERROR, 1L);
    set(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBody));
    set(easy, CURLOPT_WRITEFUNCTION, &onBody);
    set(easy, CURLOPT_WRITEDATA, body);
    set(easy, CURLOPT_ERRORBUFFER, errorText);
}

} // namespace

bool run(const Request &request, qint64 maxBody, const std::function<void(QByteArrayView)> &take, HttpFailure *failure)
{
    using Kind = HttpFailure::Kind;
    *failure = {};
    failure->host = request.url.host();
    failure->port = request.url.port(80);
    const QString shown = request.url.toString(QUrl::RemoveQuery);
    // The first request of a run loads the library on another thread while this one handles its
    // events: the window does not freeze for the loading.
    if (!CurlLibrary::ready()) {
        CurlLibrary::loadInBackground();
        const QDeadlineTimer loading(request.overallMs);
        if (!Wait::until(&CurlLibrary::ready, request.overallMs)) {
            const bool slow = loading.hasExpired();
            failure->kind = slow ? Kind::Unusable : Kind::Cancelled;
            failure->reason = slow ? QStringLiteral("libcurl takes too long to load") : QStringLiteral("cancelled");
            return false;
        }
    }
    QString why;
    const CurlLibrary *curl = CurlLibrary::get(&why);
    if (!curl) {
        failure->kind = Kind::Unusable;
        failure->reason = why;
        return false;
    }
    if (!request.url.isValid() || request.url.scheme() != QLatin1String("http") || request.url.host().isEmpty()) {
        qCDebug(lcHttp) << "bad address" << shown;
        failure->kind = Kind::Unusable;
        failure->reason = QStringLiteral("not an http address");
        return false;
    }
    // Declared in the order curl needs them gone: the transfer, the handle, then what it pointed to.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist *headers = nullptr;
    // The body as it is: a compressed answer could grow past the size cap. No "Expect:": the form
    // goes out with the head.
    for (const char *header : {"Connection: close", "Accept-Encoding: identity", "Expect:"})
        headers = curl->slistAppend(headers, header);
    const std::unique_ptr<curl_slist, HeaderListDeleter> headerList(headers, HeaderListDeleter{curl});
    const QByteArray url = request.url.toEncoded(QUrl::RemoveFragment);
    Body body{curl, nullptr, maxBody, &take};
    const std::unique_ptr<CURL, EasyDeleter> easy(curl->easyInit(), EasyDeleter{curl});
    if (!easy || !headers) {
        failure->kind = Kind::Unusable;
        failure->reason = QStringLiteral("libcurl cannot start a request");
        return false;
    }
    body.easy = easy.get();
    configure(*curl, easy.get(), request, url, maxBody, headers, &body, errorText);

    const QDeadlineTimer deadline(request.overallMs);
    Driver driver(*curl, easy.get(), &body, request.readTimeoutMs);
    if (!driver.start()) {
        failure->kind = Kind::Unusable;
        failure->reason = QStringLiteral("libcurl cannot start a request");
        return false;
    }
    Wait::forSignal(&driver, &Driver::finished, request.overallMs);
    locate(*curl, easy.get(), request.url, failure);
    if (driver.done()) {
        long status = 0;
        curl->easyGetinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (driver.result() == CURLE_OK && status >= 200 && status <= 299)
            return true;
        classify(*curl, easy.get(), driver.result(), body, failure);
    } else if (driver.idleExpired() || deadline.hasExpired()) {
        if (connected(*curl, easy.get())) {
            failure->kind = Kind::TimedOut;
            failure->reason = QStringLiteral("no answer in time");
        } else {
            failure->kind = Kind::Unreachable;
            failure->reason = QStringLiteral("no connection in time");
        }
    } else {
        failure->kind = Kind::Cancelled;
        failure->reason = QStringLiteral("cancelled");
    }
    qCDebug(lcHttp).noquote() << "request to" << shown << "failed:" << failure->text();
    if (errorText[0])
        qCDebug(lcHttp).noquote() << "libcurl says:" << QString::fromLocal8Bit(errorText);
    return false;
}

} // namespace CurlExchange

#include "CurlExchange.moc"
