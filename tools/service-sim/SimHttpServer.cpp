/*
 * Turns HTTP requests into SimRequest values and sends back what SimService answers, or a
 * configured fault in its place. A single catch-all handler, registered for GET and POST, does all
 * the routing: it logs the request, resolves the path to an endpoint, checks the method, then
 * takes a fault, and only after that asks the service. Service and log are held by reference and
 * must outlive the server. bind() has to succeed before listen(), which serves on the socket
 * bind() opened.
 */
#include "SimHttpServer.h"

#include "RequestLog.h"
#include "SimService.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace {

const std::string redirectedPrefix = "/redirected";

std::string bytes(const QByteArray &data)
{
    return std::string(data.constData(), size_t(data.size()));
}

// Sends the headers and a part of the promised body, then closes the connection.
void dropConnection(httplib::Response &res)
{
    // The headers announce 4096 bytes, but the provider writes 7 and returns false, which makes
    // httplib give up the connection. The client is left with a body shorter than its
    // Content-Length.
    res.set_content_provider(size_t(4096), "text/html", [](size_t, size_t, httplib::DataSink &sink) {
        sink.write("partial", 7);
        return false;
    });
}

// total bytes of "x", made as they are sent: chunked, or with the length announced up front.
void hugeAnswer(httplib::Response &res, qint64 total, bool sized)
{
    const auto provide = [total](size_t offset, httplib::DataSink &sink) {
        static const std::string block(64 * 1024, 'x');
        // Ends the chunked form, which has no announced length and runs until done() is called.
        if (qint64(offset) >= total) {
            sink.done();
            return true;
        }
        // The last piece is cut to what remains: a total of 100000 goes out as 65536 bytes, then
        // 34464.
        return sink.write(block.data(), size_t(std::min<qint64>(qint64(block.size()), total - qint64(offset))));
    };
    if (sized)
        res.set_content_provider(size_t(total), "text/html", [provide](size_t offset, size_t, httplib::DataSink &sink) {
            return provide(offset, sink);
        });
    else
        res.set_chunked_content_provider("text/html", provide);
}

} // namespace

struct SimHttpServer::Impl {
    SimService &service;
    RequestLog &log;
    httplib::Server server;

    void handle(const httplib::Request &req, httplib::Response &res)
    {
        std::string path = req.path;
        // The slash is part of the match, so "/redirected/x" counts as redirected and
        // "/redirectedx" does not.
        const bool redirected = path.rfind(redirectedPrefix + "/", 0) == 0;
        if (redirected)
            path = path.substr(redirectedPrefix.size());
        // The query is cut from the raw target because parsePairs must do the percent-decoding
        // itself, with the profile's code page.
        const size_t q = req.target.find('?');
        const QByteArray rawQuery =
            q == std::string::npos ? QByteArray() : QByteArray::fromStdString(req.target.substr(q + 1));
        const QByteArray body = QByteArray::fromStdString(req.body);
        const bool post = req.method == "POST";

        SimRequest request;
        request.query = service.parsePairs(rawQuery);
        if (post)
            request.form = service.parsePairs(body);
        request.remoteAddr = QString::fromStdString(req.remote_addr);
        // Logged before any routing, so requests that end in 404, 405 or a fault are recorded too,
        // with the path as the client sent it.
        log.write({QString::fromStdString(req.method), QString::fromStdString(req.path), QString::fromLatin1(rawQuery),
                   QString::fromStdString(req.get_header_value("User-Agent")), request.form, QString::fromLatin1(body),
                   req.local_port});

        const auto endpoint = SimService::endpointOf(QString::fromStdString(path));
        if (!endpoint) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        // Checked before takeFault, so a request with the wrong method does not use up a fault.
        if (endpoint->post != post) {
            res.status = 405;
            res.set_content("method not allowed", "text/plain");
            return;
        }
        request.endpoint = *endpoint;
        // The second request of a redirect skips the faults. Otherwise a redirect fault that never
        // runs out would send the client round in circles.
        if (!redirected) {
            if (const auto fault = service.takeFault(endpoint->name)) {
                // The one kind that does not return: after the pause the request gets its normal
                // answer.
                if (fault->kind == QLatin1String("delay")) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(fault->ms));
                } else if (fault->kind == QLatin1String("empty")) {
                    res.set_content("", "text/html");
                    return;
                } else if (fault->kind == QLatin1String("status500")) {
                    res.status = 500;
                    res.set_content("Internal Server Error", "text/html");
                    return;
                } else if (fault->kind == QLatin1String("redirect")) {
                    // The target still carries its query, so the follow-up request reaches the
                    // same endpoint with the same parameters.
                    res.set_redirect(redirectedPrefix + req.target);
                    return;
                } else if (fault->kind == QLatin1String("drop")) {
                    dropConnection(res);
                    return;
                } else if (fault->kind == QLatin1String("body")) {
                    res.set_content(bytes(fault->body), "text/html");
                    return;
                } else if (fault->kind == QLatin1String("huge")) {
                    hugeAnswer(res, fault->bytes, fault->sized);
                    return;
                }
            }
        }
        const SimAnswer answer = service.answer(request);
        res.status = answer.status;
        res.set_content(bytes(answer.body), "text/html");
    }
};

SimHttpServer::SimHttpServer(SimService &service, RequestLog &log)
    : d(new Impl{service, log, {}})
{
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { d->handle(req, res); };
    d->server.Get(".*", handler);
    d->server.Post(".*", handler);
    setNoDelay(true);
}

void SimHttpServer::setNoDelay(bool on)
{
    // Set on the listening socket; Linux hands it on to each connection accepted from it.
    d->server.set_tcp_nodelay(on);
}

SimHttpServer::~SimHttpServer() = default;

int SimHttpServer::bind(const QString &address, int port, QString *error)
{
    const std::string host = address.toStdString();
    if (port == 0) {
        const int bound = d->server.bind_to_any_port(host);
        if (bound > 0)
            return bound;
    } else if (d->server.bind_to_port(host, port)) {
        return port;
    }
    *error = QStringLiteral("cannot listen on %1:%2").arg(address).arg(port);
    return -1;
}

bool SimHttpServer::listen()
{
    return d->server.listen_after_bind();
}
