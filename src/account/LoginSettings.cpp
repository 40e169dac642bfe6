/*
 * Loads and saves the login window's choices through a RegistryKey opened at the user's key. Both
 * methods first select a value by name and then read or write the selected one, so each
 * selectvalue belongs to the access right after it. Without a store, load returns the defaults and
 * save does nothing.
 */
#include "account/LoginSettings.h"

#include "core/RegistryKey.h"
#include "core/RememberedPassword.h"
#include "core/SettingNames.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcLogin, "kelvo.login", QtWarningMsg)
}

LoginSettings::LoginSettings(RegistryStore *store, SecretProtector *protector)
    : m_store(store)
    , m_protector(protector)
{
}

LoginSettings::Values LoginSettings::load() const
{
    // Declared outside the try block, so that values read before an exception are still returned.
    Values v;
    if (!m_store)
        return v;
    try {
        RegistryKey key(*m_store);
        key.openuserkey();
        key.selectvalue(SettingNames::savepassword);
        v.savepassword = key.readbool();
        if (v.savepassword) {
            key.selectvalue(SettingNames::username);
            v.username = key.readstr();
            // Without a protector the name is still restored and the password stays empty.
            if (m_protector)
                v.password = RememberedPassword(*m_protector).read(key).password;
        }
        key.selectvalue(SettingNames::savelang);
        v.savelang = key.readstr();
    } catch (const std::exception &e) {
        qCDebug(lcLogin) << "reading the login settings stopped:" << e.what();
    }
    return v;
}

void LoginSettings::save(bool savepassword, int languageIndex, const QString &username, const QString &password) const
{
    if (!m_store)
        return;
    try {
        RegistryKey key(*m_store);
        key.openuserkey();
        key.selectvalue(SettingNames::savepassword);
        key.writebool(savepassword);
        key.selectvalue(SettingNames::saveautodial);
        key.writebool(false);
        key.selectvalue(SettingNames::savelang);
        // Stored as text, so that load can tell item 0 ("0") from nothing saved (empty).
        key.writestr(QString::number(languageIndex));
        if (savepassword) {
            key.selectvalue(SettingNames::username);
            key.writestr(username);
            if (m_protector)
                RememberedPassword(*m_protector).write(key, password);
        }
    } catch (const std::exception &e) {
        qCDebug(lcLogin) << "saving the login settings stopped:" << e.what();
    }
}
