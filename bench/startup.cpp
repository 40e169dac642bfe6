// Start-up time: from starting the desktop program to its first painted login window, against a
// minimal Qt Widgets program that shows one dialog (startup-dialog, beside this program): once
// with one line of Chinese text in the client's font, the yardstick, and once empty, which shows
// what the font set-up alone costs any window with text. All three note their first paint under
// the logging category kelvo.startup, turned on here; the time runs from the start of the process
// to that line on its standard error, then the process is ended. kelvo runs on the simulated
// platform with a private state directory and a profile whose every host is 127.0.0.1 (its login
// window comes up before any request).
//
// The runs come in rounds (one of each program, the order rotating) after one unmeasured run of
// each; the programs of a round all start on the same processor, the rounds taking the processors
// in turn. After its paint each process is left until it is idle (its CPU time stands still for
// 300 ms, at most 3 s), then its resident memory is read (VmRSS, and Pss from smaps_rollup), the
// login window's idle memory against the dialogs'.
// The display is one Xvfb for the whole benchmark, or Qt's offscreen platform where Xvfb is
// missing or with --display offscreen. Options: --runs N (default 10), --display xvfb|offscreen,
// --kelvo PATH (another build of the program; by default the one beside this benchmark).

#include "BenchReport.h"

#include "service/ServiceProfile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <sched.h>

namespace {

constexpr int kPaintDeadlineMs = 20000;

struct Program {
    QString label;
    QString path;
    QStringList arguments;
};

// Starts one Xvfb on a free display; it ends with this object.
class VirtualDisplay
{
public:
    bool start(QString *error)
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            *error = QStringLiteral("Xvfb is not installed");
            return false;
        }
        // -displayfd 1: Xvfb picks a free display and writes its number to standard output once
        // it accepts clients.
        m_process.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        const QDeadlineTimer deadline(10000);
        while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(int(deadline.remainingTime()));
        if (!m_process.canReadLine()) {
            *error = QStringLiteral("Xvfb did not start: %1").arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
            return false;
        }
        m_display = u':' + QString::fromLatin1(m_process.readLine().trimmed());
        return true;
    }

    QString display() const { return m_display; }

    ~VirtualDisplay()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

private:
    QProcess m_process;
    QString m_display;
};

