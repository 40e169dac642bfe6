#include "service/HttpTransport.h"

#include "core/Intervals.h"
#include "core/SecretMemory.h"
#include "core/Wait.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>

Q_LOGGING_CATEGORY(lcHttp, "kelvo.service.http", QtWarningMsg)

namespace {

const QByteArray getAgent = QByteArrayLiteral("iisuser_class");
const QByteArray postAgent = QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)");

// A read time-out ends a stalled transfer; this ceiling also ends one that trickles forever.
constexpr int overallFactor = 4;
// How much of an answer the network thread may buffer before we have read it.
constexpr qint64 readAhead = 64 * 1024;

// Gives the read limit to the network thread. Qt passes it on only as a signal to the object that
// runs the request there, which exists once the request has started: a limit given before is lost,
// and the network thread then reads the whole answer as fast as it comes. A GET starts inside get();
// a POST, and the request after a followed redirect, start from a call Qt has just queued on this
// thread. Queued calls run in the order they were made, so the limit given once more from a call
// queued now arrives right after that start, just as the one given after get() does.
void limitReadAhead(QNetworkReply *reply)
{
    reply->setReadBufferSize(readAhead);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(readAhead); }, Qt::QueuedConnection);
}

bool unreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

QByteArray percentEncode(const QByteArray &bytes, bool blankAsPlus)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        if (unreserved(c)) {
            out += c;
        } else if (c == ' ' && blankAsPlus) {
            out += '+';
        } else {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

struct Outcome {
    bool raised = true;
    QByteArray body;
};

// The body is kept in the outcome, or handed to take as it arrives.
Outcome perform(const QString &address, const QByteArray &agent, const QByteArray *postBody, int readTimeoutMs,
                const std::function<void(QByteArrayView)> *take = nullptr)
{
    const QUrl url(address);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        qCDebug(lcHttp) << "bad address" << url.toString(QUrl::RemoveQuery);
        return {};
    }
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setTransferTimeout(readTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, agent);
    // Asking for the body as it is keeps a compressed answer from growing past the size cap.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         postBody ? QNetworkRequest::ManualRedirectPolicy : QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = nullptr;
    if (postBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = manager.post(request, *postBody);
    } else {
        reply = manager.get(request);
    }
    // The answer is read as it arrives and the request aborted as soon as it passes the size cap:
    // the network thread only reads ahead one small buffer, so a huge or endless answer costs
    // about the cap in memory and ends as soon as the cap is passed.
    limitReadAhead(reply);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply] { limitReadAhead(reply); });
    Outcome outcome;
    bool tooLarge = false;
    const auto stopAboveCap = [&] {
        tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!tooLarge && length.isValid() && length.toLongLong() > HttpTransport::maxBodyBytes)
            stopAboveCap();
    });
    qint64 received = 0;
    const auto takeArrived = [&] {
        const QByteArray piece = reply->read(HttpTransport::maxBodyBytes + 1 - received);
        received += piece.size();
        if (received > HttpTransport::maxBodyBytes)
            stopAboveCap();
        else if (take)
            (*take)(piece);
        else
            outcome.body += piece;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        if (!tooLarge)
            takeArrived();
    });
    const bool finished =
        reply->isFinished() || Wait::forSignal(reply, &QNetworkReply::finished, readTimeoutMs * overallFactor);
    if (!finished) {
        qCDebug(lcHttp) << "no answer in time from" << url.toString(QUrl::RemoveQuery);
        reply->abort();
        delete reply;
        return {};
    }
    // An aborted reply (time-out, cap) is closed: there is nothing left to read from it.
    if (!tooLarge && reply->isOpen() && reply->error() == QNetworkReply::NoError)
        takeArrived();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge || received > HttpTransport::maxBodyBytes) {
        qCDebug(lcHttp) << "answer above the size cap from" << url.toString(QUrl::RemoveQuery);
        outcome = {};
    } else if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        qCDebug(lcHttp) << "request to" << url.toString(QUrl::RemoveQuery) << "failed:" << status
                        << reply->errorString();
        outcome = {};
    } else {
        outcome.raised = false;
    }
    delete reply;
    return outcome;
}

} // namespace

HttpTransport::HttpTransport(const QString &codePage)
    : m_codePage(codePage)
{
}

HttpReply HttpTransport::get(const QString &address) const
{
    const Outcome outcome = perform(address, getAgent, nullptr, Intervals::httpGetTimeout);
    return {outcome.raised, decode(outcome.body)};
}

bool HttpTransport::getInPieces(const QString &address, const std::function<void(QByteArrayView)> &take) const
{
    return !perform(address, getAgent, nullptr, Intervals::httpGetTimeout, &take).raised;
}

HttpReply HttpTransport::post(const QString &address, const FormFields &fields, int readTimeoutMs) const
{
    // The form carries passwords: its encoded copy is wiped as soon as it has been sent.
    QByteArray body = formBody(fields);
    const Outcome outcome = perform(address, postAgent, &body, readTimeoutMs);
    SecretMemory::wipe(body);
    return {outcome.raised, decode(outcome.body)};
}

QByteArray HttpTransport::formBody(const FormFields &fields) const
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += percentEncode(encode(name), true) + '=' + percentEncode(encode(value), true);
    }
    return body;
}

QString HttpTransport::queryValue(const QString &value) const
{
    return QString::fromLatin1(percentEncode(encode(value), false));
}

QString HttpTransport::decode(const QByteArray &bytes) const
{
    if (bytes.isEmpty())
        return {};
    QStringDecoder decoder(m_codePage.toLatin1().constData());
    if (!decoder.isValid()) {
        qCDebug(lcHttp) << "unknown code page" << m_codePage << "- reading UTF-8";
        return QString::fromUtf8(bytes);
    }
    return decoder.decode(bytes);
}

QByteArray HttpTransport::encode(const QString &text) const
{
    QStringEncoder encoder(m_codePage.toLatin1().constData());
    if (!encoder.isValid()) {
        qCDebug(lcHttp) << "unknown code page" << m_codePage << "- writing UTF-8";
        return text.toUtf8();
    }
    return encoder.encode(text);
}

QString httpget(const QString &address, const QString &codePage)
{
    return HttpTransport(codePage).get(address).text;
}
