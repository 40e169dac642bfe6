#include "service/HttpExchange.h"

#include "service/TcpStream.h"

#include <QLoggingCategory>

#include <cstring>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcHttp) // HttpTransport.cpp

namespace HttpExchange {
namespace {

constexpr qsizetype maxHeaderBytes = 64 * 1024;
constexpr int maxRedirects = 10;

struct Head {
    int status = 0;
    std::optional<qint64> length;
    bool chunked = false;
    QByteArray location;
};

// What has arrived and is not yet taken, read from the stream as needed into one buffer that
// keeps its allocation: an answer of any length costs this one buffer of a piece or two.
class Reader
{
public:
    explicit Reader(TcpStream &stream)
        : m_stream(stream)
    {
    }

    // The bytes up to the next CRLF, without it, the CRLF taken too; none when the stream ends or
    // more than most bytes come without one.
    std::optional<QByteArray> line(qsizetype most)
    {
        for (;;) {
            const qsizetype end = m_buffer.indexOf("\r\n", m_start);
            if (end >= 0) {
                QByteArray line = m_buffer.sliced(m_start, end - m_start);
                m_start = end + 2;
                return line;
            }
            if (m_buffer.size() - m_start > most || !more())
                return std::nullopt;
        }
    }

    // Up to most bytes of what has arrived (reading when nothing waits), valid until the next
    // call; empty at the end.
    QByteArrayView some(qsizetype most)
    {
        if (m_start == m_buffer.size() && !more())
            return {};
        const QByteArrayView piece =
            QByteArrayView(m_buffer).sliced(m_start, std::min(most, m_buffer.size() - m_start));
        m_start += piece.size();
        return piece;
    }

    bool failed() const { return m_stream.failed(); }

private:
    // Moves what is unread to the front of the allocation, then reads once more after it.
    // (QByteArray::remove(0, n) would move the array's start instead, and the next read would
    // then allocate anew.)
    bool more()
    {
        if (m_start > 0) {
            const qsizetype unread = m_buffer.size() - m_start;
            std::memmove(m_buffer.data(), m_buffer.constData() + m_start, size_t(unread));
            m_buffer.truncate(unread);
            m_start = 0;
        }
        return m_stream.readInto(m_buffer, readAhead) > 0;
    }

    TcpStream &m_stream;
    QByteArray m_buffer;
    qsizetype m_start = 0;
};

std::optional<Head> readHead(Reader &reader)
{
    for (;;) {
        const auto statusLine = reader.line(maxHeaderBytes);
        if (!statusLine || !statusLine->startsWith("HTTP/1."))
            return std::nullopt;
        Head head;
        bool numeric = false;
        head.status = statusLine->mid(9, 3).toInt(&numeric);
        if (!numeric)
            return std::nullopt;
        qsizetype headerBytes = 0;
        for (;;) {
            const auto line = reader.line(maxHeaderBytes);
            if (!line)
                return std::nullopt;
            headerBytes += line->size();
            if (headerBytes > maxHeaderBytes)
                return std::nullopt;
            if (line->isEmpty())
                break;
            const qsizetype colon = line->indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line->left(colon).trimmed().toLower();
            const QByteArray value = line->mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length < 0)
                    return std::nullopt;
                head.length = length;
            } else if (name == "transfer-encoding") {
                head.chunked = value.toLower().contains("chunked");
            } else if (name == "location") {
                head.location = value;
            }
        }
        // An interim answer (100 Continue) is followed by the real one.
        if (head.status >= 200 || head.status < 100)
            return head;
    }
}

// Passes the next count bytes on to take; false when they did not all come or take refused.
bool passOn(Reader &reader, qint64 count, const std::function<bool(QByteArrayView)> &take)
{
    for (qint64 left = count; left > 0;) {
        const QByteArrayView piece = reader.some(qsizetype(std::min<qint64>(left, readAhead)));
        if (piece.isEmpty() || !take(piece))
            return false;
        left -= piece.size();
    }
    return true;
}

