/*
 * The key list is fixed: F6 to F12, then HOME and END, in capitals.
 */
#include "platform/HotKeys.h"

QStringList HotKeys::keyNames()
{
    return {QStringLiteral("F6"),  QStringLiteral("F7"),   QStringLiteral("F8"),
            QStringLiteral("F9"),  QStringLiteral("F10"),  QStringLiteral("F11"),
            QStringLiteral("F12"), QStringLiteral("HOME"), QStringLiteral("END")};
}
