// The batch speed test on a large table of lines that never answer: 10,000 rows, every ping
// timing out after 4000 ms, for one minute. Reports the peak memory of the process (VmHWM), the
// main thread's worst event-loop lateness (a 10 ms timer measuring how late each tick comes,
// while Timer1 and the producer's per-pass sort run on that thread), and how many ping tasks wait
// in the pool's queue. Options: --seconds N (default 60), --lines N (default 10000),
// --pinger sim|linux (default sim: the simulated pinger with every address lost; linux: the real
// pinger in a private network namespace towards a TUN device that nobody reads,
// which needs root).

#include "core/Intervals.h"
#include "lines/BatchSpeedTest.h"
#include "lines/LineTableModel.h"
#include "platform/linux/LinuxPinger.h"
#include "platform/sim/SimPinger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <sched.h>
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int seconds = 60;
    int lines = 10000;
    bool useLinux = false;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--lines"))
            lines = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--pinger"))
            useLinux = args[i + 1] == QLatin1String("linux");
    }
    if (Intervals::scale() != 1.0)
        std::printf("note: KELVO_TIME_SCALE=%g changes the timings measured here\n", Intervals::scale());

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

    // Lateness of a 10 ms tick on the main thread.
    QElapsedTimer clock;
    qint64 last = -1;
    std::vector<qint64> lateness;
    int maxQueued = 0;
    int maxInFlight = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    BatchSpeedTest *testPtr = nullptr;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        if (last >= 0)
            lateness.push_back(std::max<qint64>(0, now - last - 10000));
        last = now;
        maxQueued = std::max(maxQueued, testPtr->queuedTasks());
        maxInFlight = std::max(maxInFlight, pinger.started - pinger.finished);
    });

    int passes = 0;
    {
        BatchSpeedTest test(table, &pinger);
        testPtr = &test;
        QObject::connect(&test, &BatchSpeedTest::passMeasured, [&passes](int pass) { passes = pass; });
        clock.start();
        tick.start();
        test.startOrPause(QStringLiteral("Line 00000"));
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
        app.exec();
        tick.stop();

        const int queued = test.queuedTasks();
        const int started = pinger.started;
        const int finished = pinger.finished;
        const long hwm = statusKb("VmHWM:");
        std::sort(lateness.begin(), lateness.end());
        auto percentile = [&](double p) {
            return lateness.empty() ? 0.0 : lateness[size_t(p * double(lateness.size() - 1))] / 1000.0;
        };
        // An unbounded queue keeps every task the producer has queued and the pool not yet started.
        const int produced = started + queued;
        std::printf("batch_scale: %d lines, %s pinger, %d s\n", lines, useLinux ? "linux" : "sim", seconds);
        std::printf("  pings started %d, finished %d (%d replies), in flight at the end %d (most %d)\n", started,
                    finished, int(pinger.replies), started - finished, maxInFlight);
        std::printf("  passes started %d, measured %d; tasks queued by the producer %d\n", test.passesStarted(), passes,
                    produced);
        std::printf("  tasks waiting in the pool's queue: %d at the end, %d at most (bound: one per row, %d)\n", queued,
                    maxQueued, lines);
        std::printf("  an unbounded queue at 20 tasks/s and 10 starts/s would hold about %d after %d s, growing "
                    "by 10 a second\n",
                    std::max(0, 20 * seconds - 10 * seconds), seconds);
        std::printf("  memory: VmRSS %ld kB with the table built, VmHWM %ld kB\n", rssBefore, hwm);
        std::printf("  main-thread lateness of a 10 ms timer: worst %.1f ms, p99 %.1f ms, median %.2f ms (%zu ticks)\n",
                    percentile(1.0), percentile(0.99), percentile(0.5), lateness.size());
        std::fflush(stdout);
        test.startOrPause(QStringLiteral("Line 00000"));
    }
    return 0;
}
