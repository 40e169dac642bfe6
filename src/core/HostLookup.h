#pragma once

#include <QString>

#include <sys/socket.h>

#include <vector>

// A host name's addresses from the system's resolver (getaddrinfo), in the resolver's order; a
// dotted IPv4 literal is its own address, never handed to the resolver.
struct HostAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
};

namespace HostLookup {

// family is AF_INET, AF_INET6 or AF_UNSPEC; port goes into each address. Blocks the calling
// thread for as long as the resolver takes.
std::vector<HostAddress> blocking(const QString &host, int family, quint16 port);

// The same lookup on a thread of its own while this thread handles its events; empty when it
// fails or takes longer than timeoutMs (the lookup then ends on its own, unseen).
std::vector<HostAddress> responsive(const QString &host, int family, quint16 port, int timeoutMs);

} // namespace HostLookup
