#include "platform/linux/FileRegistryStore.h"

#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace {

Q_LOGGING_CATEGORY(lcRegistry, "kelvo.registry", QtWarningMsg)

int index(Hive hive)
{
    return hive == Hive::CurrentUser ? 0 : 1;
}

QString hiveTitle(Hive hive)
{
    return hive == Hive::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER") : QStringLiteral("HKEY_LOCAL_MACHINE");
}

} // namespace

FileRegistryStore::Paths FileRegistryStore::defaultPaths(const QString &stateDir)
{
    if (!stateDir.isEmpty()) {
        const QDir dir(stateDir);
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

HiveDocument FileRegistryStore::load(Hive hive) const
{
    const QString path = hivePath(hive);
    QFile file(path);
    bool &reported = m_reported[index(hive)];
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        if (!reported)
            qCWarning(lcRegistry) << "cannot read settings hive" << path << file.errorString();
        reported = true;
        return {};
    }
    QString error;
    auto document = HiveDocument::parse(file.readAll(), &error);
    if (!document) {
        if (!reported)
            qCWarning(lcRegistry).noquote() << "settings hive" << path << "is damaged and reads as empty:" << error;
        reported = true;
        return {};
    }
    reported = false;
    return *document;
}

bool FileRegistryStore::save(Hive hive, const HiveDocument &document)
{
    // The user's hive holds the protected password: readable by its owner only.
    const unsigned mode = hive == Hive::CurrentUser ? 0600 : 0644;
    QString error;
    if (!AtomicFile::write(hivePath(hive), document.serialize(hiveTitle(hive)), mode, &error)) {
        qCDebug(lcRegistry) << "cannot write settings hive" << hivePath(hive) << error;
        return false;
    }
    m_reported[index(hive)] = false;
    return true;
}

bool FileRegistryStore::keyExists(Hive hive, const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return load(hive).hasKey(key);
}

bool FileRegistryStore::createKey(Hive hive, const QString &key)
{
    QMutexLocker lock(&m_mutex);
    HiveDocument document = load(hive);
    if (document.hasKey(key))
        return true;
    document.createKey(key);
    return save(hive, document);
}

QStringList FileRegistryStore::valueNames(Hive hive, const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const HiveDocument document = load(hive);
    QStringList names;
    if (const auto *entry = document.key(key)) {
        for (const auto &value : entry->values)
            names.append(value.first);
    }
    return names;
}

std::optional<RegistryValue> FileRegistryStore::value(Hive hive, const QString &key, const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    const HiveDocument document = load(hive);
    const auto *entry = document.key(key);
    const RegistryValue *found = entry ? HiveDocument::value(*entry, name) : nullptr;
    return found ? std::optional(*found) : std::nullopt;
}

bool FileRegistryStore::setValue(Hive hive, const QString &key, const QString &name, const RegistryValue &value)
{
    QMutexLocker lock(&m_mutex);
    HiveDocument document = load(hive);
    auto *entry = document.key(key);
    if (!entry)
        return false;
    HiveDocument::setValue(*entry, name, value);
    return save(hive, document);
}

bool FileRegistryStore::deleteValue(Hive hive, const QString &key, const QString &name)
{
    QMutexLocker lock(&m_mutex);
    HiveDocument document = load(hive);
    auto *entry = document.key(key);
    if (!entry || !HiveDocument::deleteValue(*entry, name))
        return true;
    return save(hive, document);
}
