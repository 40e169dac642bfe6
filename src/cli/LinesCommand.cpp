#include "cli/CliContext.h"
#include "cli/CliLogin.h"
#include "cli/Commands.h"

#include "core/AppContext.h"
#include "lines/LineCatalogue.h"
#include "lines/LineTableModel.h"

namespace {

struct LinesOptions {
    std::optional<QString> area;   // only this area
    std::optional<QString> search; // only lines whose name contains this (case-sensitive)
};

std::optional<LinesOptions> parseOptions(const QStringList &args, QString *error)
{
    LinesOptions options;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg != QLatin1String("--area") && arg != QLatin1String("--search")) {
            *error = QStringLiteral("unknown option \"%1\"").arg(arg);
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(arg);
            return std::nullopt;
        }
        (arg == QLatin1String("--area") ? options.area : options.search) = args[++i];
    }
    return options;
}

} // namespace

int runLinesCommand(CliContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    QString error;
    const auto loginOptions = takeLoginOptions(args, "lines", &error);
    if (!loginOptions)
        return context.fail(error);
    const auto options = parseOptions(args, &error);
    if (!options)
        return context.fail(error);
    CliLogin login(context);
    if (const auto status = login.logIn(*loginOptions))
        return *status;
    const int langmode = login.app().session.langmode;

    // The same rows the line table shows, area by area.
    LineTableModel table;
    table.setLangmode(langmode);
    LineCatalogue catalogue(context.profile, table, login.messages());
    catalogue.setLangmode(langmode);
    catalogue.setLineList(login.app().linelist);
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
