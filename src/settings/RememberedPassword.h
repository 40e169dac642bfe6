#pragma once

#include "platform/SecretProtector.h"
#include "settings/RegistryKey.h"

#include <QString>

// The remembered password: stored protected as binary data, never in clear. Works on the value
// the caller has selected in an open key, inside the caller's guard.
class RememberedPassword
{
public:
    struct Stored {
        QString password;
        // The value was clear text from an earlier installation; the next save protects it.
        bool legacy = false;
    };

    explicit RememberedPassword(SecretProtector &protector);

    // Absent value or data that cannot be unprotected (another machine, a lost key): empty
    // password. Raises RegistryError when the value is an integer.
    Stored read(const RegistryKey &key) const;
    // Raises RegistryError when the password cannot be protected or written.
    void write(RegistryKey &key, const QString &password) const;

private:
    SecretProtector &m_protector;
};
