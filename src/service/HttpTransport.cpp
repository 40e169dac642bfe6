/*
 * Sends GETs and form POSTs through CurlExchange and returns decoded text together with the reason
 * for any failure. Both kinds of request go through perform, which sets the time limits, gathers
 * the body or hands it on, and records the failure for the calling thread. Outgoing text is
 * encoded with the code page and then percent-encoded; incoming bytes are decoded with the same
 * code page.
 */
#include "service/HttpTransport.h"

#include "core/Intervals.h"
#include "core/SecretMemory.h"
#include "service/CurlExchange.h"
#include "service/CurlLibrary.h"

#include <QLoggingCategory>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>

Q_LOGGING_CATEGORY(lcHttp, "kelvo.service.http", QtWarningMsg)

namespace {

const QByteArray getAgent = QByteArrayLiteral("iisuser_class");
const QByteArray postAgent = QByteArrayLiteral("Mozilla/3.0 (compatible; Indy Library)");

// A read time-out ends a stalled transfer; this ceiling also ends one that trickles forever.
constexpr int overallFactor = 4;

// Compares with ASCII ranges only, so bytes above 127 fail every test, whether char is signed or
// not, and get percent-encoded.
bool unreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

QByteArray percentEncode(const QByteArray &bytes, bool blankAsPlus)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Three bytes out for one byte in is the worst case, so the loop never has to reallocate.
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        if (unreserved(c)) {
            out += c;
        } else if (c == ' ' && blankAsPlus) {
            out += '+';
        } else {
            // Without the cast a byte such as 0xE4 could be negative and index before the table.
            // As 228 it gives the digits 14 and 4, hence "%E4".
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

// One record for each thread, so a request on another thread cannot change what lastFailure
// reports here. Every perform replaces it, whatever the outcome.
thread_local HttpFailure t_lastFailure;

struct Outcome {
    bool raised = true;
    QByteArray body;
    HttpFailure failure;
};

// The body is kept in the outcome, or handed to take as it arrives. The answer is read as it
// arrives and the request ends as soon as it passes the size cap: a huge or endless answer costs
// about the cap in memory.
Outcome perform(const QString &address, const QByteArray &agent, const QByteArray *postBody, int readTimeoutMs,
                const std::function<void(QByteArrayView)> *take = nullptr)
{
    CurlExchange::Request request;
    request.url = QUrl(address);
    request.userAgent = agent;
    request.body = postBody;
    request.readTimeoutMs = readTimeoutMs;
    // A read time-out of 2000 ms allows 8000 ms for the whole exchange.
    request.overallMs = readTimeoutMs * overallFactor;
    Outcome outcome;
    const bool whole = CurlExchange::run(
        request, HttpTransport::maxBodyBytes,
        [&](QByteArrayView piece) {
            if (take)
                (*take)(piece);
            else
                outcome.body += piece;
        },
        &outcome.failure);
    t_lastFailure = outcome.failure;
    // Drops whatever part of the body had arrived, so a raised outcome never carries a partial
    // text.
    if (!whole)
        return {true, {}, outcome.failure};
    outcome.raised = false;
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
    return {outcome.raised, decode(outcome.body), outcome.failure};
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
    // Reached after a failed request too, since perform reports failure in its result. The wipe
    // has to wait until perform returns, because the request only points to this body.
    SecretMemory::wipe(body);
    return {outcome.raised, decode(outcome.body), outcome.failure};
}

void HttpTransport::loadInBackground()
{
    CurlLibrary::loadInBackground();
}

void HttpTransport::waitForBackground()
{
    CurlLibrary::waitForBackground();
}

HttpFailure HttpTransport::lastFailure()
{
    return t_lastFailure;
}

QByteArray HttpTransport::formBody(const FormFields &fields) const
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        // Even a field with an empty name and value leaves "=" behind, so this holds from the
        // second field on.
        if (!body.isEmpty())
            body += '&';
        // The separators are added after the encoding, so a "&" or "=" inside a value becomes %26
        // or %3D and cannot split the field. A blank becomes "+", and a real plus sign %2B.
        body += percentEncode(encode(name), true) + '=' + percentEncode(encode(value), true);
    }
    return body;
}

QString HttpTransport::queryValue(const QString &value) const
{
    // A blank becomes %20 here, not "+" as in a form. Latin-1 loses nothing, as percentEncode puts
    // out ASCII only.
    return QString::fromLatin1(percentEncode(encode(value), false));
}

QString HttpTransport::decode(const QByteArray &bytes) const
{
    if (bytes.isEmpty())
        return {};
    // A decoder keeps state between calls; a new one for each body stops a character cut off at
    // the end of one answer from spoiling the next.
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
    // Falls back to UTF-8 just as decode does, so both directions use the same encoding when the
    // name is unknown.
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
