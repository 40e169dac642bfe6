#pragma once

#include "service/LoginSequence.h"

#include <QStringList>

#include <optional>

struct CliContext;
struct Session;

// The login options of the commands that log in: --user NAME, --password-stdin, --lang zh|en|tw.
struct CliLoginOptions {
    QString user;
    int langmode = 0; // 0 without --lang, else 1 zh, 2 en, 3 tw
};

// Takes the login options out of args and leaves the command's own options there. Both --user and
// --password-stdin are required; on error returns nothing with a message.
std::optional<CliLoginOptions> takeLoginOptions(QStringList &args, const char *command, QString *error);

// Logs in with the password read from the first line of standard input and prints the notices on
// stderr. Returns the exit status when the command should end (refused, forced update), or nothing
// when the session is logged in; outcome then holds the line list.
std::optional<int> loginFromCli(CliContext &context, const CliLoginOptions &options, Session &session,
                                LoginOutcome &outcome);
