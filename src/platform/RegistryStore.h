#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Typed key/value store with the semantics of the settings the client keeps: two hives, keys as
// backslash paths, values of three types. The typed access that callers use is RegistryKey
// (core/RegistryKey.h); this is the storage underneath it.
enum class Hive { CurrentUser, LocalMachine };

enum class RegistryType { String, Integer, Binary };

struct RegistryValue {
    RegistryType type = RegistryType::String;
    QString text;       // String
    quint32 number = 0; // Integer (32 bits; booleans are 0 or 1)
    QByteArray bytes;   // Binary

    static RegistryValue fromString(const QString &s) { return {RegistryType::String, s, 0, {}}; }
    static RegistryValue fromInteger(quint32 n) { return {RegistryType::Integer, {}, n, {}}; }
    static RegistryValue fromBinary(const QByteArray &b) { return {RegistryType::Binary, {}, 0, b}; }
    bool operator==(const RegistryValue &) const = default;
};

class RegistryStore
{
public:
    virtual ~RegistryStore() = default;

    // Key paths are relative to the hive, components separated by "\", no leading backslash
    // (empty components are ignored; "" is the hive's root key, which always exists). Key and
    // value names compare case-insensitively; the empty value name is the key's unnamed value.
    virtual bool keyExists(Hive hive, const QString &key) const = 0;
    // Creates the key and its parents; false when the hive cannot be written.
    virtual bool createKey(Hive hive, const QString &key) = 0;
    virtual QStringList valueNames(Hive hive, const QString &key) const = 0;
    virtual std::optional<RegistryValue> value(Hive hive, const QString &key, const QString &name) const = 0;
    // False when the key is missing or the hive cannot be written.
    virtual bool setValue(Hive hive, const QString &key, const QString &name, const RegistryValue &value) = 0;
    // True when no such value is left; false when the hive cannot be written.
    virtual bool deleteValue(Hive hive, const QString &key, const QString &name) = 0;
    // The file that holds the hive, for a program that watches it for other programs' changes;
    // empty when the hive is kept in no file.
    virtual QString hivePath(Hive hive) const = 0;
};
