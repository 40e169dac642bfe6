#pragma once

struct nl_sock;

// A connected NETLINK_ROUTE socket of libnl, closed with the object.
class NetlinkSocket
{
public:
    NetlinkSocket();
    ~NetlinkSocket();
    NetlinkSocket(const NetlinkSocket &) = delete;
    NetlinkSocket &operator=(const NetlinkSocket &) = delete;

    // Null when the socket could not be opened.
    nl_sock *get() const { return m_sock; }

private:
    nl_sock *m_sock = nullptr;
};
