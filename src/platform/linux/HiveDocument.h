#pragma once

#include "platform/RegistryStore.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The content of one settings hive and its text form. Keys are backslash paths, kept with the
// spelling they were created with; key and value names compare case-insensitively.
//
// Text form (UTF-8):
//
//     ; comment lines start with ";" or "#"
//     kelvo-hive 1
//
//     [Software\vazovadezozarur]
//     savepassword = dword:1
//     username = string:张三
//     password = hex:01029aff
//     @ = string:the key's unnamed value
//
//     end
//
// "%XX" stands for one byte of the UTF-8 text that could not stand for itself: "%", control
// characters (line breaks, tabs), spaces at either end of a text, and in names "=", "@", ";",
// "#" and "[", in key paths "[" and "]". dword values are decimal, hex values two digits per
// byte. The closing "end" line tells a complete file from a truncated one.
class HiveDocument
{
public:
    struct Key {
        QString path;
        QList<std::pair<QString, RegistryValue>> values;
    };

    // Empty optional with a reason when the text is not a complete, well-formed hive.
    static std::optional<HiveDocument> parse(const QByteArray &text, QString *error);
    // title names the hive in the heading comment.
    QByteArray serialize(const QString &title) const;

    // "\a\\b\" and "a\b" name the same key: empty components are dropped.
    static QString normalizedPath(const QString &path);

    bool hasKey(const QString &path) const;
    // Adds the key and every missing parent.
    void createKey(const QString &path);
    const Key *key(const QString &path) const;
    Key *key(const QString &path);

    static const RegistryValue *value(const Key &key, const QString &name);
    // Replaces or appends the value.
    static void setValue(Key &key, const QString &name, const RegistryValue &value);
    static bool deleteValue(Key &key, const QString &name);

private:
    QList<Key> m_keys{Key{}}; // the hive's root key is always there
};
