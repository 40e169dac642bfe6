/*
 * Turns down each request for a hot key, logging the name asked for.
 */
#include "platform/unavailable/UnavailableHotKeys.h"

#include "platform/unavailable/UnavailableLog.h"

bool UnavailableHotKeys::registerKey(const QString &keyName)
{
    qCDebug(lcUnavailable) << "global hot keys are not available; not registering" << keyName;
    return false;
}
