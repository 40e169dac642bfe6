/*
 * Reads and writes single values through a small cursor: root, key and value name are remembered,
 * and each read or write uses the three as they stand. Reads share selected(), which turns a
 * closed key or an absent value into "nothing", and then check the type. Writes share write(),
 * which creates a missing key at the last moment. Failed writes and wrong types leave through
 * raise().
 */
#include "settings/RegistryKey.h"

namespace {

// The three-argument arg() substitutes in one pass, so a "%1" inside a key or value name stays as
// it is.
[[noreturn]] void raise(const QString &what, const QString &key, const QString &name)
{
    throw RegistryError(QStringLiteral("%1: %2\\%3").arg(what, key, name).toStdString());
}

} // namespace

const QString RegistryKey::userKey = QStringLiteral("Software\\vazovadezozarur");
const QString RegistryKey::machineKey = QStringLiteral("\\SOFTWARE\\vazovadezozarur");

RegistryKey::RegistryKey(RegistryStore &store)
    : m_store(store)
{
}

void RegistryKey::setroot(Hive root)
{
    m_root = root;
}

void RegistryKey::openkey(const QString &key, bool createIfMissing)
{
    // machineKey starts with a backslash and is stored without it, so the store is given the same
    // form of path as for userKey.
    m_key = key.startsWith(QLatin1Char('\\')) ? key.mid(1) : key;
    const bool exists = m_store.keyExists(m_root, m_key);
    // A missing key with createIfMissing is open with its creation pending; without it the key is
    // closed. An existing key is open with nothing pending, whatever the flag says.
    m_open = exists || createIfMissing;
    m_createOnWrite = !exists && createIfMissing;
}

void RegistryKey::openuserkey()
{
    setroot(Hive::CurrentUser);
    openkey(userKey, true);
}

void RegistryKey::openmachinekey()
{
    setroot(Hive::LocalMachine);
    // A fresh hive file has no "SOFTWARE" key, unlike a Windows machine, so the parent is created
    // together with the program's own key.
    openkey(machineKey, true);
}

void RegistryKey::selectvalue(const QString &name)
{
    // The name outlasts a later openkey(), so select again after changing keys unless the same
    // name is wanted there.
    m_name = name;
}

std::optional<RegistryValue> RegistryKey::selected() const
{
    if (!m_open)
        return std::nullopt;
    return m_store.value(m_root, m_key, m_name);
}

QString RegistryKey::readstr() const
{
    const auto value = selected();
    if (!value)
        return {};
    if (value->type != RegistryType::String)
        raise(QStringLiteral("value is not a string"), m_key, m_name);
    return value->text;
}

bool RegistryKey::readbool() const
{
    const auto value = selected();
    if (!value)
        return false;
    if (value->type != RegistryType::Integer)
        raise(QStringLiteral("value is not an integer"), m_key, m_name);
    return value->number != 0;
}

QByteArray RegistryKey::readbinary() const
{
    const auto value = selected();
    if (!value)
        return {};
    if (value->type != RegistryType::Binary)
        raise(QStringLiteral("value is not binary data"), m_key, m_name);
    return value->bytes;
}

std::optional<RegistryType> RegistryKey::valuetype() const
{
    const auto value = selected();
    return value ? std::optional(value->type) : std::nullopt;
}

bool RegistryKey::valueexists(const QString &name) const
{
    // Asks for the given name directly and leaves the selected one alone.
    return m_open && m_store.value(m_root, m_key, name).has_value();
}

void RegistryKey::write(const RegistryValue &value)
{
    if (!m_open)
        raise(QStringLiteral("key is not open"), m_key, m_name);
    if (m_createOnWrite) {
        if (!m_store.createKey(m_root, m_key))
            raise(QStringLiteral("cannot create key"), m_key, m_name);
        // Cleared only once the key exists: after a failed creation the next write tries again.
        m_createOnWrite = false;
    }
    if (!m_store.setValue(m_root, m_key, m_name, value))
        raise(QStringLiteral("cannot write value"), m_key, m_name);
}

void RegistryKey::writestr(const QString &text)
{
    write(RegistryValue::fromString(text));
}

void RegistryKey::writebool(bool value)
{
    write(RegistryValue::fromInteger(value ? 1 : 0));
}

void RegistryKey::writebinary(const QByteArray &bytes)
{
    write(RegistryValue::fromBinary(bytes));
}
