#pragma once

#include <QString>

// What the OpenCC module (libkelvo-opencc.so, see LoadableModule) offers: Simplified Chinese to
// Traditional in Taiwan's standard forms, so that OpenCC and its tables are loaded only by a
// program that shows Traditional text.
namespace TraditionalModule {

inline constexpr const char *name = "opencc";

// One character (one or two UTF-16 units) in its Traditional form: each character on its own, to
// the standard Traditional form and then to the form used in Taiwan (启 → 啓 → 啟). False when
// the conversion tables are missing or the conversion fails (*why says why).
using Convert = bool(const QString &character, QString *traditional, QString *why);
inline constexpr const char *convert = "kelvo_opencc_to_traditional";

} // namespace TraditionalModule
