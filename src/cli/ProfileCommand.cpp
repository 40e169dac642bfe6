/*
 * Prints the profile held in the context's options as text and accepts no arguments.
 */
#include "cli/CliContext.h"
#include "cli/Commands.h"

int runProfileCommand(CliContext &context, const QStringList &args)
{
    if (!args.isEmpty())
        return context.usageError(QStringLiteral("profile takes no options"));
    context.out << context.options.profile.toText();
    return 0;
}
