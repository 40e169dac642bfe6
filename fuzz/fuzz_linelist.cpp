// The line list answer as the service sends it: read in pieces as it arrives (the first byte picks
// the piece size), which must give the same areas and entries as reading its whole text at once.
#include "service/HttpTransport.h"
#include "service/LineListReader.h"
#include "service/ServiceProfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const ServiceProfile profile = ServiceProfile::builtIn();
    static const HttpTransport transport(profile.codePage);
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 17;
    const QByteArray answer(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    LineListReader reader(profile);
    for (qsizetype at = 0; at < answer.size(); at += piece)
        reader.read(QByteArrayView(answer).sliced(at, std::min(piece, answer.size() - at)));
    if (reader.finish() != readLineList(transport.decode(answer), profile))
        std::abort();
    return 0;
}
