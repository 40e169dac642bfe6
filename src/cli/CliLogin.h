#pragma once

#include "cli/CliMessagePresenter.h"
#include "core/AppContext.h"
#include "lines/LineCatalogue.h"
#include "lines/LineTableModel.h"

#include <QStringList>

#include <optional>

struct CliContext;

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

// The login window's login, run from the command line: the remembered choices are loaded, the
// options fill the fields, and the window's message boxes are printed on stderr. Nothing the
// window remembers is changed.
class CliLogin
{
public:
    explicit CliLogin(CliContext &context);

    // Returns the exit status when the command should end (no password, refused, forced update),
    // or nothing when the session is logged in; app().linelist then holds the line list.
    std::optional<int> logIn(const CliLoginOptions &options);

    AppContext &app() { return m_app; }
    MessagePresenter &messages() { return m_messages; }

private:
    CliContext &m_context;
    CliMessagePresenter m_messages;
    AppContext m_app;
};

// The main window's catalogue and line table for a logged-in command, in the session's language,
// filled with the line list of the login and restored to the saved area and line indexes given.
struct CliCatalogue {
    CliCatalogue(CliLogin &login, const QString &savedArea = {}, const QString &savedLine = {});

    LineTableModel table;
    LineCatalogue catalogue;

    // The area's index, or a message naming the areas there are.
    std::optional<int> areaIndex(const QString &name, QString *error) const;
};
