// `kelvo-cli lines` against the least any client must do for the same answers: one curl process
// that sends the same requests (taken from the simulator's request log of a first, unmeasured
// kelvo-cli run), each on a connection of its own ("Connection: close"), its output thrown away.
// The catalogue is the simulator's demo catalogue, so the figure is what kelvo-cli loads and sets
// up around its requests. A round is one run of each, back to back, the one to go first
// alternating; wall time from the start of the process to its end. Options: --runs N (default
// 20). Figures only, never pass/fail.

#include "BenchReport.h"
#include "SimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#ifndef KELVO_SOURCE_DIR
#error "KELVO_SOURCE_DIR names the source tree (the demo configuration of the simulator)"
#endif

namespace {

struct Program {
    QString path;
    QStringList arguments;
    QByteArray input;
};

// Wall milliseconds of one run, or -1 when it failed.
double timeRun(const Program &program)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program.path, program.arguments);
    if (!process.waitForStarted(10000))
        return -1;
    if (!program.input.isEmpty())
        process.write(program.input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

// curl's arguments for the logged requests, one after another in the one process.
QStringList curlArguments(const QByteArray &log, int port, QString *shown)
{
    QStringList arguments;
    for (const QByteArray &line : log.split('\n')) {
        const QJsonObject request = QJsonDocument::fromJson(line).object();
        if (request.isEmpty())
            continue;
        if (!arguments.isEmpty())
            arguments << QStringLiteral("--next");
        arguments << QStringLiteral("-s") << QStringLiteral("-o") << QStringLiteral("/dev/null")
                  << QStringLiteral("-H") << QStringLiteral("Connection: close");
        if (request.value(u"method"_qs).toString() == QLatin1String("POST"))
            arguments << QStringLiteral("--data-binary") << request.value(u"body"_qs).toString();
        const QString query = request.value(u"query"_qs).toString();
        const QString url = QStringLiteral("http://127.0.0.1:%1").arg(port) + request.value(u"path"_qs).toString() +
                            (query.isEmpty() ? QString() : u'?' + query);
        arguments << url;
        *shown += QStringLiteral("  %1 %2\n").arg(request.value(u"method"_qs).toString(), url);
    }
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 20;
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size())
        runs = std::max(1, args[at + 1].toInt());
    BenchReport::printCommand(argc, argv);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        std::printf("cli_curl: skipped: curl is not installed\n");
        return 0;
    }
    QTemporaryDir work;
    const QString logPath = work.filePath(QStringLiteral("requests.log"));
    SimProcess sim;
    const int port = sim.start({QStringLiteral("--config"),
                                QStringLiteral(KELVO_SOURCE_DIR "/tools/service-sim/demo.json"),
                                QStringLiteral("--log"), logPath});
    if (port == 0) {
        std::printf("cli_curl: the simulator did not start\n");
        return 1;
    }
    const QString profilePath = work.filePath(QStringLiteral("client.profile"));
    {
        QFile profile(profilePath);
        const QByteArray p = QByteArray::number(port);
        if (!profile.open(QIODevice::WriteOnly) ||
            profile.write("discovery_host = 127.0.0.1\ndiscovery_port = " + p + "\nfallback_host = 127.0.0.1:" + p +
                          "\nbanner_host = 127.0.0.1\nbanner_port = " + p + "\nshop_url = http://127.0.0.1:" + p +
                          "/product/index\nservice_url = http://127.0.0.1:" + p + "/kelvoclient/service.htm\n") < 0)
            return 1;
    }
    const Program cli{QCoreApplication::applicationDirPath() + QStringLiteral("/kelvo-cli"),
                      {QStringLiteral("--profile"), profilePath, QStringLiteral("--platform"), QStringLiteral("sim"),
                       QStringLiteral("--state-dir"), work.filePath(QStringLiteral("state")), QStringLiteral("lines"),
                       QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--password-stdin")},
                      QByteArrayLiteral("demo123\n")};
    // The first run, unmeasured, shows which requests kelvo-cli sends.
    if (timeRun(cli) < 0) {
        std::printf("cli_curl: kelvo-cli lines failed\n");
        return 1;
    }
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly)) {
        std::printf("cli_curl: no request log\n");
        return 1;
    }
    QString shown;
    const Program curlProgram{curl, curlArguments(log.readAll(), port, &shown), {}};
    std::printf("the requests of kelvo-cli lines, sent by one curl:\n%s", qPrintable(shown));
    if (timeRun(curlProgram) < 0) {
        std::printf("cli_curl: curl failed\n");
        return 1;
    }
    std::vector<double> cliMs;
    std::vector<double> curlMs;
    for (int r = 0; r < runs; ++r) {
        double a;
        double b;
        if (r % 2 == 0) {
            a = timeRun(cli);
            b = timeRun(curlProgram);
        } else {
            b = timeRun(curlProgram);
            a = timeRun(cli);
        }
        if (a < 0 || b < 0) {
            std::printf("cli_curl: round %d failed\n", r + 1);
            return 1;
        }
        cliMs.push_back(a);
        curlMs.push_back(b);
    }
    std::printf("cli_curl: %d rounds, start to end of each process\n", runs);
    BenchReport::printPairs("wall time", "kelvo-cli", cliMs, "curl", curlMs, "ms");
    BenchReport::printLoad("at the end");
    return 0;
}
