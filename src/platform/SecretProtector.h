#pragma once

#include <QByteArray>

#include <optional>

// Protects small secrets (the remembered password) for storage: the protected form is opaque
// binary data that only this user on this machine can turn back into the secret.
class SecretProtector
{
public:
    virtual ~SecretProtector() = default;
    virtual std::optional<QByteArray> protect(const QByteArray &secret) = 0;
    // Empty optional when the data was not made by us, was altered, or the key is gone.
    virtual std::optional<QByteArray> unprotect(const QByteArray &data) = 0;
};
