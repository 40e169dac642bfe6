// Large line catalogues: 1,000, 10,000 and 100,000 lines in 50 areas, served by the service
// simulator. For each size, in paired runs:
// - `kelvo-cli lines` (log in, fetch the line list, print every area's table) against
//   catalogue-baseline, a plain C++ program that decodes the same GBK answer with iconv and splits
//   it into lines and fields: wall time and peak memory (the child's maximum resident set);
// - the desktop program's longest main-loop stall between the login click and the filled line
//   table (a 2 ms timer on the main thread; offscreen unless DISPLAY is set), and how often the
//   main window painted meanwhile.
// Options: --runs N (default 10), --sizes 1000,10000,100000, --areas N (default 50),
// --no-desktop; --serve N starts the simulator with N lines, prints the client profile's path and
// serves until its input closes (for a profiler). Figures only, never pass/fail.

#include "BenchReport.h"
#include "Scrambler.h"

#include "account/LoginFlow.h"
#include "account/ui/LoginWindow.h"
#include "account/ui/ServicePages.h"
#include "app/EngineAssembly.h"
#include "core/Wait.h"
#include "lines/LineTableModel.h"
#include "mainwindow/MainController.h"
#include "mainwindow/ui/MainWindow.h"
#include "service/ServiceProfile.h"
#include "views/MessageBoxPresenter.h"
#include "views/Theme.h"
#include "views/WebPane.h"
#include "views/WindowLook.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The simulator's account entry, kelvo-cli's arguments and the desktop login share these two
// values, so a change here reaches both sides of the login.
const QString user = QStringLiteral("bench");
const QString password = QStringLiteral("bench123");

// The line list answer: `areas` areas of equal size, each line on its own loopback server.
QString lineListAnswer(int lines, int areas, const ServiceProfile &profile)
{
    QString text = QStringLiteral("; lines of %1\r\n").arg(user);
    // Reserves 64 UTF-16 units per line up front, so that building a catalogue of 100,000 lines
    // does not keep regrowing the string.
    text.reserve(qsizetype(lines) * 64);
    for (int a = 0; a < areas; ++a) {
        text += QStringLiteral("[区域%1]\r\n").arg(a + 1, 2, 10, QLatin1Char('0'));
        // Area a takes the lines from lines*a/areas up to, but not including, lines*(a+1)/areas,
        // so no line is lost or repeated when the division leaves a rest: 10 lines in 3 areas give
        // 0-2, 3-5 and 6-9. The product is taken in 64 bits because it could overflow an int for
        // large counts.
        const int from = int(qint64(lines) * a / areas);
        const int to = int(qint64(lines) * (a + 1) / areas);
        for (int i = from; i < to; ++i) {
            // The index is spread over the last three octets, and setting the lowest bit keeps the
            // final octet from being 0. For i = 70000 the octets are 1, 17 and 112 | 1, which
            // gives 127.1.17.113.
            const QString server =
                QStringLiteral("127.%1.%2.%3").arg((i >> 16) & 255).arg((i >> 8) & 255).arg((i & 255) | 1);
            // The numeric fields vary with i, so that the rows differ but are the same on every
            // run. Line i = 5 is named 线路000006 and ends in ",65%,1,2,0".
            text += QStringLiteral("线路%1=").arg(i + 1, 6, 10, QLatin1Char('0')) +
                    Scrambler::address(server, profile) + QStringLiteral(",%1%,%2,%3,0\r\n")
                                                              .arg(60 + i % 40)
                                                              .arg(i % 3 == 0 ? 0 : 1)
                                                              .arg(1 + i % 4);
        }
    }
    return text;
}

// One simulator process together with the temporary files it and its clients read. The two paths
// point into dir, so they are valid only while this object lives.
struct World {
    QTemporaryDir dir;
    QProcess sim;
    QString profilePath;
    QString answerPath;

