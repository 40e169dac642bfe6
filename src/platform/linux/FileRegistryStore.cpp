/*
 * Keeps two settings hives in text files: each call loads the hive, and a change edits that loaded
 * copy and saves it whole. The public calls that load or save take m_mutex; load, read, save and
 * keepDamagedCopy take no lock and rely on the caller's, which also guards the cached reads and
 * the reported flags. The state a read leaves in Loaded decides what save may do: write, copy the
 * old text aside first, or refuse.
 */
#include "platform/linux/FileRegistryStore.h"

#include "core/AtomicFile.h"
#include "core/BoundedFile.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace {

Q_LOGGING_CATEGORY(lcRegistry, "kelvo.registry", QtWarningMsg)

int index(Hive hive)
{
    // The hive's slot in m_reported and m_lastRead, which have two elements each.
    return hive == Hive::CurrentUser ? 0 : 1;
}

// The user's hive holds the protected password: readable by its owner only.
unsigned hiveMode(Hive hive)
{
    return hive == Hive::CurrentUser ? 0600 : 0644;
}

QString hiveTitle(Hive hive)
{
    // Goes only into the heading comment of the file, which parsing skips.
    return hive == Hive::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER") : QStringLiteral("HKEY_LOCAL_MACHINE");
}

} // namespace

