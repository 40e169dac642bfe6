// The line authorisation answer: any body, with the separators of the built-in profile.
#include "service/HttpTransport.h"
#include "service/LineAuthorisation.h"
#include "service/ServiceProfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const ServiceProfile profile = ServiceProfile::builtIn();
    static const HttpTransport transport(profile.codePage);
    const QString text = transport.decode(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    readAuthorisationAnswer(text, QStringLiteral("demo"), QStringLiteral("demo123"), profile);
    return 0;
}
