#include "cli/CliContext.h"
#include "cli/CliLogin.h"
#include "cli/CliMessagePresenter.h"
#include "cli/Commands.h"

#include "core/Session.h"
#include "lines/LineCatalogue.h"
#include "lines/LineTableModel.h"

int runLinesCommand(CliContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    QString error;
    const auto options = takeLoginOptions(args, "lines", &error);
    if (!options)
        return context.fail(error);
    if (!args.isEmpty())
        return context.fail(QStringLiteral("unknown option \"%1\"").arg(args.first()));
    Session session;
    LoginOutcome outcome;
    if (const auto status = loginFromCli(context, *options, session, outcome))
        return *status;

    // The same rows the line table shows, area by area.
    LineTableModel table;
    table.setLangmode(session.langmode);
    CliMessagePresenter messages(context.err);
    LineCatalogue catalogue(context.profile, table, messages);
    catalogue.setLangmode(session.langmode);
    catalogue.setLineList(outcome.linelist);
    catalogue.loadareas(QString(), QString());
    for (int i = 0; i < catalogue.areaItems().size(); ++i) {
        catalogue.chooseArea(i);
        context.out << '[' << catalogue.areaItems().at(i) << "]\n";
        for (const LineRowPtr &row : table.rows())
            context.out << row->name << '\t' << row->onlinerate << '\t' << row->l2tpstatus << '\t' << row->marknum
                        << '\n';
    }
    context.out.flush();
    return 0;
}
