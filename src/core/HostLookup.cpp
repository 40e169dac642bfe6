#include "core/HostLookup.h"

#include "core/Ipv4.h"
#include "core/Wait.h"

#include <QLoggingCategory>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <thread>

Q_LOGGING_CATEGORY(lcLookup, "kelvo.core.lookup", QtWarningMsg)

namespace HostLookup {

namespace {

// A dotted IPv4 literal as its address, without asking the resolver.
std::optional<HostAddress> literal(const QString &host, int family, quint16 port)
{
    const auto value = Ipv4::parse(host);
    if (!value || family == AF_INET6)
        return std::nullopt;
    HostAddress one;
    auto *in = reinterpret_cast<sockaddr_in *>(&one.address);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    in->sin_addr.s_addr = htonl(*value);
    one.length = sizeof(sockaddr_in);
    return one;
}

} // namespace

std::vector<HostAddress> blocking(const QString &host, int family, quint16 port)
{
    if (const auto one = literal(host, family, port))
        return {*one};
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    // No AI_ADDRCONFIG: it drops every address where the only one configured is loopback (a
    // private namespace); an address of a family that cannot be reached fails fast on connect.
    addrinfo *found = nullptr;
    const int error = ::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found);
    if (error != 0) {
        qCDebug(lcLookup) << "no address for" << host << ::gai_strerror(error);
        return {};
    }
    std::vector<HostAddress> addresses;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        HostAddress one;
        std::memcpy(&one.address, a->ai_addr, a->ai_addrlen);
        one.length = a->ai_addrlen;
        addresses.push_back(one);
    }
    ::freeaddrinfo(found);
    return addresses;
}

std::vector<HostAddress> responsive(const QString &host, int family, quint16 port, int timeoutMs)
{
    if (const auto one = literal(host, family, port))
        return {*one};
    // Shared with the lookup's thread, which may outlive this call.
    struct Shared {
        std::atomic<bool> done = false;
        std::vector<HostAddress> addresses;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, host, family, port] {
        shared->addresses = blocking(host, family, port);
        shared->done = true;
    }).detach();
    if (!Wait::until([&] { return shared->done.load(); }, timeoutMs)) {
        qCDebug(lcLookup) << "no answer in time for" << host;
        return {};
    }
    return shared->addresses;
}

} // namespace HostLookup
