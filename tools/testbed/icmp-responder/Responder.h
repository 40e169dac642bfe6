#pragma once

#include "ResponderConfig.h"

#include <cstdint>
#include <cstdio>
#include <queue>
#include <string>
#include <vector>

// Owns the TUN device and answers echo requests to the configured network. Replies wait in a
// queue ordered by their due time, so many addresses with different delays are answered side by
// side by one thread.
class Responder
{
public:
    explicit Responder(ResponderConfig config);
    ~Responder();

    // Creates the device, gives it its address and brings it up. False with a message otherwise.
    bool setUp(std::string *error);
    // Answers until SIGTERM or SIGINT. Returns the exit status.
    int run();

private:
    struct Pending {
        std::int64_t dueNs = 0;
        std::int64_t arrivedNs = 0; // when the request was read
        std::uint64_t order = 0;
        std::vector<unsigned char> packet;
        bool operator>(const Pending &other) const
        {
            return dueNs != other.dueNs ? dueNs > other.dueNs : order > other.order;
        }
    };

    void handle(const unsigned char *packet, std::size_t length);
    void sendDue();

    ResponderConfig m_config;
    int m_tun = -1;
    int m_signals = -1;
    std::FILE *m_log = nullptr;
    std::uint64_t m_order = 0;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> m_queue;
};
