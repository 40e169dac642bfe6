#pragma once

#include <QStringList>

#include <optional>

struct CliContext;
class LineCatalogue;

// The login options of the commands that log in: --user NAME, --password-stdin, --lang zh|en|tw.
struct CliLoginOptions {
    QString user;
    bool passwordStdin = false; // without it the remembered password is used
    int langItem = -1;          // the login window's language item of --lang; -1 keeps the remembered one
};

// The language item of a --lang value (zh 0, en 1, tw 2); on an unknown value nothing, with a message.
std::optional<int> cliLanguageItem(const QString &name, QString *error);

// Takes the login options out of args and leaves the command's own options there. --user is
// required; on error returns nothing with a message.
std::optional<CliLoginOptions> takeLoginOptions(QStringList &args, const char *command, QString *error);

// The login window's login, run from the command line on the context's engine: the remembered
// choices are loaded, the options fill the fields, and the window's message boxes are printed on
// stderr. Nothing the window remembers is changed. Returns the exit status when the command
// should end (no password, refused, forced update), or nothing when the session is logged in;
// the engine's line panel then holds the account's lines in the session's language, first area
// selected.
std::optional<int> cliLogIn(CliContext &context, const CliLoginOptions &options);

// The index of the area of that name, or a message naming the areas there are.
std::optional<int> cliAreaIndex(const LineCatalogue &catalogue, const QString &name, QString *error);
