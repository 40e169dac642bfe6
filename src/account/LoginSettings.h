#pragma once

#include <QString>

class RegistryStore;
class SecretProtector;

// The login window's remembered choices below the user's key. Reads and writes run as one group
// each: a failure ends the group silently and what was not read keeps its default.
class LoginSettings
{
public:
    struct Values {
        bool savepassword = false;
        QString username;
        QString password;
        QString savelang; // empty: no language is applied
    };

    LoginSettings(RegistryStore *store, SecretProtector *protector);

    Values load() const;
    // After a successful login: the check box, "saveautodial" off, the language index, and with
    // the check box the name and the password (protected; a clear-text value is replaced).
    void save(bool savepassword, int languageIndex, const QString &username, const QString &password) const;

private:
    RegistryStore *m_store;
    SecretProtector *m_protector;
};
