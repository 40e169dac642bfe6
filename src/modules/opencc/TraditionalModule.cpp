// libkelvo-opencc.so: OpenCC's conversion of single characters (see TraditionalModule.h).
#include "modules/opencc/TraditionalModule.h"

#include <opencc/Config.hpp>
#include <opencc/Converter.hpp>

#include <mutex>

// extern "C" keeps the C++ name mangling off, so the symbol can be found under the exact text in
// TraditionalModule::convert.
#define KELVO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Single characters only, no phrase step.
const char *const kCharacterConfig = R"({
  "name": "Simplified to Traditional (Taiwan standard), characters only",
  "segmentation": {"type": "mmseg", "dict": {"type": "ocd2", "file": "STCharacters.ocd2"}},
  "conversion_chain": [{"dict": {"type": "ocd2", "file": "STCharacters.ocd2"}},
                       {"dict": {"type": "ocd2", "file": "TWVariants.ocd2"}}]
})";

struct Converter {
    opencc::ConverterPtr converter;
    // Set only when loading threw; converter is null then, and that null is what the caller tests.
    QString error;
};

const Converter &converter()
{
    // A function-local static is initialised once, even with several threads calling. A failed
    // load is kept as well, so later calls give the same error without reading the tables again.
    static const Converter loaded = [] {
        Converter c;
        try {
            opencc::Config config;
            c.converter = config.NewFromString(kCharacterConfig, "/usr/share/opencc/");
        } catch (const std::exception &e) {
            // Caught inside the initialiser: an exception leaving it would count as not
            // initialised, and the next call would load again.
            c.error = QStringLiteral("conversion tables unavailable: %1").arg(QString::fromLocal8Bit(e.what()));
        }
        return c;
    }();
    return loaded;
}

} // namespace

KELVO_EXPORT bool kelvo_opencc_to_traditional(const QString &character, QString *traditional, QString *why)
{
    const Converter &c = converter();
    if (!c.converter) {
        *why = c.error;
        return false;
    }
    // A conversion that throws becomes false with a reason, and *traditional is left as it was.
    try {
        *traditional = QString::fromStdString(c.converter->Convert(character.toStdString()));
        return true;
    } catch (const std::exception &e) {
        *why = QStringLiteral("conversion failed: %1").arg(QString::fromLocal8Bit(e.what()));
        return false;
    }
}
