// The batch speed test on a large table of lines that never answer: 10,000 rows, every ping
// timing out after 4000 ms, until the test has measured one whole pass of the table (every row
// pinged once; 40 pool threads and 4 s a ping make that about 1,000 s for 10,000 rows). Reports
// the peak memory of the process (VmHWM), the main thread's event-loop lateness (a 10 ms timer
// measuring how late each tick comes, while Timer1 and the producer's per-pass sort run on that
// thread: median, p99 and worst), how many ping tasks wait in the pool's queue and how long the
// pass took. Options: --passes N (default 1: run until N whole passes are measured), --seconds N
// (an upper bound on the run, default 3600; a run that ends before its passes says so), --lines N
// (default 10000), --pinger sim|linux (default sim: the simulated pinger with every address lost;
// linux: the real pinger in a private network namespace towards a TUN device that nobody reads,
// which needs root; none: the table and the test object without starting the test, for the
// lateness the machine itself gives the timer; it runs --seconds, default 60), --runs N (default
// 1: N runs, each in a fresh process, then the median of each figure over the runs). Each run
// notes the load average at its start and end, since the figures mean little while something
// else keeps the cores busy.

#include "core/Intervals.h"
#include "lines/BatchSpeedTest.h"
#include "lines/LineTableModel.h"
#include "platform/linux/LinuxPinger.h"
#include "platform/sim/SimPinger.h"

#include "BenchReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Counts the pings that start and end, around the pinger under test.
class CountingPinger : public Pinger
{
public:
    explicit CountingPinger(std::unique_ptr<Pinger> inner)
        : m_inner(std::move(inner))
    {
    }
    PingResult ping(const PingRequest &request) override
    {
        ++started;
        PingResult result = m_inner->ping(request);
        ++finished;
        if (result.status == PingResult::Status::Reply)
            ++replies;
        return result;
    }
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<int> replies{0};

private:
    std::unique_ptr<Pinger> m_inner;
};

// "VmHWM" or "VmRSS" of this process in kB.
long statusKb(const char *field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toLong();
    return -1;
}

bool sh(const QStringList &args)
{
    QProcess p;
    p.start(args.first(), args.mid(1));
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A private network whose 10.99.0.0/16 goes out a device and is never answered.
bool enterSilentNetwork(QString *why)
{
    if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0) {
        *why = QStringLiteral("--pinger linux needs root for a private network namespace");
        return false;
    }
    const QString ip = QStringLiteral("ip");
    // A TUN device that no process reads: what goes out on it is dropped without an answer.
    if (!sh({ip, u"link"_qs, u"set"_qs, u"lo"_qs, u"up"_qs}) ||
        !sh({ip, u"tuntap"_qs, u"add"_qs, u"mode"_qs, u"tun"_qs, u"dev"_qs, u"silent0"_qs}) ||
        !sh({ip, u"addr"_qs, u"add"_qs, u"10.99.0.1/16"_qs, u"dev"_qs, u"silent0"_qs}) ||
        !sh({ip, u"link"_qs, u"set"_qs, u"silent0"_qs, u"up"_qs})) {
        *why = QStringLiteral("cannot set up the silent TUN device (iproute2 and /dev/net/tun are needed)");
        return false;
    }
    return true;
}

QString lineAddress(int i, bool onSilentDevice)
{
    // Linux: on the silent device's network (never the device's own .0.1); sim: any address, all lost.
    if (onSilentDevice)
        return QStringLiteral("10.99.%1.%2").arg(1 + i / 250).arg(1 + i % 250);
    return QStringLiteral("10.%1.%2.%3").arg(100 + i / 62500).arg(i / 250 % 250).arg(1 + i % 250);
}

// The figures of one run, as the parent process reads them back from a child.
struct Figures {
    double load = 0; // one-minute load average at the start
    double p50 = 0;
    double p99 = 0;
    double worst = 0;
    long hwmKb = 0;
    int maxQueued = 0;
};

// The calling thread's time on a CPU and time spent runnable waiting for one, in µs, and how
// often it gave up the CPU itself (a sleep or a lock wait).
struct ThreadTimes {
    qint64 onCpu = 0;
    qint64 waitingForCpu = 0;
    long voluntary = 0;
};

ThreadTimes threadTimes()
{
    ThreadTimes t;
    if (FILE *f = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long run = 0, wait = 0;
        if (std::fscanf(f, "%llu %llu", &run, &wait) == 2) {
            t.onCpu = qint64(run / 1000);
            t.waitingForCpu = qint64(wait / 1000);
        }
        std::fclose(f);
    }
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) == 0)
        t.voluntary = usage.ru_nvcsw;
    return t;
}

