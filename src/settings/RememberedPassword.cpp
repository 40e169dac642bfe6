/*
 * Converts between the password text and its protected bytes in the store, wiping the intermediate
 * clear bytes on the way.
 */
#include "settings/RememberedPassword.h"

#include "core/SecretMemory.h"
#include "settings/SettingsLog.h"

RememberedPassword::RememberedPassword(SecretProtector &protector)
    : m_protector(protector)
{
}

RememberedPassword::Stored RememberedPassword::read(const RegistryKey &key) const
{
    // The type alone tells old clear text from protected data, so it must be checked before
    // readbinary(), which raises on a string.
    if (key.valuetype() == RegistryType::String)
        return {key.readstr(), true};
    const QByteArray data = key.readbinary();
    if (data.isEmpty())
        return {};
    auto secret = m_protector.unprotect(data);
    if (!secret) {
        qCDebug(lcSettings) << "the remembered password cannot be unprotected; it reads as empty";
        return {};
    }
    Stored stored{QString::fromUtf8(*secret), false};
    SecretMemory::wipe(*secret);
    return stored;
}

void RememberedPassword::write(RegistryKey &key, const QString &password) const
{
    QByteArray clear = password.toUtf8();
    const auto data = m_protector.protect(clear);
    // Wiped before the result is checked, so the throw below cannot skip it.
    SecretMemory::wipe(clear);
    if (!data)
        throw RegistryError("the password cannot be protected");
    key.writebinary(*data);
}
