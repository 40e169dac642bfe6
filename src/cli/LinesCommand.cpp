#include "cli/CliContext.h"
#include "cli/CliMessagePresenter.h"
#include "cli/Commands.h"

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
        if ((arg == QLatin1String("--user") || arg == QLatin1String("--lang")) && i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(arg);
            return std::nullopt;
        }
        if (arg == QLatin1String("--user")) {
            options.user = args[++i];
            options.userGiven = true;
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

// The first line of standard input, without its line break.
QString readPassword()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    QByteArray line = in.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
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
    const LoginOutcome outcome = runLoginSequence(session, context.profile, transport, options->user, readPassword());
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
