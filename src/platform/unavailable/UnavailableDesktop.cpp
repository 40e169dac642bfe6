/*
 * Refuses to open a URL and ignores clipboard text, leaving just a debug message for either.
 */
#include "platform/unavailable/UnavailableDesktop.h"

#include "platform/unavailable/UnavailableLog.h"

bool UnavailableDesktop::openUrl(const QString &url)
{
    qCDebug(lcUnavailable) << "no desktop to open" << url;
    return false;
}

void UnavailableDesktop::setClipboardText(const QString &)
{
    qCDebug(lcUnavailable) << "no clipboard on this platform";
}
