#include "cli/CliContext.h"
#include "cli/CliMessagePresenter.h"
#include "cli/Commands.h"
#include "cli/StdinLines.h"

#include "core/Session.h"
#include "lines/LineCatalogue.h"
#include "lines/LineTableModel.h"
#include "service/HttpTransport.h"
#include "service/LoginSequence.h"

#include <QFile>

#include <cstdio>

namespace {

struct LoginOptions {
    QString user;
    bool userGiven = false;
    bool passwordStdin = false;
    int langmode = 0;
    std::optional<QString> area;   // only this area
    std::optional<QString> search; // only lines whose name contains this (case-sensitive)
};

std::optional<LoginOptions> parseOptions(const QStringList &args, QString *error)
{
    LoginOptions options;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--password-stdin")) {
            options.passwordStdin = true;
            continue;
        }
        const bool takesValue = arg == QLatin1String("--user") || arg == QLatin1String("--lang") ||
                                arg == QLatin1String("--area") || arg == QLatin1String("--search");
        if (takesValue && i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(arg);
            return std::nullopt;
        }
        if (arg == QLatin1String("--user")) {
            options.user = args[++i];
            options.userGiven = true;
        } else if (arg == QLatin1String("--area")) {
            options.area = args[++i];
        } else if (arg == QLatin1String("--search")) {
            options.search = args[++i];
        } else if (arg == QLatin1String("--lang")) {
            const QString lang = args[++i];
            const QStringList names = {QStringLiteral("zh"), QStringLiteral("en"), QStringLiteral("tw")};
            if (!names.contains(lang)) {
                *error = QStringLiteral("unknown language \"%1\" (zh, en or tw)").arg(lang);
                return std::nullopt;
            }
            options.langmode = names.indexOf(lang) + 1;
        } else {
            *error = QStringLiteral("unknown option \"%1\"").arg(arg);
            return std::nullopt;
        }
    }
    if (!options.userGiven || !options.passwordStdin) {
        *error = QStringLiteral("lines needs --user NAME and --password-stdin");
        return std::nullopt;
    }
    return options;
}

} // namespace

int runLinesCommand(CliContext &context, const QStringList &args)
{
    QString error;
    const auto options = parseOptions(args, &error);
    if (!options)
        return context.fail(error);
    Session session;
    session.langmode = options->langmode;
    const HttpTransport transport(context.profile.codePage);
    const LoginOutcome outcome =
        runLoginSequence(session, context.profile, transport, options->user, readStdinLines(1).value(0));
    if (!outcome.updateNotice.isEmpty())
        context.err << outcome.updateNotice << Qt::endl;
    if (outcome.kind == LoginOutcome::Kind::ForcedUpdate) {
        context.err << session.downloadurl << Qt::endl;
        return 3;
    }
    if (outcome.kind == LoginOutcome::Kind::Refused)
        return context.fail(outcome.message);
    if (!outcome.message.isEmpty())
        context.err << outcome.message << Qt::endl;

    // The same rows the line table shows, area by area.
    LineTableModel table;
    table.setLangmode(session.langmode);
    CliMessagePresenter messages(context.err);
    LineCatalogue catalogue(context.profile, table, messages);
    catalogue.setLangmode(session.langmode);
    catalogue.setLineList(outcome.linelist);
    catalogue.loadareas(QString(), QString());
    if (options->area && !catalogue.areaItems().contains(*options->area))
        return context.fail(QStringLiteral("no area \"%1\"; the areas are: %2")
                                .arg(*options->area, catalogue.areaItems().join(QStringLiteral(", "))));
    for (int i = 0; i < catalogue.areaItems().size(); ++i) {
        if (options->area && catalogue.areaItems().at(i) != *options->area)
            continue;
        catalogue.chooseArea(i);
        // The search of the line-name box: the rows of the selected area whose name contains it.
        if (options->search) {
            catalogue.setLinenametxt(*options->search);
            catalogue.linenamesearchClick();
        }
        context.out << '[' << catalogue.areaItems().at(i) << "]\n";
        for (const LineRowPtr &row : table.rows())
            context.out << row->name << '\t' << row->onlinerate << '\t' << row->l2tpstatus << '\t' << row->marknum
                        << '\n';
    }
    context.out.flush();
    return 0;
}
