/*
 * Splits an argument list into recognised options, kept in a hash, and the rest, kept in order.
 * The strict parser runs the tolerant one on a copy of the list and rejects the first leftover.
 */
#include "app/CommandOptions.h"

std::optional<CommandOptions> CommandOptions::take(QStringList &args, const QStringList &flags, const QStringList &valued,
                                           QString *error)
{
    CommandOptions options;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (flags.contains(arg)) {
            options.m_given.insert(arg, QString());
        } else if (valued.contains(arg)) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value").arg(arg);
                return std::nullopt;
            }
            // The extra step keeps the value from being read as an argument itself. Whatever
            // follows is taken, even another option's name: "--user --force" stores "--force" for
            // "--user".
            options.m_given.insert(arg, args[++i]);
        } else {
            rest << arg;
        }
    }
    // Written back only on success; a missing value leaves the caller's list as it was.
    args = rest;
    return options;
}

std::optional<CommandOptions> CommandOptions::parseAll(const QStringList &args, const QStringList &flags,
                                               const QStringList &valued, QString *error)
{
    QStringList rest = args;
    auto options = take(rest, flags, valued, error);
    if (options && !rest.isEmpty()) {
        *error = QStringLiteral("unknown option \"%1\"").arg(rest.first());
        return std::nullopt;
    }
    return options;
}

std::optional<QString> CommandOptions::optional(const QString &name) const
{
    // Tells an option that was not given from one given with an empty value, which value() alone
    // cannot.
    return has(name) ? std::optional<QString>(value(name)) : std::nullopt;
}
