#pragma once

#include "platform/RegistryStore.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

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
//
// Lookups go through hashes of the case-folded names, so reading or building a hive of n values
// takes time linear in n.
class HiveDocument
{
public:
    struct Key {
        QString path;
        QList<std::pair<QString, RegistryValue>> values;
        QHash<QString, qsizetype> valueIndex; // case-folded name -> position in values
    };

    // What a parse had to skip. A damaged hive still yields every line that could be read.
    struct Damage {
        int lines = 0; // lines skipped or missing (a missing end line counts as one)
        QString first; // the first problem, "line N: what"
        bool any() const { return lines > 0; }
    };

    // Every readable key and value of text. Lines that cannot be read are skipped and counted in
    // *damage: a bad value line loses that value, a bad key line the values below it, and a last
    // line without its line break (a cut-off write) is not trusted.
    static HiveDocument parse(const QByteArray &text, Damage *damage);
    // title names the hive in the heading comment.
    QByteArray serialize(const QString &title) const;

    // "\a\\b\" and "a\b" name the same key: empty components are dropped.
    static QString normalizedPath(const QString &path);

    bool hasKey(const QString &path) const;
    // Adds the key and every missing parent; returns the key (valid until the next createKey).
    Key *createKey(const QString &path);
    const Key *key(const QString &path) const;
    Key *key(const QString &path);

    static const RegistryValue *value(const Key &key, const QString &name);
    // Replaces or appends the value.
    static void setValue(Key &key, const QString &name, const RegistryValue &value);
    static bool deleteValue(Key &key, const QString &name);

private:
    static QString folded(const QString &name) { return name.toCaseFolded(); }

    QList<Key> m_keys{Key{}};                             // the hive's root key is always there
    QHash<QString, qsizetype> m_keyIndex{{QString(), 0}}; // folded normalized path -> position
};