// Where the time of one late tick went: on the CPU (our own work), runnable but waiting for a
// CPU (other processes), or asleep past the timer's due time (a lock wait shows as more than
// one voluntary switch; a late timer wake-up, as in a paused virtual machine, as one).
struct LateTick {
    qint64 at = 0;
    qint64 late = 0;
    qint64 onCpu = 0;
    qint64 waitingForCpu = 0;
    long voluntary = 0;
    bool witnessed = false; // the witness process was late at the same time
};

qint64 monotonicUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// A separate process that ticks every 10 ms beside the test, held to one CPU, and notes its own
// late ticks. A late tick of the test that a witness shares came from the machine (other
// processes, a paused virtual CPU), not from this program. One witness runs per CPU, since a
// virtual machine's CPUs can stall one at a time. Each is this program started afresh (not a
// fork, whose shared pages would make the test's first writes to them slow).
class Witness
{
public:
    struct Late {
        qint64 end = 0; // CLOCK_MONOTONIC µs of the late tick
        qint64 late = 0;
    };

    bool start(int cpu)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const std::string cpuText = std::to_string(cpu);
        char exe[] = "/proc/self/exe";
        char option[] = "--witness";
        char *argv[] = {exe, option, const_cast<char *>(cpuText.c_str()), nullptr};
        const int rc = posix_spawn(&m_pid, exe, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            m_pid = -1;
            errno = rc;
            return false;
        }
        m_fd = fds[0];
        return true;
    }

    // Ends the witness and returns its late ticks.
    std::vector<Late> finish()
    {
        std::vector<Late> found;
        if (m_pid <= 0)
            return found;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        Late late;
        while (read(m_fd, &late, sizeof late) == ssize_t(sizeof late))
            found.push_back(late);
        ::close(m_fd);
        m_pid = -1;
        return found;
    }

    // The witness's own life: tick on the CPU until killed, writing each late tick to stdout.
    [[noreturn]] static void run(int cpu)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the benchmark
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
        qint64 last = monotonicUs();
        for (;;) {
            const timespec step{0, 10000000};
            nanosleep(&step, nullptr);
            const qint64 now = monotonicUs();
            const Late late{now, now - last - 10000};
            if (late.late > 16000 && write(STDOUT_FILENO, &late, sizeof late) < 0)
                _exit(1);
            last = now;
        }
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
};

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').first().toDouble() : -1;
}

enum class PingerChoice { Sim, Linux, None };

