#include "core/Intervals.h"
#include "service/HttpTransport.h"
#include "support/SimServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// How many times the size cap a capped answer may add to the peak memory. The address sanitizer
// keeps freed blocks resident for a while (its quarantine): there the body's earlier, smaller
// buffers still count when it has grown to the cap.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KELVO_ASAN)
constexpr qint64 peakBound = 5;
#else
constexpr qint64 peakBound = 3;
#endif

// VmHWM of this process.
qint64 peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sets VmHWM back to the current resident size.
bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// A listening TCP socket on a free loopback port; -1 on failure.
int listenOnLoopback(quint16 *port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &length) != 0) {
        if (listener >= 0)
            ::close(listener);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return listener;
}

// A request's head as a server reads it, up to the empty line; empty when the client ends first.
std::string readHead(int client)
{
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return {};
        head.append(buffer, size_t(n));
    }
    return head;
}

// A loopback server that floods its answer. "/redirect" is sent on to "/flood". "/flood" first
// holds the test's thread, as a busy user-interface thread would, from just before its answer
// begins until the client has stopped reading for a while (its read limit works) or has taken far
// more than the size cap (it reads without limit); then it sends on until the client closes.
class FloodServer
{
public:
    static constexpr qint64 overrun = 3 * HttpTransport::maxBodyBytes;

    FloodServer()
    {
        m_listener = listenOnLoopback(&m_port);
        if (m_listener < 0)
            return;
        m_thread = std::thread([this] { serve(); });
    }

    ~FloodServer()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }

    bool listening() const { return m_port != 0; }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

    // What the client had taken when the test's thread was let go; -1 when it was never held.
    qint64 sentWhileHeld() const
    {
        const std::lock_guard lock(m_mutex);
        return m_sentWhileHeld;
    }

private:
    void serve()
    {
        while (!m_stop) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            const std::string head = readHead(client);
            if (head.find(" /redirect ") != std::string::npos) {
                sendAll(client, "HTTP/1.1 302 Found\r\nLocation: /flood\r\nContent-Length: 0\r\n"
                                "Connection: close\r\n\r\n");
            } else if (!head.empty()) {
                QMetaObject::invokeMethod(
                    &m_context, [this] { holdTestThread(); }, Qt::QueuedConnection);
                flood(client);
            }
            ::close(client);
        }
    }

    static void sendAll(int client, const std::string &bytes)
    {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += size_t(n);
        }
    }

    // Sends until the client closes or has had 64 MiB; a client that takes nothing for 200 ms
    // counts as stopped.
    void flood(int client)
    {
        sendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n");
        ::fcntl(client, F_SETFL, ::fcntl(client, F_GETFL) | O_NONBLOCK);
        static const std::string block(64 * 1024, 'x');
        for (qint64 sent = 0; !m_stop && sent < 64 * 1024 * 1024;) {
            const ssize_t n = ::send(client, block.data(), block.size(), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
                update([&] { m_sent = sent; });
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return;
            pollfd writable{client, POLLOUT, 0};
            if (::poll(&writable, 1, 200) == 0)
                update([&] { m_stalled = true; });
        }
    }

    void update(const std::function<void()> &change)
    {
        {
            const std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }

    void holdTestThread()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_stalled || m_sent > overrun; });
        m_sentWhileHeld = m_sent;
    }

    QObject m_context; // queued holds die with the server
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_sent = 0;
    bool m_stalled = false;
    qint64 m_sentWhileHeld = -1;
};

