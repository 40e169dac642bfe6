/*
 * Declares the functions behind the subcommands. They share the signature of CliCommand::run, so
 * runCli can call whichever one the command line names; args starts after the command name, and
 * the returned status becomes the result of runCli.
 */
#pragma once

#include <QStringList>

struct CliContext;

// One function per subcommand; each lives in its own file.
int runProfileCommand(CliContext &context, const QStringList &args);
int runLinesCommand(CliContext &context, const QStringList &args);
int runSpeedtestCommand(CliContext &context, const QStringList &args);
int runPasswordChangeCommand(CliContext &context, const QStringList &args);
int runRoutesCommand(CliContext &context, const QStringList &args);
int runRestoreNetworkCommand(CliContext &context, const QStringList &args);
int runConnectCommand(CliContext &context, const QStringList &args);
int runStatusCommand(CliContext &context, const QStringList &args);
int runChangeIpCommand(CliContext &context, const QStringList &args);
int runDisconnectCommand(CliContext &context, const QStringList &args);
int runSettingsCommand(CliContext &context, const QStringList &args);
