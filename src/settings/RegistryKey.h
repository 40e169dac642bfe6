#pragma once

#include "platform/RegistryStore.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

// Raised by RegistryKey when a write fails or a value has another type than the read expects.
// Callers wrap a whole group of reads or writes in one guard and carry on with defaults.
class RegistryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Access to the settings in the order the program always uses: choose the root, open a key, then
// select a value and read or write it. Not shared between threads; the store underneath may be.
class RegistryKey
{
public:
    // The program's key below the current user (login choices, advanced settings).
    static const QString userKey;
    // The program's key below the local machine (last area and line).
    static const QString machineKey;

    // The root starts at the current user's hive.
    explicit RegistryKey(RegistryStore &store);

    void setroot(Hive root);
    Hive root() const { return m_root; }

    // Closes any open key and opens key (one leading backslash is dropped; paths are always
    // taken from the root). With createIfMissing a missing key counts as open and empty, and is
    // created by the first write: opening a key to read it never writes the hive. A failure is
    // not reported here: reads then give their defaults and writes raise.
    void openkey(const QString &key, bool createIfMissing);
    bool isopen() const { return m_open; }

    // setroot(current user) and openkey(userKey, true).
    void openuserkey();
    // setroot(local machine) and opens machineKey, creating it when missing.
    void openmachinekey();

    // The empty name selects the key's unnamed value.
    void selectvalue(const QString &name);

    // Absent value: empty text. A value of another type raises.
    QString readstr() const;
    // Absent value: false; an integer is true when not zero. A value of another type raises.
    bool readbool() const;
    // Absent value: empty bytes. A value of another type raises.
    QByteArray readbinary() const;
    // Type of the selected value; empty when it is absent.
    std::optional<RegistryType> valuetype() const;

    bool valueexists(const QString &name) const;

    // Each raises when no key is open or the hive cannot be written.
    void writestr(const QString &text);
    // Written as a 32-bit integer, 1 or 0.
    void writebool(bool value);
    void writebinary(const QByteArray &bytes);

private:
    std::optional<RegistryValue> selected() const;
    void write(const RegistryValue &value);

    RegistryStore &m_store;
    Hive m_root = Hive::CurrentUser;
    QString m_key;
    bool m_open = false;
    bool m_createOnWrite = false; // opened with createIfMissing while the key did not exist
    QString m_name;
};
