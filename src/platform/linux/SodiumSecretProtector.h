#pragma once

#include "platform/SecretProtector.h"

#include <QString>

#include <memory>

class SecretServiceKey;

// Protects secrets with libsodium's secretbox (XSalsa20-Poly1305) under a random 32-byte key that
// lives in the Secret Service when one answers, otherwise in a key file readable by its owner
// only. Protected form: format byte, key source byte, 24-byte nonce, sealed secret. The source
// byte lets data sealed under either key be opened later even when the other one is in use.
class SodiumSecretProtector : public SecretProtector
{
public:
    struct Options {
        QString keyFile;
        bool useSecretService = false;
        int secretServiceTimeoutMs = 2000;
    };
    // stateDir empty: key file in $XDG_DATA_HOME/kelvo and the Secret Service when the session bus
    // is there; otherwise the key file below stateDir and never the Secret Service.
    static Options defaultOptions(const QString &stateDir);

    explicit SodiumSecretProtector(Options options);
    ~SodiumSecretProtector() override;

    std::optional<QByteArray> protect(const QByteArray &secret) override;
    std::optional<QByteArray> unprotect(const QByteArray &data) override;

private:
    enum Source : char { KeyFile = 1, SecretService = 2 };

    // The key of that source; with create, made and saved when there is none yet.
    std::optional<QByteArray> key(Source source, bool create);
    std::optional<QByteArray> fileKey(bool create);
    std::optional<QByteArray> serviceKey(bool create);

    Options m_options;
    std::unique_ptr<SecretServiceKey> m_service;
    bool m_serviceFailed = false;
    QByteArray m_fileKey;
    QByteArray m_serviceKey;
};
