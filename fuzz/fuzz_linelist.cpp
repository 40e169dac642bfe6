// The line list answer: read into areas, every record cut and its address unscrambled once.
#include "service/HttpTransport.h"
#include "service/LineListReader.h"
#include "service/ServiceProfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const ServiceProfile profile = ServiceProfile::builtIn();
    static const HttpTransport transport(profile.codePage);
    const QString text = transport.decode(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    readLineList(text, profile);
    return 0;
}