// The fields of /proc/PID/stat after the command (which may hold blanks) in parentheses: the
// line's field n is at n - 3; empty when the file cannot be read.
QList<QByteArray> statFields(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

// The process's CPU time so far (user and system, fields 14 and 15) in clock ticks; -1 when it
// cannot be read.
long long cpuTicks(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// The processor the process's main thread last ran on (field 39); -1 when it cannot be read.
int lastProcessor(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    return fields.size() > 36 ? fields[36].toInt() : -1;
}

// A "Name:   N kB" figure of a /proc file of the process, in kB.
long procKb(qint64 pid, const char *file, const char *name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').first().toLong();
    return -1;
}

struct Started {
    double paintMs = 0;
    int processor = -1; // where the main thread was when it painted
    double rssMb = 0;
    double pssMb = 0;
};

// Waits until the process's CPU time stands still for 300 ms (at most 3 s), then reads its memory.
void readIdleMemory(QProcess &process, Started *figures)
{
    const qint64 pid = process.processId();
    QElapsedTimer waited;
    waited.start();
    long long last = cpuTicks(pid);
    QElapsedTimer still;
    still.start();
    while (waited.elapsed() < 3000 && still.elapsed() < 300) {
        process.waitForFinished(50); // a pause that also notices an early end
        const long long now = cpuTicks(pid);
        if (now != last) {
            last = now;
            still.restart();
        }
    }
    figures->rssMb = procKb(pid, "status", "VmRSS:") / 1024.0;
    figures->pssMb = procKb(pid, "smaps_rollup", "Pss:") / 1024.0;
}

// Milliseconds from the start of the process to its first-paint line and its idle memory then,
// or nothing when the line did not come (the process's standard error is printed then).
// With startOn set, the process starts on that processor and may use all that this benchmark may
// once it runs (its later threads go anywhere): both programs of a round start where the other
// did, so that a processor running slower than the other weighs on both sides of the round's ratio
// instead of on whichever program the system happened to put there.
std::optional<Started> timeToFirstPaint(const Program &program, const QProcessEnvironment &environment,
                                        std::optional<int> startOn = std::nullopt)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    cpu_set_t allowed;
    const bool placed = startOn && !BenchReport::allowedProcessors(&allowed).empty();
    if (placed)
        process.setChildProcessModifier([cpu = *startOn] { BenchReport::keepToProcessor(cpu); });
    QElapsedTimer clock;
    clock.start();
    process.start(program.path, program.arguments);
    if (placed && process.waitForStarted(kPaintDeadlineMs) &&
        sched_setaffinity(pid_t(process.processId()), sizeof allowed, &allowed) != 0)
        std::fprintf(stderr, "%s: could not widen its processors again: %s\n", qPrintable(program.label),
                     std::strerror(errno));
    std::optional<double> elapsed;
    int processor = -1;
    QByteArray seen;
    const QDeadlineTimer deadline(kPaintDeadlineMs);
    while (!elapsed && !deadline.hasExpired()) {
        if (!process.canReadLine() && !process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        while (process.canReadLine()) {
            const QByteArray line = process.readLine();
            seen += line;
            if (line.startsWith("kelvo.startup:") && line.contains("painted")) {
                elapsed = double(clock.nsecsElapsed()) / 1e6;
                processor = lastProcessor(process.processId());
                break;
            }
        }
    }
    if (!elapsed)
        std::fprintf(stderr, "%s: no first paint within %d ms; its output:\n%s%s\n", qPrintable(program.label),
                     kPaintDeadlineMs, seen.constData(), process.readAllStandardError().constData());
    Started started;
    if (elapsed) {
        started.paintMs = *elapsed;
        started.processor = processor;
        readIdleMemory(process, &started);
    }
    // SIGTERM ends kelvo's login the way a session logout does; the next run starts on a quiet
    // machine.
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (!elapsed)
        return std::nullopt;
    return started;
}

QString optionValue(const QStringList &args, const QString &name, const QString &fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

// Each program's times by the processor its main thread painted on (it starts on its round's
// processor, and the system may move it later), and their ratio on each: when one processor runs
// slower than the other (the fixed loops disagree), these lines compare like with like.
void printByProcessor(const QString &a, const std::vector<double> &aMs, const std::vector<int> &aOn, const QString &b,
                      const std::vector<double> &bMs, const std::vector<int> &bOn)
{
    const int last = std::max(*std::max_element(aOn.begin(), aOn.end()), *std::max_element(bOn.begin(), bOn.end()));
    const auto on = [](const std::vector<double> &ms, const std::vector<int> &where, int processor) {
        std::vector<double> out;
        for (size_t i = 0; i < ms.size(); ++i)
            if (where[i] == processor)
                out.push_back(ms[i]);
        return out;
    };
    std::printf("  by the processor the main thread painted on:\n");
    for (int processor = 0; processor <= last; ++processor) {
        const std::vector<double> x = on(aMs, aOn, processor);
        const std::vector<double> y = on(bMs, bOn, processor);
        if (x.empty() && y.empty())
            continue;
        std::printf("    %d: %s median %.1f ms (%zu runs), %s median %.1f ms (%zu runs)", processor, qPrintable(a),
                    BenchReport::median(x), x.size(), qPrintable(b), BenchReport::median(y), y.size());
        if (!x.empty() && !y.empty())
            std::printf("; %s/%s %.2f", qPrintable(a), qPrintable(b), BenchReport::median(x) / BenchReport::median(y));
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    BenchReport::printCommand(argc, argv);
    const QStringList args = app.arguments();
    const int runs = std::max(1, optionValue(args, QStringLiteral("--runs"), QStringLiteral("10")).toInt());
    const QString displayChoice = optionValue(args, QStringLiteral("--display"), QStringLiteral("xvfb"));

    const QDir bin(QCoreApplication::applicationDirPath());
    QTemporaryDir work;
    const QString profilePath = work.filePath(QStringLiteral("profile.txt"));
    {
        ServiceProfile profile = ServiceProfile::builtIn();
        profile.discoveryHost = QStringLiteral("127.0.0.1");
        profile.fallbackHost = QStringLiteral("127.0.0.1:7000");
        profile.bannerHost = QStringLiteral("127.0.0.1");
        profile.shopUrl = QStringLiteral("http://127.0.0.1/shop");
        profile.serviceUrl = QStringLiteral("http://127.0.0.1/service");
        QFile file(profilePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(profile.toText().toUtf8()) < 0) {
            std::fprintf(stderr, "bench_startup: cannot write %s\n", qPrintable(profilePath));
            return 1;
        }
    }
    const Program kelvo{QStringLiteral("kelvo"),
                        optionValue(args, QStringLiteral("--kelvo"), bin.filePath(QStringLiteral("kelvo"))),
                        {QStringLiteral("--platform"), QStringLiteral("sim"), QStringLiteral("--state-dir"),
                         work.filePath(QStringLiteral("state")), QStringLiteral("--profile"), profilePath}};
    const Program dialog{QStringLiteral("dialog"), bin.filePath(QStringLiteral("startup-dialog")), {}};
    const Program empty{QStringLiteral("empty dialog"), dialog.path, {QStringLiteral("--empty")}};
    const std::vector<const Program *> programs{&kelvo, &dialog, &empty};

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kelvo.startup.debug=true"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.path());
    VirtualDisplay xvfb;
    QString displayName = QStringLiteral("offscreen");
    if (displayChoice == QLatin1String("xvfb")) {
        QString error;
        if (xvfb.start(&error)) {
            displayName = QStringLiteral("Xvfb ") + xvfb.display();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("DISPLAY"), xvfb.display());
        } else {
            std::fprintf(stderr, "bench_startup: %s; on the offscreen platform instead\n", qPrintable(error));
        }
    }
    if (displayName == QLatin1String("offscreen"))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    // One unmeasured run of each: the first start of the state directory and a warm file cache.
    for (const Program *p : programs)
        if (!timeToFirstPaint(*p, environment))
            return 1;

    std::vector<std::vector<double>> times(programs.size());
    std::vector<std::vector<double>> rss(programs.size());
    std::vector<std::vector<double>> pss(programs.size());
    std::vector<std::vector<int>> processors(programs.size());
    const std::vector<int> startProcessors = BenchReport::allowedProcessors();
    for (int i = 0; i < runs; ++i) {
        // The rounds take the processors in turn.
        std::optional<int> startOn;
        if (!startProcessors.empty())
            startOn = startProcessors[size_t(i) % startProcessors.size()];
        std::vector<Started> round(programs.size());
        for (size_t k = 0; k < programs.size(); ++k) {
            const size_t which = (k + size_t(i)) % programs.size();
            const std::optional<Started> t = timeToFirstPaint(*programs[which], environment, startOn);
            if (!t)
                return 1;
            round[which] = *t;
        }
        std::printf("run %2d (started on %d):", i + 1, startOn.value_or(-1));
        for (size_t k = 0; k < programs.size(); ++k) {
            times[k].push_back(round[k].paintMs);
            rss[k].push_back(round[k].rssMb);
            pss[k].push_back(round[k].pssMb);
            processors[k].push_back(round[k].processor);
            std::printf(" %s %6.1f ms %.1f MB on %d%s", qPrintable(programs[k]->label), round[k].paintMs,
                        round[k].rssMb, round[k].processor, k + 1 < programs.size() ? "," : "\n");
        }
        std::fflush(stdout);
    }
    using BenchReport::median;
    std::printf("start to painted window (%s, %d rounds)\n", qPrintable(displayName), runs);
    for (size_t k = 0; k < programs.size(); ++k)
        std::printf("  %-12s median %6.1f ms (min %.1f, max %.1f); idle RSS %.1f MB, PSS %.1f MB\n",
                    qPrintable(programs[k]->label), median(times[k]),
                    *std::min_element(times[k].begin(), times[k].end()),
                    *std::max_element(times[k].begin(), times[k].end()), median(rss[k]), median(pss[k]));
    for (size_t k = 1; k < programs.size(); ++k) {
        const QByteArray against = programs[k]->label.toUtf8();
        const char *goal = k == 1 ? " (goal: at most 1.2)" : "";
        std::printf("  kelvo against the %s%s:\n    ", against.constData(), goal);
        BenchReport::printPairs("time to the painted window", "kelvo", times[0], against.constData(), times[k], "ms");
        std::printf("    ");
        BenchReport::printPairs("idle RSS", "kelvo", rss[0], against.constData(), rss[k], "MB");
        std::printf("    ");
        BenchReport::printPairs("idle PSS", "kelvo", pss[0], against.constData(), pss[k], "MB");
    }
    std::printf("  (goal against the dialog with text: time at most 1.2, idle RSS at most 1.3)\n");
    printByProcessor(programs[0]->label, times[0], processors[0], programs[1]->label, times[1], processors[1]);
    BenchReport::printLoad("at the end");
    return 0;
}
