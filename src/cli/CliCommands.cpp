#include "cli/CliContext.h"
#include "cli/Commands.h"

const QList<CliCommand> &cliCommands()
{
    static const QList<CliCommand> commands = {
        {"profile", "Print the effective service profile in the profile file format.", "", &runProfileCommand},
        {"routes", "Print the route table, neighbours and adapters as the program sees them.", "", &runRoutesCommand},
        {"restore-network", "Undo the network changes a crashed run left behind.", "[--force]",
         &runRestoreNetworkCommand},
    };
    return commands;
}
