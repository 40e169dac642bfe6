/*
 * Seals and opens small secrets with libsodium under a key from one of two sources, the Secret
 * Service or a key file. protect tries the service first and falls back to the file, and writes
 * the source it used into the sealed data; unprotect reads that byte and asks the same source
 * again, without ever making a key. Each key is fetched once and then cached in the object until
 * its destructor wipes it. The library is loaded at the first call that needs it, and a failure to
 * load ends the program.
 */
#include "platform/linux/SodiumSecretProtector.h"

#include "core/AtomicFile.h"
#include "platform/linux/SecretServiceKey.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

// The header for the sizes only: the library is loaded when a secret is first protected or
// opened, so a start that remembers no password never loads it.
#include <sodium.h>

#include <dlfcn.h>

#include <type_traits>

namespace {

Q_LOGGING_CATEGORY(lcSecrets, "kelvo.secrets", QtWarningMsg)

const char formatVersion = 1;
// Two bytes for format and source plus the 24-byte nonce make 26. A 10-byte secret therefore
// becomes 26 + 16 (the authentication tag) + 10 = 52 bytes.
const qsizetype headerSize = 2 + crypto_secretbox_NONCEBYTES;

// The few functions of libsodium this protector calls.
struct Sodium {
    decltype(&::sodium_init) init = nullptr;
    decltype(&::randombytes_buf) randomBytes = nullptr;
    decltype(&::sodium_memzero) memzero = nullptr;
    decltype(&::crypto_secretbox_easy) seal = nullptr;
    decltype(&::crypto_secretbox_open_easy) open = nullptr;
};

// Loaded and started once; the program cannot keep passwords without it (as when it was missing
// at start), so a failure ends it.
const Sodium &sodium()
{
    // A static local is initialised once even when several threads arrive together, so the others
    // wait until the library is ready.
    static const Sodium loaded = [] {
        // Never unloaded.
        void *library = ::dlopen("libsodium.so.23", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            qFatal("libsodium cannot be loaded: %s", ::dlerror());
        Sodium s;
        const auto bind = [library](auto &function, const char *name) {
            // The cast takes its type from the member being filled, which has its type from the
            // header, so a member and the name passed with it must stay paired.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            if (!function)
                qFatal("libsodium lacks %s", name);
        };
        bind(s.init, "sodium_init");
        bind(s.randomBytes, "randombytes_buf");
        bind(s.memzero, "sodium_memzero");
        bind(s.seal, "crypto_secretbox_easy");
        bind(s.open, "crypto_secretbox_open_easy");
        // sodium_init returns 1 when the library was already started, so only a negative value is
        // a failure.
        if (s.init() < 0)
            qFatal("libsodium cannot start");
        return s;
    }();
    return loaded;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    sodium().randomBytes(bytes.data(), size_t(bytes.size()));
    return bytes;
}

void wipe(QByteArray &bytes)
{
    // Without this check, destroying a protector that never used a key would load libsodium just
    // to clear nothing. The non-const data() detaches a shared buffer first, so wiping a local key
    // leaves the cached member that shares it intact.
    if (!bytes.isEmpty())
        sodium().memzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace

SodiumSecretProtector::Options SodiumSecretProtector::defaultOptions(const QString &stateDir)
{
    Options options;
    if (!stateDir.isEmpty()) {
        options.keyFile = QDir(stateDir).absoluteFilePath(QStringLiteral("secret.key"));
        return options;
    }
    options.keyFile =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/kelvo/secret.key");
    options.useSecretService = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    return options;
}

SodiumSecretProtector::SodiumSecretProtector(Options options)
    : m_options(std::move(options))
{
}

SodiumSecretProtector::~SodiumSecretProtector()
{
    wipe(m_fileKey);
    wipe(m_serviceKey);
}

std::optional<QByteArray> SodiumSecretProtector::fileKey(bool create)
{
    if (!m_fileKey.isEmpty())
        return m_fileKey;
    const QString path = m_options.keyFile;
    // The second round is reached only when another process created the file between our open and
    // our create; it then reads that file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // Asks for one byte more than a key has, so a file of 33 bytes or more fails the size
            // test instead of being cut to a key that looks valid.
            QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
            if (key.size() == crypto_secretbox_KEYBYTES) {
                m_fileKey = key;
                wipe(key);
                return m_fileKey;
            }
            // This returns even when create is set: an existing file is never replaced, whatever
            // its content.
            wipe(key);
            qCWarning(lcSecrets) << "key file" << path << "is damaged; remembered passwords cannot be read";
            return std::nullopt;
        }
        // Only a file that does not exist may lead to a new key; one that exists but cannot be
        // opened stops here.
        if (file.exists()) {
            qCWarning(lcSecrets) << "cannot read key file" << path << file.errorString();
            return std::nullopt;
        }
        if (!create)
            return std::nullopt;
        QByteArray key = randomBytes(crypto_secretbox_KEYBYTES);
        bool existed = false;
        QString error;
        const bool made = AtomicFile::create(path, key, 0600, &existed, &error);
        // The key is cached only once it is on disk, so nothing gets sealed under a key that would
        // be lost at exit.
        if (made)
            m_fileKey = key;
        wipe(key);
        if (made)
            return m_fileKey;
        if (!existed) {
            qCWarning(lcSecrets) << "cannot create key file" << path << error;
            return std::nullopt;
        }
        // Another process made the key first: read theirs.
    }
    return std::nullopt;
}

std::optional<QByteArray> SodiumSecretProtector::serviceKey(bool create)
{
    if (!m_serviceKey.isEmpty())
        return m_serviceKey;
    if (!m_options.useSecretService || m_serviceFailed)
        return std::nullopt;
    if (!m_service)
        m_service = std::make_unique<SecretServiceKey>(m_options.secretServiceTimeoutMs);
    QByteArray key;
    auto status = m_service->lookup(&key);
    if (status == SecretServiceKey::Status::Missing && create) {
        QByteArray fresh = randomBytes(crypto_secretbox_KEYBYTES);
        const bool stored = m_service->store(fresh);
        wipe(fresh);
        // Read back what the service holds, in case another process stored its key at the same time.
        status = stored ? m_service->lookup(&key) : SecretServiceKey::Status::Unavailable;
    }
    // A key of the wrong length found in the service is not used; it falls through and marks the
    // service as failed, so protect turns to the key file.
    if (status == SecretServiceKey::Status::Found && key.size() == crypto_secretbox_KEYBYTES) {
        m_serviceKey = key;
        wipe(key);
        return m_serviceKey;
    }
    wipe(key);
    // Missing is no failure: unprotect may ask without create and find nothing, and a later
    // protect must still be able to store a new key.
    if (status != SecretServiceKey::Status::Missing) {
        // Not asked again in this process: each attempt may cost the whole time-out.
        m_serviceFailed = true;
    }
    return std::nullopt;
}

std::optional<QByteArray> SodiumSecretProtector::key(Source source, bool create)
{
    return source == SecretService ? serviceKey(create) : fileKey(create);
}

std::optional<QByteArray> SodiumSecretProtector::protect(const QByteArray &secret)
{
    Source source = SecretService;
    auto sealingKey = key(source, true);
    if (!sealingKey) {
        source = KeyFile;
        sealingKey = key(source, true);
    }
    if (!sealingKey)
        return std::nullopt;
    QByteArray data(headerSize + crypto_secretbox_MACBYTES + secret.size(), Qt::Uninitialized);
    data[0] = formatVersion;
    data[1] = source;
    // A nonce must not repeat under the same key, so each call draws a new one; it is not secret
    // and travels in the header.
    sodium().randomBytes(data.data() + 2, crypto_secretbox_NONCEBYTES);
    auto *out = reinterpret_cast<unsigned char *>(data.data());
    // Writes the tag and the sealed bytes straight after the header, filling the rest of data
    // exactly.
    sodium().seal(out + headerSize, reinterpret_cast<const unsigned char *>(secret.constData()),
                          quint64(secret.size()), out + 2,
                          reinterpret_cast<const unsigned char *>(sealingKey->constData()));
    wipe(*sealingKey);
    return data;
}

std::optional<QByteArray> SodiumSecretProtector::unprotect(const QByteArray &data)
{
    // The length test has to come first, as the bytes read after it may not exist otherwise. The
    // shortest valid input is 26 + 16 = 42 bytes, which holds an empty secret.
    if (data.size() < headerSize + qsizetype(crypto_secretbox_MACBYTES) || data[0] != formatVersion ||
        (data[1] != KeyFile && data[1] != SecretService))
        return std::nullopt;
    // No key is created here, since a new one could not open data sealed earlier.
    auto openingKey = key(Source(data[1]), false);
    if (!openingKey)
        return std::nullopt;
    QByteArray secret(data.size() - headerSize - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    const int result = sodium().open(reinterpret_cast<unsigned char *>(secret.data()), in + headerSize,
                                                  quint64(data.size() - headerSize), in + 2,
                                                  reinterpret_cast<const unsigned char *>(openingKey->constData()));
    wipe(*openingKey);
    // The library checks the tag, so a wrong key or a changed byte in the nonce or sealed part
    // ends here and not with garbled text.
    if (result != 0) {
        wipe(secret);
        return std::nullopt;
    }
    return secret;
}