// A loopback server that answers each connection with canned bytes, sent in the given pieces
// (each its own segment; a reader mostly meets them in separate reads), then closes.
class CannedServer
{
public:
    explicit CannedServer(QList<QByteArray> pieces)
        : m_pieces(std::move(pieces))
    {
        m_listener = listenOnLoopback(&m_port);
        if (m_listener < 0)
            return;
        m_thread = std::thread([this] {
            for (;;) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    return;
                {
                    const std::lock_guard lock(m_mutex);
                    m_requests.push_back(readHead(client));
                }
                const int on = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                for (const QByteArray &piece : m_pieces)
                    ::send(client, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }

    ~CannedServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }

    QString url(const QString &host, const QString &path) const
    {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(m_port).arg(path);
    }
    std::vector<std::string> requests() const
    {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    QList<QByteArray> m_pieces;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

} // namespace

// The transport against the real simulator: what goes on the wire, and how each kind of failure
// comes back.
class HttpTransportTest : public QObject
{
    Q_OBJECT

private:
    QString address(const SimServer &sim, const QString &script) const
    {
        return QStringLiteral("http://%1/sysadmin/useradmin/%2.php").arg(sim.host(), script);
    }

    QJsonObject withFault(const QString &endpoint, const QJsonObject &fault) const
    {
        QJsonObject f = fault;
        f.insert(QStringLiteral("endpoint"), endpoint);
        return {
            {QStringLiteral("accounts"), QJsonArray{QJsonObject{{QStringLiteral("user"), QStringLiteral("demo")},
                                                                {QStringLiteral("password"), QStringLiteral("demo123")},
                                                                {QStringLiteral("answer"), QStringLiteral("info")}}}},
            {QStringLiteral("faults"), QJsonArray{f}}};
    }

private Q_SLOTS:
    void postSendsFieldsInOrderWithTheFormAgent()
    {
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(withFault(QStringLiteral("none"), {{QStringLiteral("kind"), QStringLiteral("empty")}}),
                           ServiceProfile::builtIn(), &error),
                 qPrintable(error));
        const HttpTransport transport(QStringLiteral("GBK"));
        const HttpReply reply = transport.post(address(sim, QStringLiteral("usercheckkelvo20204")),
                                               {{QStringLiteral("UserID"), QStringLiteral("demo")},
                                                {QStringLiteral("Upassword"), QStringLiteral("demo123")}},
                                               Intervals::httpPostTimeout);
        QVERIFY(!reply.raised);
        QCOMPARE(reply.text, QStringLiteral("info"));
        const QJsonObject logged = sim.requests().value(0);
        QCOMPARE(logged.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        QCOMPARE(logged.value(QStringLiteral("userAgent")).toString(),
                 QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
        QCOMPARE(logged.value(QStringLiteral("body")).toString(), QStringLiteral("UserID=demo&Upassword=demo123"));
    }

    // Non-ASCII values go out in the service's code page; separators inside values stay values.
    void formValuesAreEncodedWithTheCodePage()
    {
        SimServer sim;
        QString error;
        QVERIFY2(sim.start({}, ServiceProfile::builtIn(), &error), qPrintable(error));
        const HttpTransport transport(QStringLiteral("GBK"));
        transport.post(address(sim, QStringLiteral("statuscheckkelvo20204")),
                       {{QStringLiteral("username"), QStringLiteral("用户 a&b=c")}, {QStringLiteral("x"), QString()}},
                       Intervals::httpPostTimeout);
        const QJsonObject logged = sim.requests().value(0);
        QCOMPARE(logged.value(QStringLiteral("body")).toString(), QStringLiteral("username=%D3%C3%BB%A7+a%26b%3Dc&x="));
        QCOMPARE(SimServer::form(logged),
                 (QList<QPair<QString, QString>>{{QStringLiteral("username"), QStringLiteral("用户 a&b=c")},
                                                 {QStringLiteral("x"), QString()}}));
        QCOMPARE(transport.queryValue(QStringLiteral("Ab9-_.~ &#")), QStringLiteral("Ab9-_.~%20%26%23"));
    }

    void getUsesTheLibraryAgentAndDecodesTheCodePage()
    {
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(withFault(QStringLiteral("netcheck"), {{QStringLiteral("kind"), QStringLiteral("body")},
                                                                  {QStringLiteral("hex"), QStringLiteral("c4e3bac3")}}),
                           ServiceProfile::builtIn(), &error),
                 qPrintable(error));
        const HttpReply reply =
            HttpTransport(QStringLiteral("GBK")).get(address(sim, QStringLiteral("netcheckkelvo20204")));
        QVERIFY(!reply.raised);
        QCOMPARE(reply.text, QStringLiteral("你好"));
        QCOMPARE(sim.requests().value(0).value(QStringLiteral("userAgent")).toString(),
                 QStringLiteral("iisuser_class"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("raised");
        QTest::addColumn<QString>("text");
        QTest::addColumn<HttpFailure::Kind>("failure");
        using Kind = HttpFailure::Kind;
        const auto kind = [](const char *k) { return QJsonObject{{QStringLiteral("kind"), QLatin1String(k)}}; };
        QTest::newRow("empty body is an answer") << "usercheck" << kind("empty") << false << QString() << Kind::None;
        QTest::newRow("HTTP 500 raises") << "usercheck" << kind("status500") << true << QString() << Kind::BadAnswer;
        QTest::newRow("dropped connection raises")
            << "usercheck" << kind("drop") << true << QString() << Kind::BadAnswer;
        QTest::newRow("POST is not redirected")
            << "usercheck" << kind("redirect") << true << QString() << Kind::BadAnswer;
        QTest::newRow("GET follows the redirect")
            << "netcheck" << kind("redirect") << false << "127.0.0.1" << Kind::None;
        QTest::newRow("slow answer past the read time-out raises")
            << "usercheck"
            << QJsonObject{{QStringLiteral("kind"), QStringLiteral("delay")}, {QStringLiteral("ms"), 2600}} << true
            << QString() << Kind::TimedOut;
        QTest::newRow("answer above the size cap raises")
            << "netcheck"
            << QJsonObject{{QStringLiteral("kind"), QStringLiteral("huge")}, {QStringLiteral("bytes"), 12 << 20}}
            << true << QString() << Kind::BadAnswer;
    }

    void failures()
    {
        QFETCH(QString, endpoint);
        QFETCH(QJsonObject, fault);
        QFETCH(bool, raised);
        QFETCH(QString, text);
        QFETCH(HttpFailure::Kind, failure);
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(withFault(endpoint, fault), ServiceProfile::builtIn(), &error), qPrintable(error));
        // A failed request reads nothing from its closed reply (Qt would warn "device not open").
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        const HttpTransport transport(QStringLiteral("GBK"));
        const HttpReply reply = endpoint == QLatin1String("netcheck")
                                    ? transport.get(address(sim, QStringLiteral("netcheckkelvo20204")))
                                    : transport.post(address(sim, QStringLiteral("usercheckkelvo20204")),
                                                     {{QStringLiteral("UserID"), QStringLiteral("demo")},
                                                      {QStringLiteral("Upassword"), QStringLiteral("demo123")}},
                                                     Intervals::httpPostTimeout);
        QCOMPARE(reply.raised, raised);
        QVERIFY(reply.text.startsWith(text));
        QCOMPARE(reply.failure.kind, failure);
        QCOMPARE(HttpTransport::lastFailure().kind, failure);
        if (raised) {
            QVERIFY(reply.text.isEmpty());
            QCOMPARE(reply.failure.hostAndPort(), sim.host());
            QVERIFY(!reply.failure.reason.isEmpty());
        }
    }

    void hugeAnswerStopsAtTheCap_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("sized");
        QTest::newRow("GET, chunks") << "netcheck" << false;
        QTest::newRow("GET, announced length") << "netcheck" << true;
        QTest::newRow("POST, chunks") << "usercheck" << false;
    }

    // A 1 GiB answer ends the request as soon as the cap is passed: it raises, and the peak memory
    // of this process grows by little more than the cap.
    void hugeAnswerStopsAtTheCap()
    {
        QFETCH(QString, endpoint);
        QFETCH(bool, sized);
        SimServer sim;
        QString error;
        const QJsonObject fault{{QStringLiteral("kind"), QStringLiteral("huge")},
                                {QStringLiteral("bytes"), qint64(1) << 30},
                                {QStringLiteral("sized"), sized}};
        QVERIFY2(sim.start(withFault(endpoint, fault), ServiceProfile::builtIn(), &error), qPrintable(error));
        QVERIFY(resetPeakMemory());
        const qint64 before = peakMemoryKiB();
        const HttpTransport transport(QStringLiteral("GBK"));
        const HttpReply reply =
            endpoint == QLatin1String("netcheck")
                ? transport.get(address(sim, QStringLiteral("netcheckkelvo20204")))
                : transport.post(address(sim, QStringLiteral("usercheckkelvo20204")), {}, Intervals::httpPostTimeout);
        QVERIFY(reply.raised);
        const qint64 growth = peakMemoryKiB() - before;
        QVERIFY2(growth < peakBound * HttpTransport::maxBodyBytes / 1024,
                 qPrintable(QStringLiteral("%1 KiB").arg(growth)));
    }

    void readLimitHoldsWhileThisThreadIsBusy_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("post");
        QTest::newRow("GET") << "/flood" << false;
        QTest::newRow("POST") << "/flood" << true;
        QTest::newRow("GET after a redirect") << "/redirect" << false;
    }

    // While this thread is busy as the answer begins, little of it is read ahead (no more than the
    // socket's buffers hold): the limit is in place from the first byte, after a redirect too.
    void readLimitHoldsWhileThisThreadIsBusy()
    {
        QFETCH(QString, path);
        QFETCH(bool, post);
        FloodServer server;
        QVERIFY(server.listening());
        const HttpTransport transport(QStringLiteral("GBK"));
        const HttpReply reply =
            post ? transport.post(server.url(path), {}, Intervals::httpPostTimeout) : transport.get(server.url(path));
        QVERIFY(reply.raised);
        const qint64 sent = server.sentWhileHeld();
        QVERIFY2(sent >= 0 && sent < FloodServer::overrun, qPrintable(QStringLiteral("%1 KiB").arg(sent / 1024)));
    }

    // How an answer's body is framed, and answers that are not whole: the bytes as a server
    // sends them, in pieces that arrive apart.
    void answerFraming_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<bool>("raised");
        QTest::addColumn<QString>("text");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        QTest::newRow("length") << QList<QByteArray>{ok + "Content-Length: 5\r\n\r\nhel", "lo"} << false << "hello";
        QTest::newRow("length, header split")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Le", "ngth: 2\r", "\n\r\nhi"} << false << "hi";
        QTest::newRow("chunks, extension and trailer")
            << QList<QByteArray>{ok + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\nhel\r\n",
                                 "2\r\nlo\r\n0\r\nX-Trailer: 1\r\n\r\n"}
            << false << "hello";
        QTest::newRow("until the close") << QList<QByteArray>{ok + "\r\nhel", "lo"} << false << "hello";
        QTest::newRow("interim answer first")
            << QList<QByteArray>{"HTTP/1.1 100 Continue\r\n\r\n", ok + "Content-Length: 2\r\n\r\nok"} << false << "ok";
        QTest::newRow("no content") << QList<QByteArray>{"HTTP/1.1 204 No Content\r\n\r\n"} << false << "";
        QTest::newRow("shorter than its length")
            << QList<QByteArray>{ok + "Content-Length: 9\r\n\r\nhello"} << true << "";
        QTest::newRow("chunks cut off") << QList<QByteArray>{ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel"} << true
                                        << "";
        QTest::newRow("bad chunk size")
            << QList<QByteArray>{ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n"} << true << "";
        QTest::newRow("not found") << QList<QByteArray>{"HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno"} << true
                                   << "";
        QTest::newRow("not HTTP") << QList<QByteArray>{"SSH-2.0-OpenSSH\r\n"} << true << "";
        QTest::newRow("nothing") << QList<QByteArray>{} << true << "";
    }

    void answerFraming()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(bool, raised);
        QFETCH(QString, text);
        CannedServer server(pieces);
        const HttpReply reply = HttpTransport(QStringLiteral("GBK"))
                                    .get(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/a?b=c&&d=e")));
        QCOMPARE(reply.raised, raised);
        QCOMPARE(reply.text, text);
        // The request as it goes out: the target as given, the host with its port, one
        // connection per request.
        const std::string head = server.requests().at(0);
        QVERIFY2(head.rfind("GET /a?b=c&&d=e HTTP/1.1\r\n", 0) == 0, head.c_str());
        QVERIFY2(head.find("\r\nConnection: close\r\n") != std::string::npos, head.c_str());
    }

    // A host name is looked up (on a thread of its own), and a GET follows a relative redirect.
    void hostNameAndRelativeRedirect()
    {
        CannedServer server({"HTTP/1.1 302 Found\r\nLocation: /there\r\nContent-Length: 0\r\n\r\n"});
        CannedServer target({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone"});
        CannedServer redirecting({QByteArray("HTTP/1.1 301 Moved\r\nLocation: ") +
                                  target.url(QStringLiteral("localhost"), QStringLiteral("/x")).toLatin1() +
                                  "\r\n\r\n"});
        const HttpTransport transport(QStringLiteral("GBK"));
        const HttpReply reply = transport.get(redirecting.url(QStringLiteral("localhost"), QStringLiteral("/")));
        QVERIFY(!reply.raised);
        QCOMPARE(reply.text, QStringLiteral("done"));
        QVERIFY(target.requests().at(0).find("\r\nHost: localhost:") != std::string::npos);
        // Redirected to itself over and over: the GET gives up.
        QVERIFY(transport.get(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/"))).raised);
        QCOMPARE(server.requests().size(), size_t(11));
    }

    void binaryAnswerIsJustText()
    {
        QByteArray bytes;
        for (int i = 0; i < 4096; ++i)
            bytes += char((i * 37) & 0xff);
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(withFault(QStringLiteral("netcheck"),
                                     {{QStringLiteral("kind"), QStringLiteral("body")},
                                      {QStringLiteral("hex"), QString::fromLatin1(bytes.toHex())}}),
                           ServiceProfile::builtIn(), &error),
                 qPrintable(error));
        const HttpReply reply =
            HttpTransport(QStringLiteral("GBK")).get(address(sim, QStringLiteral("netcheckkelvo20204")));
        QVERIFY(!reply.raised);
        QVERIFY(!reply.text.isEmpty());
    }

    // A service that cannot be reached is named by the host and port that refused, after a
    // redirect too; an address that is no http address is not sent at all.
    void unreachableAndBadAddressesRaise()
    {
        using Kind = HttpFailure::Kind;
        const HttpTransport transport(QStringLiteral("GBK"));
        const QString closed = QStringLiteral("127.0.0.1:%1").arg(SimServer::closedPort());
        CannedServer redirecting(
            {"HTTP/1.1 302 Found\r\nLocation: http://" + closed.toLatin1() + "/there\r\nContent-Length: 0\r\n\r\n"});
        for (const QString &address :
             {QStringLiteral("http://%1/x").arg(closed), redirecting.url(QStringLiteral("127.0.0.1"), {})}) {
            const HttpReply reply = transport.get(address);
            QVERIFY(reply.raised);
            QCOMPARE(reply.failure.kind, Kind::Unreachable);
            QCOMPARE(reply.failure.text(), closed + QStringLiteral(": connection refused"));
            QCOMPARE(HttpTransport::lastFailure().text(), reply.failure.text());
        }
        QCOMPARE(transport.get(QStringLiteral("http:///nohost")).failure.kind, Kind::Unusable);
        QCOMPARE(transport.get(QStringLiteral("ftp://127.0.0.1/x")).failure.kind, Kind::Unusable);
        QVERIFY(httpget(QStringLiteral("http://%1/x").arg(closed), QStringLiteral("GBK")).isEmpty());
    }

    // While a request waits, this thread's events are handled (the window paints): a timer ticks
    // all along a slow answer.
    void eventsRunWhileWaiting()
    {
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(withFault(QStringLiteral("netcheck"),
                                     {{QStringLiteral("kind"), QStringLiteral("delay")}, {QStringLiteral("ms"), 400}}),
                           ServiceProfile::builtIn(), &error),
                 qPrintable(error));
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(20);
        QVERIFY(!HttpTransport(QStringLiteral("GBK")).get(address(sim, QStringLiteral("netcheckkelvo20204"))).raised);
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    }

    // A long answer that has all arrived is still handed on a little per turn of the event loop,
    // the window painting in between.
    void longAnswerLeavesTheLoopRunning()
    {
        const QByteArray body(4 << 20, 'x');
        CannedServer server(
            {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body});
        qint64 sinceTurn = 0;
        qint64 most = 0;
        qint64 total = 0;
        QTimer turn;
        connect(&turn, &QTimer::timeout, this, [&sinceTurn] { sinceTurn = 0; });
        turn.start(0);
        const bool answered =
            HttpTransport(QStringLiteral("GBK"))
                .getInPieces(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/")), [&](QByteArrayView piece) {
                    sinceTurn += piece.size();
                    total += piece.size();
                    most = std::max(most, sinceTurn);
                });
        QVERIFY(answered);
        QCOMPARE(total, body.size());
        QVERIFY2(most <= 256 * 1024, qPrintable(QStringLiteral("%1 KiB in one turn").arg(most / 1024)));
    }

    // Ending the event loop of the thread that waits ends its request at once: a worker told to
    // quit while the service has not answered yet does not wait out the read time-out.
    void endingTheLoopCancelsTheRequest()
    {
        quint16 port = 0;
        const int listener = listenOnLoopback(&port); // never accepts: the request is sent, never answered
        QVERIFY(listener >= 0);
        HttpFailure failure;
        QThread *worker = QThread::create([&] {
            failure =
                HttpTransport(QStringLiteral("GBK")).get(QStringLiteral("http://127.0.0.1:%1/x").arg(port)).failure;
        });
        worker->start();
        const auto connectionWaits = [listener] {
            pollfd pending{listener, POLLIN, 0};
            return ::poll(&pending, 1, 0) == 1;
        };
        QVERIFY(QTest::qWaitFor(connectionWaits, 10000));
        worker->quit();
        const bool ended = QTest::qWaitFor([&] { return worker->isFinished(); }, Intervals::httpGetTimeout / 2);
        if (!ended)
            worker->wait();
        delete worker;
        ::close(listener);
        QVERIFY(ended);
        QCOMPARE(failure.kind, HttpFailure::Kind::Cancelled);
    }

    // The current-IP request runs on a worker thread with its own event loop.
    void worksOnAWorkerThread()
    {
        SimServer sim;
        QString error;
        QVERIFY2(sim.start({}, ServiceProfile::builtIn(), &error), qPrintable(error));
        std::atomic<bool> answered = false;
        const QString url = address(sim, QStringLiteral("netcheckkelvo20204"));
        QThread *worker = QThread::create([&] { answered = !HttpTransport(QStringLiteral("GBK")).get(url).raised; });
        worker->start();
        QVERIFY(QTest::qWaitFor([&] { return worker->isFinished(); }, 10000));
        delete worker;
        QVERIFY(answered);
    }
};

QTEST_MAIN(HttpTransportTest)
#include "tst_httptransport.moc"
