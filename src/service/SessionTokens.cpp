/*
 * Hashes the account's name and password into the tokens its requests carry; applyLoginTokens
 * trims the typed fields once and stores three of the four tokens in the session.
 */
#include "service/SessionTokens.h"

#include "core/Helpers.h"
#include "core/Session.h"
#include "core/StringLib.h"
#include "service/ServiceProfile.h"

QString deriveUsertoken(const QString &user, const ServiceProfile &profile)
{
    return md5hex(md5hex(user) + profile.saltA);
}

QString derivePasstoken(const QString &password, const ServiceProfile &profile)
{
    return md5hex(md5hex(password) + profile.saltB);
}

QString deriveViewstr(const QString &user, const QString &password)
{
    const QString s1 = md5hex(user + password);
    // Characters 10 to 31, the whole tail of a 32-digit digest.
    const QString s2 = md5hex(s1).mid(10, 22);
    return md5hex(s2).left(8);
}

QString deriveSecstr(const QString &user)
{
    // Characters 6 to 11 are hashed again; characters 8 to 13 of that digest are the token.
    const QString s2 = md5hex(user).mid(6, 6);
    return md5hex(s2).mid(8, 6);
}

void applyLoginTokens(Session &session, const QString &typedUser, const QString &typedPassword,
                      const ServiceProfile &profile)
{
    const QString user = trimField(typedUser);
    const QString password = trimField(typedPassword);
    session.usertoken = deriveUsertoken(user, profile);
    session.passtoken = derivePasstoken(password, profile);
    session.viewstr = deriveViewstr(user, password);
}
