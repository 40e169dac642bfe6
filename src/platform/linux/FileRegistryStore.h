#pragma once

#include "platform/RegistryStore.h"
#include "platform/linux/HiveDocument.h"

#include <QMutex>

#include <array>

// The settings hives as text files (format in HiveDocument.h), one file per hive. Every call reads
// the file afresh, so several processes see each other's writes; every change rewrites the file
// atomically. A file that cannot be parsed reads as an empty hive (reported once) and is replaced
// by the next successful write. Safe to share between threads.
class FileRegistryStore : public RegistryStore
{
public:
    struct Paths {
        QString currentUser;
        QString localMachine;
    };
    // stateDir empty: $XDG_CONFIG_HOME/kelvo/user.reg and /var/lib/kelvo/machine.reg;
    // otherwise both files below stateDir.
    static Paths defaultPaths(const QString &stateDir);

    explicit FileRegistryStore(Paths paths);

    QString hivePath(Hive hive) const;

    bool keyExists(Hive hive, const QString &key) const override;
    bool createKey(Hive hive, const QString &key) override;
    QStringList valueNames(Hive hive, const QString &key) const override;
    std::optional<RegistryValue> value(Hive hive, const QString &key, const QString &name) const override;
    bool setValue(Hive hive, const QString &key, const QString &name, const RegistryValue &value) override;
    bool deleteValue(Hive hive, const QString &key, const QString &name) override;

private:
    HiveDocument load(Hive hive) const;
    bool save(Hive hive, const HiveDocument &document);

    Paths m_paths;
    mutable QMutex m_mutex;
    // Whether the current damage of each hive file was already reported.
    mutable std::array<bool, 2> m_reported{};
};
