/*
 * Allocates and connects a libnl route socket on construction, keeping null if either fails, and
 * frees it on destruction.
 */
#include "platform/linux/NetlinkSocket.h"

#include <netlink/netlink.h>
#include <netlink/socket.h>

NetlinkSocket::NetlinkSocket()
{
    m_sock = nl_socket_alloc();
    if (m_sock && nl_connect(m_sock, NETLINK_ROUTE) != 0) {
        nl_socket_free(m_sock);
        m_sock = nullptr;
    }
}

NetlinkSocket::~NetlinkSocket()
{
    if (m_sock)
        nl_socket_free(m_sock);
}
