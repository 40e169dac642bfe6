#pragma once

#include <QByteArray>

#include <optional>

// The password protection key kept in the desktop's Secret Service (GNOME Keyring, KWallet) over
// D-Bus. Every call gives up after timeoutMs so a missing or hanging service never holds up the
// window for long. Without libsecret's headers at build time, or its library at run time (loaded at
// the first call), the service is never available.
class SecretServiceKey
{
public:
    explicit SecretServiceKey(int timeoutMs);
    ~SecretServiceKey();
    SecretServiceKey(const SecretServiceKey &) = delete;
    SecretServiceKey &operator=(const SecretServiceKey &) = delete;

    enum class Status { Found, Missing, Unavailable };
    // Found fills *key. Missing: the service answered but holds no key of ours.
    Status lookup(QByteArray *key);
    bool store(const QByteArray &key);

private:
    struct Private;
    Private *d;
};
