// The line list answer: read into areas, then every record cut and unscrambled as rows are built.
#include "core/Helpers.h"
#include "core/StringLib.h"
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
    for (const CatalogueArea &area : readLineList(text, profile.codePage))
        for (const CatalogueEntry &entry : area.entries)
            unscrambleAddress(split5(entry.record, QStringLiteral(","))[0], profile);
    return 0;
}
