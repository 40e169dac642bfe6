// The discovery answer: any bytes, decoded as the transport decodes them, then cut into fields.
#include "service/Discovery.h"
#include "service/HttpTransport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const HttpTransport transport(QStringLiteral("GBK"));
    const QString text = transport.decode(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const DiscoveryAnswer answer = DiscoveryAnswer::parse(text);
    return answer.host.size() > text.size() ? 1 : 0;
}
