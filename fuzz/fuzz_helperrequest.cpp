// The network helper's reading of a client's bytes: the stream cut into pieces (the first byte
// sets their size) through the frame reader, each message read as a request, and its arguments
// through the readers and checks the operations take them with.
#include "netd/NetdArguments.h"
#include "netd/NetdChecks.h"
#include "platform/helper/HelperFrameReader.h"
#include "platform/helper/HelperProtocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace HelperProtocol;

namespace {

void readArguments(const QJsonObject &args)
{
    if (const auto row = routeFromJson(args.value(QLatin1String("row"))))
        NetdChecks::routeFields(*row);
    if (const auto entry = entryFromJson(args.value(QLatin1String("entry"))))
        NetdChecks::entry(*entry);
    if (const auto servers = strings(args.value(QLatin1String("servers"))))
        NetdChecks::nameServers(*servers);
    if (const auto hosts = strings(args.value(QLatin1String("hosts"))))
        NetdChecks::allowedHosts(*hosts, 256);
    QString refusal;
    NetdChecks::entryName(NetdArguments::text(args, "entry", &refusal));
    NetdArguments::adapterName(args, &refusal);
    NetdArguments::l2tpServiceName(args, &refusal);
    NetdArguments::flag(args, "killswitch", &refusal);
    NetdArguments::number(args, "handle", 0, NetdArguments::kMostHandle, &refusal);
    NetdChecks::waitTime(NetdArguments::number(args, "waitMs", 0, 10000, &refusal));
    NetdChecks::credentials(NetdArguments::fromBase64(NetdArguments::text(args, "user", &refusal)),
                            NetdArguments::fromBase64(NetdArguments::text(args, "password", &refusal)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // A small bound, so that the oversized verdict and a full buffer are reached too.
    HelperFrameReader reader(4096);
    const qsizetype piece = 1 + data[0] % 97;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const qsizetype total = qsizetype(size - 1);
    qsizetype fed = 0;
    for (;;) {
        QByteArray body;
        const HelperFrameReader::Next next = reader.next(&body);
        if (next == HelperFrameReader::Next::Oversized)
            break;
        if (next == HelperFrameReader::Next::Message) {
            QString why;
            if (const auto request = parseRequest(body, &why)) {
                readArguments(request->args);
            }
            continue;
        }
        const qsizetype take = std::min({piece, total - fed, reader.room()});
        if (take <= 0)
            break;
        reader.append(bytes + fed, take);
        fed += take;
    }
    return 0;
}
