#pragma once

#include "platform/RegistryStore.h"
#include "platform/linux/HiveDocument.h"

#include <QMutex>

#include <array>
#include <optional>

// The settings hives as text files (format in HiveDocument.h), one file per hive. Every call looks
// at the file afresh, so several processes see each other's writes: a file whose identity (device,
// inode, size, modification and change times) is as last read is not read and parsed again, which
// spares the dozen reads of a start. (Only an edit in place that keeps the size, within one tick
// of the file system's clock after the last read, would go unseen until the next change; every
// writer of ours replaces the file.) Every change rewrites the file
// atomically, and only a change writes. Nothing readable is lost: a damaged file gives every value
// it still holds (the damage is reported once), and before the first write over it a copy of the
// damaged file is kept beside it ("user.reg.damaged", then "user.reg.damaged-2", ...). A file that
// cannot be read at all (permissions, above the size cap) reads as empty and is never written
// over. Safe to share between threads.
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

    QString hivePath(Hive hive) const override;

    bool keyExists(Hive hive, const QString &key) const override;
    bool createKey(Hive hive, const QString &key) override;
    QStringList valueNames(Hive hive, const QString &key) const override;
    std::optional<RegistryValue> value(Hive hive, const QString &key, const QString &name) const override;
    bool setValue(Hive hive, const QString &key, const QString &name, const RegistryValue &value) override;
    bool deleteValue(Hive hive, const QString &key, const QString &name) override;

private:
    enum class FileState { Missing, Clean, Damaged, Unreadable };
    struct Loaded {
        HiveDocument document;
        FileState state = FileState::Missing;
        QByteArray text; // the file as read; kept for the copy of a damaged file
    };

    // The file as it is now: from the last read while the file is unchanged.
    Loaded load(Hive hive) const;
    Loaded read(Hive hive) const;
    // Writes loaded.document over the file it was read from; a damaged file is copied aside first.
    bool save(Hive hive, const Loaded &loaded);
    bool keepDamagedCopy(Hive hive, const QByteArray &text);

    Paths m_paths;
    mutable QMutex m_mutex;
    // Whether the current damage of each hive file was already reported.
    mutable std::array<bool, 2> m_reported{};
    // The last read of each hive and the identity of the file it came from.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        qint64 changed = 0;  // nanoseconds
        bool operator==(const Identity &) const = default;
    };
    struct LastRead {
        Identity identity;
        Loaded loaded;
    };
    mutable std::array<std::optional<LastRead>, 2> m_lastRead;
};