FileRegistryStore::Paths FileRegistryStore::defaultPaths(const QString &stateDir)
{
    if (!stateDir.isEmpty()) {
        const QDir dir(stateDir);
        // Absolute, so a later change of the working directory does not move the hives.
        return {dir.absoluteFilePath(QStringLiteral("user.reg")), dir.absoluteFilePath(QStringLiteral("machine.reg"))};
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return {config + QStringLiteral("/kelvo/user.reg"), QStringLiteral("/var/lib/kelvo/machine.reg")};
}

FileRegistryStore::FileRegistryStore(Paths paths)
    : m_paths(std::move(paths))
{
}

QString FileRegistryStore::hivePath(Hive hive) const
{
    return hive == Hive::CurrentUser ? m_paths.currentUser : m_paths.localMachine;
}

FileRegistryStore::Loaded FileRegistryStore::load(Hive hive) const
{
    std::optional<LastRead> &last = m_lastRead[index(hive)];
    struct stat st;
    // A failed look also drops the cached read, so nothing old is served once the file is back.
    if (::stat(QFile::encodeName(hivePath(hive)).constData(), &st) != 0) {
        last.reset();
        if (errno != ENOENT)
            return read(hive); // for the reason
        m_reported[index(hive)] = false;
        return {}; // no file: no settings yet
    }
    // The change time is part of the identity because a new mode or owner alters it but not the
    // modification time: a file that was unreadable is tried again after a chmod. Times are joined
    // into nanoseconds, so 2 s and 5 ns give 2000000005.
    const Identity identity{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
    if (last && last->identity == identity)
        return last->loaded;
    // Read after the look: a file replaced in between is newer than its identity says, and the
    // next look reads it again.
    Loaded loaded = read(hive);
    last = LastRead{identity, loaded};
    return loaded;
}

FileRegistryStore::Loaded FileRegistryStore::read(Hive hive) const
{
    const QString path = hivePath(hive);
    bool &reported = m_reported[index(hive)];
    Loaded loaded;
    BoundedFile::Result file = BoundedFile::read(path, BoundedFile::settingsHiveCap);
    // The file can vanish between the look in load and this read; that counts as no settings, not
    // as a failure.
    if (file.failure == BoundedFile::Failure::Missing) {
        reported = false;
        return loaded;
    }
    if (!file.ok()) {
        // One flag covers both unreadable and damaged, so a hive warns once until it is read
        // clean, found missing or saved.
        if (!reported)
            qCWarning(lcRegistry).noquote() << file.error << "- the settings read as empty and are not saved";
        reported = true;
        loaded.state = FileState::Unreadable;
        return loaded;
    }
    HiveDocument::Damage damage;
    loaded.document = HiveDocument::parse(file.data, &damage);
    if (damage.any()) {
        if (!reported)
            qCWarning(lcRegistry).noquote()
                << "settings hive" << path << "is damaged:" << damage.lines << "unreadable line(s) skipped, first"
                << damage.first << "- a copy is kept before the next change";
        reported = true;
        loaded.state = FileState::Damaged;
        // Only a damaged hive carries its raw bytes along, because parsing has already lost the
        // skipped lines and save must copy them.
        loaded.text = std::move(file.data);
        return loaded;
    }
    reported = false;
    loaded.state = FileState::Clean;
    return loaded;
}

bool FileRegistryStore::keepDamagedCopy(Hive hive, const QByteArray &text)
{
    const QString base = hivePath(hive) + QStringLiteral(".damaged");
    // Tries the plain name, then "-2" up to "-100", and never replaces an earlier copy.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString copy = attempt == 1 ? base : base + QStringLiteral("-%1").arg(attempt);
        bool existed = false;
        QString error;
        if (AtomicFile::create(copy, text, hiveMode(hive), &existed, &error)) {
            qCWarning(lcRegistry).noquote() << "the damaged settings hive was kept as" << copy;
            return true;
        }
        // A taken name leads to the next number; any other failure would likely repeat, so it ends
        // the search and the save with it.
        if (!existed) {
            qCWarning(lcRegistry).noquote()
                << "cannot keep a copy of the damaged settings hive as" << copy << error << "- the change is not saved";
            return false;
        }
    }
    qCWarning(lcRegistry).noquote() << "too many copies of damaged settings hives beside" << hivePath(hive)
                                    << "- the change is not saved";
    return false;
}

bool FileRegistryStore::save(Hive hive, const Loaded &loaded)
{
    // What could not be read is not replaced: it may hold values we would lose.
    if (loaded.state == FileState::Unreadable)
        return false;
    // The copy must exist before the write below, which replaces the only text that still has the
    // skipped lines.
    if (loaded.state == FileState::Damaged && !keepDamagedCopy(hive, loaded.text))
        return false;
    QString error;
    if (!AtomicFile::write(hivePath(hive), loaded.document.serialize(hiveTitle(hive)), hiveMode(hive), &error)) {
        qCDebug(lcRegistry) << "cannot write settings hive" << hivePath(hive) << error;
        return false;
    }
    // Damage that appears after this write is new and gets its own warning. The cached read stays
    // as it is: the replaced file has another identity, so the next load reads it.
    m_reported[index(hive)] = false;
    return true;
}

bool FileRegistryStore::keyExists(Hive hive, const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return load(hive).document.hasKey(key);
}

bool FileRegistryStore::createKey(Hive hive, const QString &key)
{
    QMutexLocker lock(&m_mutex);
    Loaded loaded = load(hive);
    // An existing key needs no write, so a damaged file is not rewritten for it.
    if (loaded.document.hasKey(key))
        return true;
    loaded.document.createKey(key);
    return save(hive, loaded);
}

QStringList FileRegistryStore::valueNames(Hive hive, const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const Loaded loaded = load(hive);
    QStringList names;
    // Names come in the order of the file; the unnamed value appears as an empty string.
    if (const auto *entry = loaded.document.key(key)) {
        for (const auto &value : entry->values)
            names.append(value.first);
    }
    return names;
}

std::optional<RegistryValue> FileRegistryStore::value(Hive hive, const QString &key, const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    const Loaded loaded = load(hive);
    const auto *entry = loaded.document.key(key);
    const RegistryValue *found = entry ? HiveDocument::value(*entry, name) : nullptr;
    // found points into the local loaded, so the value is copied out before that goes away.
    return found ? std::optional(*found) : std::nullopt;
}

bool FileRegistryStore::setValue(Hive hive, const QString &key, const QString &name, const RegistryValue &value)
{
    QMutexLocker lock(&m_mutex);
    // This is a copy of the cached read, so an edit whose save fails does not show up in later
    // calls.
    Loaded loaded = load(hive);
    auto *entry = loaded.document.key(key);
    // The key is not made here; callers create it first with createKey.
    if (!entry)
        return false;
    HiveDocument::setValue(*entry, name, value);
    return save(hive, loaded);
}

bool FileRegistryStore::deleteValue(Hive hive, const QString &key, const QString &name)
{
    QMutexLocker lock(&m_mutex);
    Loaded loaded = load(hive);
    auto *entry = loaded.document.key(key);
    // A value that is already absent counts as deleted, and nothing is written.
    if (!entry || !HiveDocument::deleteValue(*entry, name))
        return true;
    return save(hive, loaded);
}
