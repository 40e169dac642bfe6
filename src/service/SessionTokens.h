#pragma once

#include <QString>

struct Session;
struct ServiceProfile;

// Digests of the account that the service's requests carry. All take the trimmed fields.

// md5hex(md5hex(user) + salt A)
QString deriveUsertoken(const QString &user, const ServiceProfile &profile);
// md5hex(md5hex(password) + salt B)
QString derivePasstoken(const QString &password, const ServiceProfile &profile);
// The 8-character view key of the line list requests.
QString deriveViewstr(const QString &user, const QString &password);
// The 6-character token of the current-IP request.
QString deriveSecstr(const QString &user);

// Sets usertoken, passtoken and viewstr from the fields as typed (trimmed here), before any
// request of a login attempt is sent.
void applyLoginTokens(Session &session, const QString &typedUser, const QString &typedPassword,
                      const ServiceProfile &profile);
