#pragma once

#include "platform/Pinger.h"
#include "platform/linux/IcmpSocket.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

// ICMP echo on one shared socket. Callers send from their own thread and sleep until the one
// receive thread hands them the reply matched by identifier and sequence, or their time-out ends.
// The round-trip time runs from the kernel's send stamp (or, without one, from just before the
// send) to the kernel's receive stamp. The socket is opened on the first ping; destroy the pinger
// only when no call is in flight.
class LinuxPinger : public Pinger
{
public:
    // Which socket kinds may be tried, in order raw then datagram. The narrower choices let tests
    // force the datagram path or the path where no socket can be had.
    enum class SocketChoice { Auto, RawOnly, DatagramOnly, None };

    explicit LinuxPinger(SocketChoice choice = SocketChoice::Auto);
    ~LinuxPinger() override;

    PingResult ping(const PingRequest &request) override;

    // The kind of socket in use, opening it when none is open yet (None when none can be had).
    IcmpSocket::Kind socketKind();

private:
    struct Waiter {
        std::uint32_t destination = 0;
        bool answered = false;
        timespec receivedAt{};
        std::condition_variable wake;
    };

    timespec sendTime(const IcmpSocket::Sent &sent);
    void drainSendStamps();

    bool ensureOpen(QString *why);
    void receiveLoop();
    void deliver(const IcmpSocket::Reply &reply);
    std::uint16_t registerWaiter(Waiter *waiter);

    const SocketChoice m_choice;
    const std::uint16_t m_rawIdentifier;

    std::mutex m_openMutex; // guards opening the socket and starting the thread
    IcmpSocket m_socket;
    int m_stopFd = -1;
    std::thread m_receiver;

    std::mutex m_mutex; // guards the waiters and the sequence counter
    std::map<std::uint16_t, Waiter *> m_waiters;
    std::uint16_t m_nextSequence = 1;
    std::map<std::uint32_t, timespec> m_sendStamps; // kernel send stamps by send number
};