// Passes the body on to take; false when it did not arrive whole or take refused a piece.
bool readBody(Reader &reader, const Head &head, const std::function<bool(QByteArrayView)> &take)
{
    if (head.status == 204 || head.status == 304)
        return true;
    if (head.chunked) {
        for (;;) {
            const auto sizeLine = reader.line(1024);
            if (!sizeLine)
                return false;
            // The size, then perhaps ";extension".
            const qsizetype semicolon = sizeLine->indexOf(';');
            bool ok = false;
            const qint64 size =
                (semicolon < 0 ? *sizeLine : sizeLine->first(semicolon)).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return false;
            if (size == 0)
                break;
            if (!passOn(reader, size, take))
                return false;
            const auto end = reader.line(2);
            if (!end || !end->isEmpty())
                return false;
        }
        // Trailers, up to the empty line.
        for (;;) {
            const auto trailer = reader.line(maxHeaderBytes);
            if (!trailer)
                return false;
            if (trailer->isEmpty())
                return true;
        }
    }
    if (head.length)
        return passOn(reader, *head.length, take);
    // Neither length nor chunks: the body ends with the connection.
    for (;;) {
        const QByteArrayView piece = reader.some(readAhead);
        if (piece.isEmpty())
            return !reader.failed();
        if (!take(piece))
            return false;
    }
}

QByteArray requestHead(const Request &request, const QUrl &url)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port(80) != 80)
        host += ':' + QByteArray::number(url.port());
    QByteArray head = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host +
                      "\r\nUser-Agent: " + request.userAgent +
                      // The body as it is: a compressed answer could grow past the size cap.
                      "\r\nAccept-Encoding: identity\r\nConnection: close\r\n";
    if (request.body)
        head += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                QByteArray::number(request.body->size()) + "\r\n";
    return head + "\r\n";
}

bool usable(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("http") && !url.host().isEmpty() && url.port(80) > 0;
}

} // namespace

bool run(const Request &request, qint64 maxBody, const std::function<bool(QByteArrayView)> &take)
{
    const QDeadlineTimer deadline(request.overallMs);
    QUrl url = request.url;
    for (int redirects = 0;; ++redirects) {
        if (!usable(url)) {
            qCDebug(lcHttp) << "bad address" << url.toString(QUrl::RemoveQuery);
            return false;
        }
        TcpStream stream(request.readTimeoutMs, deadline);
        if (!stream.connectTo(url.host(), quint16(url.port(80))) || !stream.writeAll(requestHead(request, url)) ||
            (request.body && !stream.writeAll(*request.body))) {
            qCDebug(lcHttp) << "request to" << url.toString(QUrl::RemoveQuery) << "not sent:" << stream.error();
            return false;
        }
        Reader reader(stream);
        const auto head = readHead(reader);
        if (!head) {
            qCDebug(lcHttp) << "no answer from" << url.toString(QUrl::RemoveQuery) << stream.error();
            return false;
        }
        const bool redirect = head->status == 301 || head->status == 302 || head->status == 303 ||
                              head->status == 307 || head->status == 308;
        if (redirect && request.method == "GET" && !head->location.isEmpty() && redirects < maxRedirects) {
            url = url.resolved(QUrl::fromEncoded(head->location));
            continue;
        }
        if (head->status < 200 || head->status > 299) {
            qCDebug(lcHttp) << "request to" << url.toString(QUrl::RemoveQuery) << "failed:" << head->status;
            return false;
        }
        // An answer above the cap ends as soon as that is known: at its announced length, or
        // at the piece that passes the cap.
        if (head->length && *head->length > maxBody) {
            qCDebug(lcHttp) << "answer above the size cap from" << url.toString(QUrl::RemoveQuery);
            return false;
        }
        qint64 received = 0;
        const auto takeBelowCap = [&](QByteArrayView piece) {
            received += piece.size();
            if (received <= maxBody)
                return take(piece);
            qCDebug(lcHttp) << "answer above the size cap from" << url.toString(QUrl::RemoveQuery);
            return false;
        };
        if (!readBody(reader, *head, takeBelowCap)) {
            qCDebug(lcHttp) << "answer from" << url.toString(QUrl::RemoveQuery) << "not whole:" << stream.error();
            return false;
        }
        return true;
    }
}

} // namespace HttpExchange
