#pragma once

#include <QString>

#include <memory>

class SimService;
class RequestLog;

// The HTTP side of the simulator: logs each request, applies the configured faults and hands the
// rest to the service. The only place that includes cpp-httplib.
class SimHttpServer
{
public:
    SimHttpServer(SimService &service, RequestLog &log);
    ~SimHttpServer();

    // Whether a small answer goes out at once (TCP_NODELAY, the default) or waits, as Nagle's
    // algorithm makes it, for the client to acknowledge the headers sent just before it: a client
    // that reuses its connection delays that acknowledgement by up to 40 ms. Set before bind().
    void setNoDelay(bool on);
    // Binds address:port (0: any free port). Returns the port, or -1 with an error.
    int bind(const QString &address, int port, QString *error);
    // Serves until the process ends.
    bool listen();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
