#include "cli/CliContext.h"
#include "cli/CliLogin.h"
#include "cli/CliOptions.h"
#include "cli/Commands.h"

#include "core/AppContext.h"
#include "lines/LineCatalogue.h"
#include "lines/LineTableModel.h"

int runLinesCommand(CliContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    QString error;
    const auto loginOptions = takeLoginOptions(args, "lines", &error);
    if (!loginOptions)
        return context.fail(error);
    const auto options =
        CliOptions::parseAll(args, {}, {QStringLiteral("--area"), QStringLiteral("--search")}, &error);
    if (!options)
        return context.fail(error);
    const std::optional<QString> area = options->optional(QStringLiteral("--area"));
    const std::optional<QString> search = options->optional(QStringLiteral("--search"));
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
    if (area && !catalogue.areaItems().contains(*area))
        return context.fail(QStringLiteral("no area \"%1\"; the areas are: %2")
                                .arg(*area, catalogue.areaItems().join(QStringLiteral(", "))));
    for (int i = 0; i < catalogue.areaItems().size(); ++i) {
        if (area && catalogue.areaItems().at(i) != *area)
            continue;
        catalogue.chooseArea(i);
        // The search of the line-name box: the rows of the selected area whose name contains it.
        if (search) {
            catalogue.setLinenametxt(*search);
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
