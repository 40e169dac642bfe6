/*
 * Stores a password in a settings key as protected bytes and reads it back, also accepting a plain
 * string value, which it flags with true in the result. On reading, a value that cannot be
 * unprotected gives the empty result; on writing, a failed protection throws before the key is
 * touched.
 */
#include "core/RememberedPassword.h"

#include "core/SecretMemory.h"
#include "core/SettingNames.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSettings, "kelvo.settings", QtWarningMsg)
}

RememberedPassword::RememberedPassword(SecretProtector &protector)
    : m_protector(protector)
{
}

RememberedPassword::Stored RememberedPassword::read(RegistryKey &key) const
{
    key.selectvalue(SettingNames::password);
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
    // The wipe stands before the check so that the throwing path runs it too.
    SecretMemory::wipe(clear);
    if (!data)
        throw RegistryError("the password cannot be protected");
    key.selectvalue(SettingNames::password);
    key.writebinary(*data);
}
