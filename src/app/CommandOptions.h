#pragma once

#include <QHash>
#include <QStringList>

#include <optional>

// The options of a command line: flags ("--force") and options with a value ("--user NAME"), in
// any order; a repeated option keeps its last value.
class CommandOptions
{
public:
    // Takes the named flags and options out of args and leaves everything else there. Fails with
    // a message when an option has no value.
    static std::optional<CommandOptions> take(QStringList &args, const QStringList &flags, const QStringList &valued,
                                          QString *error);
    // The same, and anything left in args is an unknown option.
    static std::optional<CommandOptions> parseAll(const QStringList &args, const QStringList &flags,
                                              const QStringList &valued, QString *error);

    bool has(const QString &name) const { return m_given.contains(name); }
    QString value(const QString &name) const { return m_given.value(name); }
    std::optional<QString> optional(const QString &name) const;

private:
    QHash<QString, QString> m_given;
};
