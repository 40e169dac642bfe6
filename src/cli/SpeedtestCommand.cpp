#include "cli/CliContext.h"
#include "cli/CliLogin.h"
#include "app/CommandOptions.h"
#include "cli/Commands.h"

#include "core/TerminalText.h"
#include "core/Wait.h"
#include "lines/LinePanel.h"
#include "platform/Pinger.h"
#include "platform/Platform.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>

#include <unistd.h>

namespace {

struct SpeedtestOptions {
    QString area; // empty: the saved area, or the first
    int passes = 1;
};

std::optional<SpeedtestOptions> parseOptions(const QStringList &args, QString *error)
{
    const auto given = CommandOptions::parseAll(args, {}, {QStringLiteral("--area"), QStringLiteral("--passes")}, error);
    if (!given)
        return std::nullopt;
    SpeedtestOptions options;
    options.area = given->value(QStringLiteral("--area"));
    if (given->has(QStringLiteral("--passes"))) {
        const QString value = given->value(QStringLiteral("--passes"));
        bool ok = false;
        options.passes = value.toInt(&ok);
        if (!ok || options.passes < 1 || options.passes > 1000) {
            *error = QStringLiteral("--passes takes a count from 1 to 1000, not \"%1\"").arg(value);
            return std::nullopt;
        }
    }
    return options;
}

// Long enough for every pass even when each ping times out and the pool is the bottleneck:
// 40 pings of 4000 ms at once, so 100 ms per row, plus the last ping's time-out; twice that.
int deadlineMs(int passes, qsizetype rows)
{
    const qint64 pass = qint64(std::max<qsizetype>(rows, 1)) * 100 + 4000;
    return int(std::min<qint64>(qint64(passes) * pass * 2 + 10000, std::numeric_limits<int>::max()));
}

// Why no ping could be sent (the pinger tells once more), and what lets this user ping: without
// CAP_NET_RAW only the datagram ICMP socket is left, which net.ipv4.ping_group_range grants by
// group (systemd's default lets every group; a bare kernel none).
QString notPinged(Pinger &pinger, const QString &host)
{
    PingRequest request;
    request.host = host;
    request.timeoutMs = 1000;
    const PingResult probe = pinger.ping(request);
    const QString why = probe.status == PingResult::Status::Error && !probe.error.isEmpty()
                            ? QStringLiteral(" (%1)").arg(probe.error)
                            : QString();
    return QStringLiteral("no line could be pinged: this user may not send ICMP echo requests%1. The setting "
                          "net.ipv4.ping_group_range names the groups that may; to let every user ping: sudo sysctl "
                          "-w net.ipv4.ping_group_range=\"0 2147483647\" (a file in /etc/sysctl.d/ keeps it)")
        .arg(why);
}

} // namespace

int runSpeedtestCommand(CliContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    QString error;
    const auto loginOptions = takeLoginOptions(args, "speedtest", &error);
    if (!loginOptions)
        return context.usageError(error);
    const auto options = parseOptions(args, &error);
    if (!options)
        return context.usageError(error);
    if (const auto status = cliLogIn(context, *loginOptions))
        return *status;

    // The table the window would show: the restored area, or the one asked for.
    EngineAssembly &engine = context.engine();
    LinePanel &lines = engine.lines();
    const Settings::LineChoice saved = engine.settings().loadLineChoice();
    lines.load(lines.catalogue().lineList(), saved.area, saved.line);
    LineTableModel &table = lines.table();
    LineCatalogue &catalogue = lines.catalogue();
    int area = catalogue.areaIndex();
    if (!options->area.isEmpty()) {
        const auto asked = cliAreaIndex(catalogue, options->area, &error);
        if (!asked)
            return context.fail(error);
        area = *asked;
    }
    catalogue.chooseArea(area);
    const QString areaName = catalogue.currentArea();

    BatchSpeedTest &test = lines.batchTest();
    int measured = 0;
    QObject::connect(&test, &BatchSpeedTest::passMeasured, &test, [&measured](int pass) { measured = pass; });
    test.startOrPause(catalogue.currentLine());
    if (!test.speedtesting())
        return context.fail(QStringLiteral("the area \"%1\" has no lines").arg(areaName));
    // On a terminal the wait shows how far the test is, on one line of stderr that is cleared at
    // the end; piped or redirected, stderr gets only the messages.
    QTimer progress;
    const bool showProgress = ::isatty(STDERR_FILENO);
    const auto clearProgress = [&] {
        if (showProgress) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
    };
    if (showProgress) {
        const QByteArray areaText = printableText(areaName).toLocal8Bit();
        const auto report = [&, areaText] {
            const QList<LineRowPtr> &rows = table.rows();
            const auto answered = std::count_if(
                rows.begin(), rows.end(), [](const LineRowPtr &r) { return LineTableModel::answered(r->delay()); });
            std::fprintf(stderr, "\rkelvo-cli: speed test of %s: pass %d of %d, %d of %d lines answered\033[K",
                         areaText.constData(), std::min(measured + 1, options->passes), options->passes, int(answered),
                         int(rows.size()));
            std::fflush(stderr);
        };
        report();
        QObject::connect(&progress, &QTimer::timeout, &progress, report);
        progress.start(250);
    }
    const bool done =
        Wait::until([&] { return measured >= options->passes; }, deadlineMs(options->passes, table.rowCount()));
    progress.stop();
    clearProgress();
    test.startOrPause(catalogue.currentLine()); // pause: the table sorts by delay once more
    if (!done)
        return context.fail(QStringLiteral("the speed test did not finish in time"));

    // Rows a ping could not even be sent for keep "NA"; when none got a result, nothing was
    // measured: as far as this user can tell, no line answered.
    const QList<LineRowPtr> &rows = table.rows();
    if (std::all_of(rows.begin(), rows.end(), [](const LineRowPtr &r) { return r->delay() == QLatin1String("NA"); }))
        return context.fail(notPinged(*engine.platform().pinger, rows.first()->ip), CliExit::networkFailure);
    // Every ping failed (time-outs, unreachable): no line of the area answered.
    if (std::none_of(rows.begin(), rows.end(),
                     [](const LineRowPtr &r) { return LineTableModel::answered(r->delay()); }))
        return context.fail(QStringLiteral("no line of the area \"%1\" answered the ping").arg(areaName),
                            CliExit::networkFailure);
    context.out << '[' << printableText(areaName) << "]\n";
    QList<QStringList> printed = {{u"Line"_qs, u"Delay(ms)"_qs, u"Online rate"_qs, u"L2TP"_qs}};
    for (const LineRowPtr &row : rows)
        printed.append({row->name, row->delay(), row->onlinerate, row->l2tpstatus});
    context.out << alignedTable(printed);
    context.out.flush();
    return 0;
}
