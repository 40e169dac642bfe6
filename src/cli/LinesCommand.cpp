#include "cli/CliContext.h"
#include "cli/CliLogin.h"
#include "app/CommandOptions.h"
#include "cli/Commands.h"

#include "core/TerminalText.h"
#include "lines/LinePanel.h"

int runLinesCommand(CliContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    QString error;
    const auto loginOptions = takeLoginOptions(args, "lines", &error);
    if (!loginOptions)
        return context.usageError(error);
    const auto options =
        CommandOptions::parseAll(args, {}, {QStringLiteral("--area"), QStringLiteral("--search")}, &error);
    if (!options)
        return context.usageError(error);
    const std::optional<QString> area = options->optional(QStringLiteral("--area"));
    const std::optional<QString> search = options->optional(QStringLiteral("--search"));
    if (const auto status = cliLogIn(context, *loginOptions))
        return *status;
    // The same rows the line table shows, area by area.
    LinePanel &lines = context.engine().lines();
    LineCatalogue &catalogue = lines.catalogue();
    if (area && !cliAreaIndex(catalogue, *area, &error))
        return context.fail(error);
    bool found = false;
    for (int i = 0; i < catalogue.areaItems().size(); ++i) {
        if (area && catalogue.areaItems().at(i) != *area)
            continue;
        catalogue.chooseArea(i);
        // The search of the line-name box: the rows of the selected area whose name contains it;
        // an area without such a line is left out.
        if (search) {
            catalogue.setLinenametxt(*search);
            catalogue.search();
        }
        const QList<LineRowPtr> &rows = lines.table().rows();
        if (search && rows.isEmpty())
            continue;
        found = true;
        // The section line and a table of the area's rows, aligned on the terminal, printed from
        // the rows themselves a line at a time.
        context.out << '[' << printableText(catalogue.areaItems().at(i)) << "]\n";
        writeAlignedTable(
            rows.size() + 1,
            [&rows](qsizetype r, TableCells &cells) {
                if (r == 0) {
                    cells << u"Line" << u"Online rate" << u"L2TP" << u"Kind";
                    return;
                }
                const LineRow &row = *rows[r - 1];
                cells << row.name << row.onlinerate << row.l2tpstatus << row.marknum;
            },
            [&context](QStringView line) { context.out << line; });
    }
    context.out.flush();
    if (search && !found) {
        context.fail(area ? QStringLiteral("no line name of the area \"%1\" contains \"%2\"").arg(*area, *search)
                          : QStringLiteral("no line name contains \"%1\"").arg(*search));
    }
    return 0;
}