int runOnce(QCoreApplication &app, int seconds, int wantedPasses, int lines, PingerChoice choice)
{
    const bool useLinux = choice == PingerChoice::Linux;
    QString why;
    if (useLinux && !enterSilentNetwork(&why)) {
        std::printf("batch_scale: skipped: %s\n", qPrintable(why));
        return 0;
    }
    std::unique_ptr<Pinger> inner;
    if (useLinux) {
        inner = std::make_unique<LinuxPinger>();
    } else {
        auto sim = std::make_unique<SimPinger>();
        for (int i = 0; i < lines; ++i)
            sim->setLost(lineAddress(i, false));
        inner = std::move(sim);
    }
    CountingPinger pinger(std::move(inner));

    LineTableModel table;
    for (int i = 0; i < lines; ++i) {
        auto row = std::make_shared<LineRow>();
        row->name = QStringLiteral("Line %1").arg(i, 5, 10, QLatin1Char('0'));
        row->ip = lineAddress(i, useLinux);
        row->onlinerate = QStringLiteral("90%");
        row->l2tpstatus = QStringLiteral("yes");
        table.append(row);
    }
    const long rssBefore = statusKb("VmRSS:");
    Figures figures;
    figures.load = loadAverage();

    // Lateness of a 10 ms tick on the main thread, in µs.
    QElapsedTimer clock;
    qint64 startUs = 0; // CLOCK_MONOTONIC at the start
    qint64 last = -1;
    std::vector<qint64> ticks;
    ticks.reserve(size_t(seconds) * 110);
    std::vector<LateTick> lateTicks;
    ThreadTimes lastTimes;
    int maxInFlight = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    BatchSpeedTest *testPtr = nullptr;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        const ThreadTimes times = threadTimes();
        if (last >= 0) {
            const qint64 late = std::max<qint64>(0, now - last - 10000);
            ticks.push_back(late);
            if (late > 16000)
                lateTicks.push_back({now, late, times.onCpu - lastTimes.onCpu,
                                     times.waitingForCpu - lastTimes.waitingForCpu,
                                     times.voluntary - lastTimes.voluntary});
        }
        last = now;
        lastTimes = times;
        figures.maxQueued = std::max(figures.maxQueued, testPtr->queuedTasks());
        maxInFlight = std::max(maxInFlight, pinger.started - pinger.finished);
    });

    int passes = 0;
    qint64 firstPassMs = -1;
    BatchSpeedTest test(table, &pinger);
    testPtr = &test;
    QObject::connect(&test, &BatchSpeedTest::passMeasured, [&](int pass) {
        passes = pass;
        if (pass == 1)
            firstPassMs = clock.elapsed();
        if (pass >= wantedPasses)
            app.quit();
    });
    std::vector<Witness> witnesses(size_t(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN))));
    for (size_t cpu = 0; cpu < witnesses.size(); ++cpu) {
        if (!witnesses[cpu].start(int(cpu)))
            std::printf("  (no witness process on CPU %zu: %s)\n", cpu, std::strerror(errno));
    }
    clock.start();
    startUs = monotonicUs();
    tick.start();
    if (choice != PingerChoice::None)
        test.startOrPause(QStringLiteral("Line 00000"));
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    tick.stop();
    const qint64 ranMs = clock.elapsed();
    std::vector<Witness::Late> witnessed;
    for (Witness &w : witnesses) {
        const std::vector<Witness::Late> found = w.finish();
        witnessed.insert(witnessed.end(), found.begin(), found.end());
    }
    int shared = 0;
    for (LateTick &t : lateTicks) {
        // The late stretches overlap.
        const qint64 end = startUs + t.at;
        for (const Witness::Late &w : witnessed)
            t.witnessed = t.witnessed || (w.end - w.late < end && end - t.late < w.end);
        shared += t.witnessed;
    }

    const int queued = test.queuedTasks();
    const int started = pinger.started;
    const int finished = pinger.finished;
    figures.hwmKb = statusKb("VmHWM:");
    std::sort(ticks.begin(), ticks.end());
    auto percentile = [&](double p) {
        return ticks.empty() ? 0.0 : double(ticks[size_t(p * double(ticks.size() - 1))]) / 1000.0;
    };
    figures.p50 = percentile(0.5);
    figures.p99 = percentile(0.99);
    figures.worst = percentile(1.0);
    // An unbounded queue keeps every task the producer has queued and the pool not yet started.
    const int produced = started + queued;
    std::printf("batch_scale: %d lines, %s, ran %.1f s, load average %.2f at the start\n", lines,
                useLinux                         ? "linux pinger"
                : choice == PingerChoice::None ? "the test not started"
                                               : "sim pinger",
                ranMs / 1e3, figures.load);
    BenchReport::printLoad("at the end");
    if (choice != PingerChoice::None) {
        if (passes >= wantedPasses)
            std::printf("  %d whole pass(es) of the %d rows measured; the first took %.1f s\n", passes, lines,
                        firstPassMs / 1e3);
        else
            std::printf("  NOT COMPLETE: %d of %d passes measured when the %d s bound ended the run\n", passes,
                        wantedPasses, seconds);
    }
    std::printf("  pings started %d, finished %d (%d replies), in flight at the end %d (most %d)\n", started,
                finished, int(pinger.replies), started - finished, maxInFlight);
    std::printf("  passes started %d, measured %d; tasks queued by the producer %d\n", test.passesStarted(), passes,
                produced);
    std::printf("  tasks waiting in the pool's queue: %d at the end, %d at most (bound: one per row, %d)\n", queued,
                figures.maxQueued, lines);
    std::printf("  memory: VmRSS %ld kB with the table built, VmHWM %ld kB\n", rssBefore, figures.hwmKb);
    std::printf("  main-thread lateness of a 10 ms timer: median %.2f ms, p99 %.1f ms, worst %.1f ms (%zu ticks)\n",
                figures.p50, figures.p99, figures.worst, ticks.size());
    // When the late ticks came (stalls that line up with Timer1, every 2 s, or a pass show here),
    // where their time went (on the CPU, waiting for a CPU, or asleep) and whether the witness
    // process was late at the same time.
    std::printf("  ticks later than 16 ms: %zu", lateTicks.size());
    LateTick sum;
    for (const LateTick &t : lateTicks) {
        sum.late += t.late;
        sum.onCpu += t.onCpu;
        sum.waitingForCpu += t.waitingForCpu;
    }
    if (!lateTicks.empty())
        std::printf("; of their %.0f ms: %.0f ms on the CPU, %.0f ms waiting for a CPU, the rest asleep; "
                    "%d shared with a witness process (the %zu witnesses, one per CPU, were late %zu times)",
                    sum.late / 1e3, sum.onCpu / 1e3, sum.waitingForCpu / 1e3, shared, witnesses.size(),
                    witnessed.size());
    std::printf("\n");
    for (size_t i = 0; i < lateTicks.size() && i < 20; ++i) {
        const LateTick &t = lateTicks[i];
        std::printf("    at %6.2f s: +%.0f ms (on CPU %.1f, waiting for a CPU %.1f, %ld sleeps)%s\n", t.at / 1e6,
                    t.late / 1e3, t.onCpu / 1e3, t.waitingForCpu / 1e3, t.voluntary,
                    t.witnessed ? ", a witness late too" : "");
    }
    std::printf("figures: %.2f %.3f %.3f %.3f %ld %d\n", figures.load, figures.p50, figures.p99, figures.worst,
                figures.hwmKb, figures.maxQueued);
    std::fflush(stdout);
    if (choice != PingerChoice::None)
        test.startOrPause(QStringLiteral("Line 00000"));
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs this program once per run in a fresh process and prints the median of each figure.
int runMany(const QStringList &args, int runs)
{
    std::printf("command:");
    for (const QString &a : args)
        std::printf(" %s", qPrintable(a));
    std::printf(" (each run; --runs %d)\n", runs);
    BenchReport::printLoad("at the start");
    std::vector<Figures> all;
    for (int run = 1; run <= runs; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(args.first(), args.mid(1) << QStringLiteral("--runs") << QStringLiteral("1"));
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::printf("batch_scale: run %d failed\n", run);
            continue;
        }
        const QByteArray output = child.readAllStandardOutput();
        std::printf("-- run %d of %d\n%s", run, runs, output.constData());
        for (const QByteArray &line : output.split('\n')) {
            if (!line.startsWith("figures: "))
                continue;
            const QList<QByteArray> f = line.mid(9).split(' ');
            if (f.size() == 6)
                all.push_back({f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toLong(),
                               f[5].toInt()});
        }
        std::fflush(stdout);
    }
    auto medianOf = [&](auto field) {
        std::vector<double> values;
        for (const Figures &f : all)
            values.push_back(double(field(f)));
        return median(values);
    };
    std::printf("== batch_scale: median over %zu runs (load average at the starts: median %.2f, highest %.2f)\n",
                all.size(), medianOf([](const Figures &f) { return f.load; }),
                all.empty() ? 0.0
                            : std::max_element(all.begin(), all.end(), [](const Figures &a, const Figures &b) {
                                  return a.load < b.load;
                              })->load);
    std::printf("  lateness: median %.2f ms, p99 %.1f ms, worst %.1f ms (worst of all runs %.1f ms)\n",
                medianOf([](const Figures &f) { return f.p50; }), medianOf([](const Figures &f) { return f.p99; }),
                medianOf([](const Figures &f) { return f.worst; }),
                all.empty() ? 0.0
                            : std::max_element(all.begin(), all.end(), [](const Figures &a, const Figures &b) {
                                  return a.worst < b.worst;
                              })->worst);
    std::printf("  VmHWM %.0f kB, most tasks waiting in the pool's queue %.0f\n",
                medianOf([](const Figures &f) { return f.hwmKb; }),
                medianOf([](const Figures &f) { return f.maxQueued; }));
    std::printf("  per run (p50 / p99 / worst ms, load):");
    for (const Figures &f : all)
        std::printf(" %.2f/%.1f/%.1f@%.2f", f.p50, f.p99, f.worst, f.load);
    std::printf("\n");
    return all.size() == size_t(runs) ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--witness") == 0)
        Witness::run(std::atoi(argv[2]));
    QCoreApplication app(argc, argv);
    int seconds = 0;
    int wantedPasses = 1;
    int lines = 10000;
    int runs = 1;
    PingerChoice choice = PingerChoice::Sim;
    const QStringList args = app.arguments();
    QStringList childArgs{args.first()};
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--passes"))
            wantedPasses = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--lines"))
            lines = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--pinger"))
            choice = args[i + 1] == QLatin1String("linux")  ? PingerChoice::Linux
                     : args[i + 1] == QLatin1String("none") ? PingerChoice::None
                                                            : PingerChoice::Sim;
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        if (args[i] != QLatin1String("--runs"))
            childArgs << args[i] << args[i + 1];
    }
    if (Intervals::scale() != 1.0)
        std::printf("note: KELVO_TIME_SCALE=%g changes the timings measured here\n", Intervals::scale());
    if (seconds == 0)
        seconds = choice == PingerChoice::None ? 60 : 3600;
    if (runs > 1)
        return runMany(childArgs, runs);
    BenchReport::printCommand(argc, argv);
    return runOnce(app, seconds, wantedPasses, lines, choice);
}
