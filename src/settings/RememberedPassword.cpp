#include "settings/RememberedPassword.h"

#include "settings/SettingsLog.h"

RememberedPassword::RememberedPassword(SecretProtector &protector)
    : m_protector(protector)
{
}

RememberedPassword::Stored RememberedPassword::read(const RegistryKey &key) const
{
    if (key.valuetype() == RegistryType::String)
        return {key.readstr(), true};
    const QByteArray data = key.readbinary();
    if (data.isEmpty())
        return {};
    const auto secret = m_protector.unprotect(data);
    if (!secret) {
        qCDebug(lcSettings) << "the remembered password cannot be unprotected; it reads as empty";
        return {};
    }
    return {QString::fromUtf8(*secret), false};
}

void RememberedPassword::write(RegistryKey &key, const QString &password) const
{
    const auto data = m_protector.protect(password.toUtf8());
    if (!data)
        throw RegistryError("the password cannot be protected");
    key.writebinary(*data);
}
