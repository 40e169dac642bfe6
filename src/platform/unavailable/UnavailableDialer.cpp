/*
 * Implements the dialer interface where no tunnel can exist: writing an entry, setting credentials
 * and dialling return errorCode, while queries report no entry, no connection and handle 0. It
 * holds no state, so calls may come in any order.
 */
#include "platform/unavailable/UnavailableDialer.h"

#include "platform/unavailable/UnavailableLog.h"

QString UnavailableDialer::errorText()
{
    return QStringLiteral("dial-up tunnels are not available on this platform");
}

int UnavailableDialer::writeEntry(const DialEntry &entry)
{
    qCDebug(lcUnavailable) << "cannot write the dial entry" << entry.name;
    return errorCode;
}

int UnavailableDialer::setCredentials(const QString &, const DialCredentials &)
{
    return errorCode;
}

bool UnavailableDialer::entryExists(const QString &)
{
    return false;
}

void UnavailableDialer::deleteEntry(const QString &)
{
}

int UnavailableDialer::dial(const QString &entryName, DialHandle *handle)
{
    qCDebug(lcUnavailable) << "cannot dial" << entryName;
    // Zeroed on failure too, so the caller is not left with an old handle; 0 is also what
    // activeDial() returns. A null pointer is accepted.
    if (handle)
        *handle = 0;
    return errorCode;
}

QString UnavailableDialer::lastErrorText() const
{
    return errorText();
}

DialStatus UnavailableDialer::status(DialHandle)
{
    return {DialState::NoConnection, errorText(), {}};
}

DialHandle UnavailableDialer::activeDial(QString *entryName)
{
    if (entryName)
        entryName->clear();
    return 0;
}

bool UnavailableDialer::hangUp(DialHandle, int)
{
    // Nothing can be up, so there is nothing to hang up.
    return true;
}

DialProjection UnavailableDialer::projection(DialHandle)
{
    return {};
}

DialCounters UnavailableDialer::counters(DialHandle)
{
    return {};
}

void UnavailableDialer::resetCounters(DialHandle)
{
}
