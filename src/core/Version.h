#pragma once

#include <QString>

// This client's version and the product names built from it: the one place they are written.
namespace Version {

inline const QString number = QStringLiteral("2020.4");
inline const QString englishName = QStringLiteral("Kelvo Network Client v") + number;
inline const QString chineseName = QStringLiteral("凯沃加速器官方版 v") + number;
// The title before any language is applied has no blank before the "v".
inline const QString designTitle = QStringLiteral("凯沃加速器官方版v") + number;

} // namespace Version