    // Writes the answer file and the simulator's configuration, starts the simulator, waits for
    // its port and only then writes the client profile, which needs that port. False means that
    // some step failed; the destructor still cleans up what had been started.
    bool start(const QString &bin, int lines, int areas)
    {
        const ServiceProfile profile = ServiceProfile::builtIn();
        const QString answer = lineListAnswer(lines, areas, profile);
        QFile gbk(dir.filePath(QStringLiteral("answer.txt")));
        // The baseline reads the catalogue from this file in the profile's code page, while the
        // simulator gets the same text as a JSON string below. Both clients therefore work on the
        // same lines.
        QStringEncoder encoder(profile.codePage.toLatin1().constData());
        if (!gbk.open(QIODevice::WriteOnly) || gbk.write(encoder.encode(answer)) < 0)
            return false;
        answerPath = gbk.fileName();
        gbk.close();
        // The port is not known yet when this is written, so the addresses carry {port} as literal
        // text.
        const QJsonObject discovery{{u"userpeerip"_qs, u"127.0.0.1"_qs},
                                    {u"directip"_qs, u"127.0.0.9"_qs},
                                    {u"version"_qs, u"2020.4"_qs},
                                    {u"updatemode"_qs, u"1"_qs},
                                    {u"ipshowhost"_qs, u"127.0.0.1:{port}"_qs},
                                    {u"accounthost"_qs, u"127.0.0.1:{port}"_qs},
                                    {u"downloadpage"_qs, u"http://127.0.0.1:{port}/kelvoclient/download.htm(download)"_qs},
                                    {u"ipchangeflag"_qs, u"2"_qs}};
        const QJsonObject account{{u"user"_qs, user},
                                  {u"password"_qs, password},
                                  {u"answer"_qs, u"剩余时间：30天"_qs},
                                  {u"currentip"_qs, u"198.51.100.23"_qs},
                                  {u"linelist"_qs, answer}};
        QFile config(dir.filePath(QStringLiteral("sim.json")));
        if (!config.open(QIODevice::WriteOnly) ||
            config.write(QJsonDocument(QJsonObject{{u"discovery"_qs, discovery}, {u"accounts"_qs, QJsonArray{account}}})
                             .toJson()) < 0)
            return false;
        config.close();
        const QString portFile = dir.filePath(QStringLiteral("port"));
        // Lets the simulator's error messages through to the benchmark's own standard error.
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The simulator ends with the benchmark, also when the benchmark is killed.
        sim.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        sim.start(bin + QStringLiteral("/kelvo-service-sim"),
                  {QStringLiteral("--config"), config.fileName(), QStringLiteral("--port-file"), portFile});
        QElapsedTimer waited;
        waited.start();
        QFile port(portFile);
        // A port file that exists but is still empty does not count as ready. The wait looks every
        // 20 ms and gives up after 20 seconds.
        while (!(port.exists() && port.size() > 0)) {
            if (waited.elapsed() > 20000 || sim.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        if (!port.open(QIODevice::ReadOnly))
            return false;
        // Trimmed because the number is pasted into the middle of profile lines and URLs, where a
        // trailing newline would break the entry.
        const QByteArray p = port.readAll().trimmed();
        profilePath = dir.filePath(QStringLiteral("client.profile"));
        QFile client(profilePath);
        if (!client.open(QIODevice::WriteOnly))
            return false;
        // Every host in the profile is the loopback simulator. The file is flushed when client
        // goes out of scope on return, so it is complete before a caller starts a program with it.
        client.write("discovery_host = 127.0.0.1\ndiscovery_port = " + p + "\nfallback_host = 127.0.0.1:" + p +
                     "\nbanner_host = 127.0.0.1\nbanner_port = " + p + "\nshop_url = http://127.0.0.1:" + p +
                     "/product/index\nservice_url = http://127.0.0.1:" + p + "/kelvoclient/service.htm\n");
        return true;
    }

    ~World()
    {
        // The process is killed and reaped here, before the members are destroyed, so the
        // simulator is gone by the time dir removes its files.
        sim.kill();
        sim.waitForFinished(5000);
    }
};

// The result of one child run. ok stays false unless the child exited normally with status 0, and
// the figures mean something only when it is true.
struct Measured {
    bool ok = false;
    double ms = 0;
    long peakKb = 0;
    QByteArray out; // what the child printed, when asked to keep it
};

// Runs a child with `input` on its standard input and its output to /dev/null (or kept), and
// measures its wall time and maximum resident set.
Measured runChild(const QStringList &argv, const QByteArray &input, bool keepOutput = false,
                  const QList<QByteArray> &extraEnv = {})
{
    Measured m;
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return m;
    // args owns the bytes that cargs points into, so it has to stay alive and unchanged until the
    // exec. Both are built before the fork, which leaves the child only redirections and the exec.
    std::vector<QByteArray> args;
    for (const QString &a : argv)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> cargs;
    for (QByteArray &a : args)
        cargs.push_back(a.data());
    // execv finds the end of the argument list by this null pointer.
    cargs.push_back(nullptr);
    // Started before the fork, so the time includes creating the process and loading the program.
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        if (keepOutput) {
            // The desktop child: its figures on standard output, Qt's notes about the session
            // (no runtime directory, offscreen) dropped.
            dup2(out[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
        } else {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
        }
        // The child must drop its copy of the write end of its own input. Otherwise it would hold
        // that pipe open itself and never see the end of its input.
        close(in[1]);
        close(out[0]);
        // putenv keeps the pointer instead of copying the string. That is enough here, as extraEnv
        // lives until the exec replaces the process.
        for (const QByteArray &e : extraEnv)
            putenv(const_cast<char *>(e.constData()));
        execv(cargs[0], cargs.data());
        // Reached only when the exec failed. _exit leaves without running exit handlers or
        // flushing the stdio buffers copied from the parent, and the status 127 makes the parent
        // report ok as false.
        _exit(127);
    }
    // The parent gives up the child's ends. While it held out[1] open, the read loop below would
    // never reach the end of the output.
    close(in[0]);
    close(out[1]);
    // The whole input is written before any output is read. The inputs used here are empty or one
    // password line, which fits in the pipe's buffer, so this does not wait for the child.
    if (write(in[1], input.constData(), size_t(input.size())) < 0)
        std::fprintf(stderr, "could not write the child's input\n");
    // Closing the write end is what tells the child that its input is complete.
    close(in[1]);
    char buffer[4096];
    // Reads until every write end is closed. A child whose output is not kept writes nothing here
    // but still holds the inherited end, so for it the loop simply lasts until it exits.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        m.out.append(buffer, n);
    close(out[0]);
    int status = 0;
    rusage usage{};
    // wait4 returns the resource usage of this one child. getrusage for all children would give
    // the largest peak of any child so far and mix the two programs' figures.
    if (wait4(pid, &status, 0, &usage) != pid)
        return m;
    m.ms = clock.nsecsElapsed() / 1e6;
    // Linux reports ru_maxrss in KiB.
    m.peakKb = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

// Takes a copy because it sorts. An even count averages the two middle values, so {1, 2, 4, 10}
// gives 3, and an empty list gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The desktop side, in a child process: the login window, a click on its login button, and the
// main window's first show that fills the line table. Prints "stall MS paints N".
int desktopChild(int argc, char *argv[], const QString &profilePath, const QString &stateDir)
{
    QApplication qapp(argc, argv);
    applyTheme(qapp);
    QApplication::setFont(WindowLook::baseFont());
    QString error;
    const auto profile = ServiceProfile::fromFile(profilePath, &error);
    if (!profile) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    MessageBoxPresenter::scriptAnswers();
    MessageBoxPresenter messages;
    ProgramOptions options;
    options.profile = *profile;
    options.platform = {PlatformKind::Sim, stateDir};
    EngineAssembly engine({options, &messages, nullptr, nullptr});
    AccountService &service = engine.service();
    const WebPane::Fetch fetch = servicePages(service);
    MainController controller(engine.app(), service, engine.settings(), engine.lines(), engine.connection(),
                              engine.network());
    // Constructed before the probe is armed, so the cost of building the hidden main window is not
    // part of the stall.
    MainWindow main(controller, service, fetch);

    // The probe: how late a 2 ms timer comes, while it is armed.
    QElapsedTimer clock;
    // -1 means that no tick has come yet; the first tick only sets the starting point.
    qint64 last = -1;
    qint64 longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(2);
    // Timer events are delivered by the main loop, so anything that blocks the loop shows up as a
    // longer gap between two ticks. Ticks at 10 ms and 57 ms record a gap of 47 ms.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            longest = std::max(longest, now - last);
        last = now;
    });
    int paints = 0;
    // Counts the paint events sent to the windows it is installed on; those of their child widgets
    // do not pass through it. Returning false lets every event go on to its window, so watching
    // changes nothing.
    struct PaintCounter : QObject {
        int *count;
        explicit PaintCounter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);

    controller.createWithLogin([&](LoginFlow &flow) {
        LoginWindow login(flow, fetch);
        // The credentials are put straight into the flow instead of being typed, and changed() is
        // emitted by hand to announce them.
        flow.setUser(user);
        flow.setPassword(password);
        Q_EMIT flow.changed();
        login.show();
        // Gives the login window time for its first layout and paint, so that this work falls
        // outside the measurement.
        Wait::responsive(200);
        login.installEventFilter(&counter);
        // The clock has to run before the probe is armed, because each tick reads it.
        clock.start();
        probe.start();
        if (auto *button = login.findChild<QPushButton *>(QStringLiteral("btn_login")))
            button->click();
    });
    if (!engine.session().loggedin) {
        std::fprintf(stderr, "the login failed\n");
        return 1;
    }
    // The same counter now watches the main window too and is not reset, so the printed number
    // also includes the login window's paints after the filter was installed.
    main.installEventFilter(&counter);
    main.show();
    // Both conditions are needed: the first show must be finished and the table must hold rows.
    // The wait ends after 60 seconds at the latest.
    const bool filled =
        Wait::until([&] { return controller.firstShowDone() && controller.table().rowCount() > 0; }, 60000);
    // Keeps the loop running a little longer so that the probe can still tick. Without this, a
    // block that ended just as the condition came true would go unrecorded.
    Wait::responsive(20);
    probe.stop();
    if (!filled) {
        std::fprintf(stderr, "the table was not filled\n");
        return 1;
    }
    // The timer's own 2 ms are taken off, so a longest gap of 47 ms prints as 45.0. The parent
    // parses this exact wording with sscanf, so the two formats must change together.
    std::printf("stall %.1f paints %d\n", (longest - 2'000'000) / 1e6, paints);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Checked before any application object exists, because desktopChild creates its own
    // QApplication and a process may have only one. The loop bound guarantees that both values
    // after the option are present.
    for (int i = 1; i + 2 < argc; ++i)
        if (qstrcmp(argv[i], "--desktop-child") == 0)
            return desktopChild(argc, argv, QString::fromLocal8Bit(argv[i + 1]), QString::fromLocal8Bit(argv[i + 2]));

    QCoreApplication app(argc, argv);
    int runs = 10;
    int areas = 50;
    QList<int> sizes = {1000, 10000, 100000};
    bool desktop = true;
    const QStringList args = app.arguments();
    // Options that take a value consume it through ++i. One that stands last without its value is
    // ignored and the default stays.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--areas") && i + 1 < args.size())
            areas = args[++i].toInt();
        else if (args[i] == QLatin1String("--no-desktop"))
            desktop = false;
        else if (args[i] == QLatin1String("--sizes") && i + 1 < args.size()) {
            sizes.clear();
            for (const QString &s : args[++i].split(QLatin1Char(',')))
                sizes << s.toInt();
        }
    }
    const QString bin = QCoreApplication::applicationDirPath();
    // Handled after the option loop, so --areas takes effect here wherever it stands on the
    // command line.
    if (const qsizetype serve = args.indexOf(QStringLiteral("--serve")); serve >= 0 && serve + 1 < args.size()) {
        World world;
        if (!world.start(bin, args[serve + 1].toInt(), areas))
            return 1;
        std::printf("%s\n", qPrintable(world.profilePath));
        // Standard output is buffered when it goes to a pipe, so without the flush a caller would
        // wait for the path while this process waits for its input to close.
        std::fflush(stdout);
        // Whatever arrives is discarded; only the end of the input matters. Returning then
        // destroys world, which stops the simulator.
        while (std::getchar() != EOF) {
        }
        return 0;
    }
    BenchReport::printCommand(argc, argv);
    std::printf("catalogue_scale: %d paired runs per size (kelvo-cli and the baseline back to back, the one to go\n"
                "first alternating), %d areas; medians\n", runs, areas);
    std::printf("%8s | %9s %9s %6s | %9s %9s %6s | %10s %6s\n", "lines", "cli ms", "base ms", "ratio", "cli MB",
                "base MB", "ratio", "stall ms", "paints");
    // Each size gets a simulator of its own, stopped at the end of the iteration, so two
    // catalogues are never served at once. A size that fails is reported and the next one still
    // runs.
    for (const int lines : sizes) {
        World world;
        if (!world.start(bin, lines, areas)) {
            std::printf("%8d | the simulator did not start\n", lines);
            continue;
        }
        // Shared by all kelvo-cli runs of one size: the first starts with an empty directory, the
        // later ones with whatever the earlier ones left there.
        QTemporaryDir state;
        const QStringList cli = {bin + QStringLiteral("/kelvo-cli"),
                                 QStringLiteral("--profile"),
                                 world.profilePath,
                                 QStringLiteral("--platform"),
                                 QStringLiteral("sim"),
                                 QStringLiteral("--state-dir"),
                                 state.path(),
                                 QStringLiteral("lines"),
                                 QStringLiteral("--user"),
                                 user,
                                 QStringLiteral("--password-stdin")};
        // The baseline gets the answer from the file, so its time contains no login and no
        // request.
        const QStringList base = {bin + QStringLiteral("/catalogue-baseline"), world.answerPath};
        // The first six lists grow together, one entry per pair. stall and paints can be shorter,
        // because a failed desktop run adds nothing to them.
        std::vector<double> cliMs, baseMs, timeRatio, cliMb, baseMb, memRatio, stall, paints;
        bool failed = false;
        for (int r = 0; r < runs && !failed; ++r) {
            // The pair's order alternates, so that neither side always runs on the other's warm cache.
            Measured c, b;
            if (r % 2 == 0) {
                c = runChild(cli, password.toUtf8() + '\n');
                b = runChild(base, {});
            } else {
                b = runChild(base, {});
                c = runChild(cli, password.toUtf8() + '\n');
            }
            // One failed run ends this size without a table row, so the lists never hold half a
            // pair.
            if (!c.ok || !b.ok) {
                std::printf("%8d | run %d failed (cli %d, baseline %d)\n", lines, r, c.ok, b.ok);
                failed = true;
                break;
            }
            cliMs.push_back(c.ms);
            baseMs.push_back(b.ms);
            // The ratio is taken within each pair and the median comes later, so load that slows
            // both halves of a pair largely cancels out. The printed ratio may therefore differ
            // from the quotient of the two printed medians.
            timeRatio.push_back(c.ms / b.ms);
            cliMb.push_back(c.peakKb / 1024.0);
            baseMb.push_back(b.peakKb / 1024.0);
            memRatio.push_back(double(c.peakKb) / double(b.peakKb));
            // Runs after the pair is finished, so it does not overlap either measurement, and gets
            // a fresh state directory each time.
            if (desktop) {
                QTemporaryDir desktopState;
                QList<QByteArray> env;
                if (qEnvironmentVariableIsEmpty("DISPLAY"))
                    env << QByteArrayLiteral("QT_QPA_PLATFORM=offscreen");
                // Starts this same benchmark in its child mode. The path is fixed, so the
                // executable must be called bench_catalogue_scale and lie beside the other
                // programs.
                const Measured d = runChild({bin + QStringLiteral("/bench_catalogue_scale"),
                                             QStringLiteral("--desktop-child"), world.profilePath,
                                             desktopState.path()},
                                            {}, true, env);
                double s = 0;
                int p = 0;
                // A desktop run that failed or printed something else is left out instead of
                // stopping the benchmark.
                if (d.ok && std::sscanf(d.out.constData(), "stall %lf paints %d", &s, &p) == 2) {
                    stall.push_back(s);
                    paints.push_back(p);
                }
            }
        }
        if (failed)
            continue;
        // A desktop column shows -1 when it has no figures, as with --no-desktop, which keeps it
        // apart from a measured 0.
        std::printf("%8d | %9.1f %9.1f %5.2fx | %9.1f %9.1f %5.2fx | %10.1f %6.0f\n", lines, median(cliMs),
                    median(baseMs), median(timeRatio), median(cliMb), median(baseMb), median(memRatio),
                    stall.empty() ? -1.0 : median(stall), paints.empty() ? -1.0 : median(paints));
        if (!stall.empty())
            std::printf("%8s   longest stall of the %zu desktop runs: %.1f ms\n", "",
                        stall.size(), *std::max_element(stall.begin(), stall.end()));
        std::printf("%8s   ", "");
        BenchReport::printPairs("time", "kelvo-cli", cliMs, "baseline", baseMs, "ms");
        std::printf("%8s   ", "");
        BenchReport::printPairs("peak memory", "kelvo-cli", cliMb, "baseline", baseMb, "MB");
        // Shows the finished size at once, also through a pipe, before the next one starts.
        std::fflush(stdout);
    }
    BenchReport::printLoad("at the end");
    return 0;
}
