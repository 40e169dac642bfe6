/*
 * Holds the table of kelvo-cli's subcommands, tying each name to its help text and to the function
 * that runs it. The rows carry text and function pointers only; the work is done in the run
 * functions. Options that belong to the whole program, such as --profile, do not appear in the
 * rows.
 */
#include "cli/CliContext.h"
#include "cli/Commands.h"

// A row gives the name, a help sentence, the argument summary and the handler, in that order. The
// summary is empty for a command that lists no arguments, as with "routes". Neighbouring string
// literals join into one text, so a comma put between two pieces would shift the fields after it.
// The exit codes and the 600 s default in the change-ip text are plain words, to be kept in step
// with its handler by hand.
const QList<CliCommand> &cliCommands()
{
    // Built on the first call and shared by later ones.
    static const QList<CliCommand> commands = {
        {"profile", "Print the effective service profile in the profile file format.", "", &runProfileCommand},
        {"lines", "Log in and list the areas and lines of the account (name, online rate, L2TP, kind).",
         "--user NAME [--password-stdin] [--lang zh|en|tw] [--area NAME] [--search TEXT]", &runLinesCommand},
        {"speedtest", "Log in, ping the lines of an area N times and print them ranked by delay.",
         "--user NAME [--password-stdin] [--lang zh|en|tw] [--area NAME] [--passes N]", &runSpeedtestCommand},
        {"password-change", "Change an account's password (reads the old, the new and the repeated new password "
                            "from three lines of standard input).",
         "--user NAME --passwords-stdin [--lang zh|en|tw]", &runPasswordChangeCommand},
        {"routes", "Print the route table, neighbours and adapters as the program sees them.", "", &runRoutesCommand},
        {"restore-network", "Undo the network changes a crashed run left behind.", "[--force]",
         &runRestoreNetworkCommand},
        {"connect", "Log in, connect to a line and stay connected (printing its state and traffic) until Ctrl-C, "
                    "SIGTERM, SIGHUP or kelvo-cli disconnect; then routes and DNS are put back.",
         "--user NAME [--password-stdin] [--lang zh|en|tw] --area NAME --line NAME [--protocol pptp|l2tp] "
         "[--encrypt128]",
         &runConnectCommand},
        {"status", "Print the running client's state, line, current IP, traffic and online time.", "",
         &runStatusCommand},
        {"change-ip",
         "Make the running client change to the next line (the one-key IP change), stepping past lines that fail "
         "or keep the address, and wait for the outcome: exit 0 for a verified new address; 1 refused, 6 every "
         "line tried, 7 not verified, 8 stopped, 9 no outcome before the time-out (default 600 s).",
         "[--no-wait] [--timeout SECONDS]", &runChangeIpCommand},
        {"disconnect", "Make the running client disconnect.", "", &runDisconnectCommand},
        {"settings", "Show the advanced settings, or change them with the settings window's checks and messages.",
         "[set NAME VALUE...] [--lang zh|en|tw]  (NAME as printed; dns: keep, restore, dnspod, ali, opendns, "
         "security or custom; dnsiptxt: the custom IPv4 list)",
         &runSettingsCommand},
    };
    // The list lives until the program ends, so callers may keep the reference or pointers to its
    // rows.
    return commands;
}
