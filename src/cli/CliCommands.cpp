#include "cli/CliContext.h"
#include "cli/Commands.h"

const QList<CliCommand> &cliCommands()
{
    static const QList<CliCommand> commands = {
        {"profile", "Print the effective service profile in the profile file format.", "", &runProfileCommand},
        {"lines", "Log in and list the areas and lines of the account (name, online rate, L2TP, kind).",
         "--user NAME --password-stdin [--lang zh|en|tw]", &runLinesCommand},
    };
    return commands;
}
