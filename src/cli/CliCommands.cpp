#include "cli/CliContext.h"
#include "cli/Commands.h"

const QList<CliCommand> &cliCommands()
{
    static const QList<CliCommand> commands = {
        {"profile", "Print the effective service profile in the profile file format.", "", &runProfileCommand},
    };
    return commands;
}
