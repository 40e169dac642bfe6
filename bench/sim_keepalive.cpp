// The service simulator on reused (keep-alive) connections: a client connection sends five
// requests for the discovery script one after another (the simulator closes a connection after
// its fifth), each waiting for its answer, against two simulators side by side: one as it runs
// now (TCP_NODELAY on its sockets) and one started with --tcp-nodelay off (as it ran before). A
// round is --connections such connections (default 4) to each, back to back, the one to go first
// alternating; the figure of a round is the median time of the requests after the first on each
// connection. Options: --runs N (default 10), --connections N. Figures only, never pass/fail.

#include "BenchReport.h"
#include "SimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#ifndef KELVO_SOURCE_DIR
#error "KELVO_SOURCE_DIR names the source tree (the demo configuration of the simulator)"
#endif

namespace {

// Reads one answer: the headers, then as many body bytes as Content-Length says.
bool readAnswer(int fd, std::string &buffer)
{
    size_t headerEnd;
    char chunk[4096];
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer.append(chunk, size_t(n));
    }
    size_t length = 0;
    const size_t at = buffer.find("Content-Length: ");
    if (at != std::string::npos && at < headerEnd)
        length = std::strtoul(buffer.c_str() + at + 16, nullptr, 10);
    const size_t total = headerEnd + 4 + length;
    while (buffer.size() < total) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer.append(chunk, size_t(n));
    }
    buffer.erase(0, total);
    return true;
}

// The simulator answers this many requests on a connection, then closes it.
constexpr int requestsPerConnection = 5;

// The times of the requests after the first on one connection, in ms; false on a failure.
bool keepAliveSession(int port, std::vector<double> *times)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    const std::string request = "GET /sysadmin/useradmin/netcheckkelvo20204.php HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(port) + "\r\nConnection: keep-alive\r\n\r\n";
    std::string buffer;
    QElapsedTimer clock;
    for (int i = 0; i < requestsPerConnection; ++i) {
        clock.start();
        if (write(fd, request.data(), request.size()) != ssize_t(request.size()) || !readAnswer(fd, buffer)) {
            close(fd);
            return false;
        }
        if (i > 0)
            times->push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    close(fd);
    return true;
}

// The median of the requests after the first over `connections` connections; -1 on a failure.
double round(int port, int connections)
{
    std::vector<double> times;
    for (int c = 0; c < connections; ++c)
        if (!keepAliveSession(port, &times))
            return -1;
    return BenchReport::median(times);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 10;
    int connections = 4;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--connections"))
            connections = std::max(1, args[++i].toInt());
    }
    BenchReport::printCommand(argc, argv);
    const QStringList config{QStringLiteral("--config"), QStringLiteral(KELVO_SOURCE_DIR "/tools/service-sim/demo.json")};
    SimProcess now;
    SimProcess before;
    const int portNow = now.start(config);
    const int portBefore = before.start(QStringList(config) << QStringLiteral("--tcp-nodelay") << QStringLiteral("off"));
    if (portNow == 0 || portBefore == 0) {
        std::printf("sim_keepalive: the simulator did not start\n");
        return 1;
    }
    std::vector<double> withNoDelay;
    std::vector<double> without;
    for (int r = 0; r < runs; ++r) {
        double a;
        double b;
        if (r % 2 == 0) {
            a = round(portNow, connections);
            b = round(portBefore, connections);
        } else {
            b = round(portBefore, connections);
            a = round(portNow, connections);
        }
        if (a < 0 || b < 0) {
            std::printf("sim_keepalive: round %d failed\n", r + 1);
            return 1;
        }
        withNoDelay.push_back(a);
        without.push_back(b);
        std::printf("round %2d: TCP_NODELAY on %.2f ms, off %.2f ms a request\n", r + 1, a, b);
    }
    std::printf("sim_keepalive: %d rounds of %d connections with %d requests each\n", runs, connections,
                requestsPerConnection);
    BenchReport::printPairs("time a request after the first", "nodelay-off", without, "nodelay-on", withNoDelay,
                            "ms");
    BenchReport::printLoad("at the end");
    return 0;
}
