// Accuracy of our round-trip times against fping, on an ICMP responder whose delays are known:
// 50 addresses answered after 1 to 300 ms, five echo requests each. Needs root (a private network
// namespace and a TUN device); prints why and exits 0 otherwise.

#include "platform/linux/LinuxPinger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kAddresses = 50;
constexpr int kCount = 5;
constexpr int kSpacingMs = 10; // fping's default interval between requests

QString address(int i)
{
    return QStringLiteral("10.77.0.%1").arg(10 + i);
}

int delayOf(int i)
{
    return 1 + i * 299 / (kAddresses - 1);
}

struct Errors {
    double absoluteSum = 0;
    double signedSum = 0;
    double worst = 0;
    int replies = 0;

    void add(double measured, int expected)
    {
        const double error = measured - expected;
        absoluteSum += std::fabs(error);
        signedSum += error;
        worst = std::max(worst, std::fabs(error));
        ++replies;
    }
    double mean() const { return replies ? absoluteSum / replies : NAN; }
    double bias() const { return replies ? signedSum / replies : NAN; }
};

// Errors over every reply, and over the lines below 100 ms: fping prints whole milliseconds from
// 100 ms on, which rounds away the responder's own lateness there.
struct Measured {
    Errors all;
    Errors below100;

    void add(double measured, int expected)
    {
        all.add(measured, expected);
        if (expected < 100)
            below100.add(measured, expected);
    }
};

Measured measureOurs()
{
    LinuxPinger pinger;
    Measured errors;
    std::vector<double> rtt(kAddresses);
    for (int round = 0; round < kCount; ++round) {
        // One caller per address, started 10 ms apart like fping's requests, so both meet the
        // same load; all are in flight together, as in the speed test's pool.
        std::vector<std::thread> threads;
        std::vector<PingResult> results(kAddresses);
        for (int i = 0; i < kAddresses; ++i) {
            threads.emplace_back([&, i] { results[i] = pinger.ping({address(i), 56, 64, 4000}); });
            std::this_thread::sleep_for(std::chrono::milliseconds(kSpacingMs));
        }
        for (auto &thread : threads)
            thread.join();
        for (int i = 0; i < kAddresses; ++i) {
            if (results[i].status == PingResult::Status::Reply)
                errors.add(results[i].roundTripMs, delayOf(i));
        }
    }
    return errors;
}

// fping -C prints "ADDRESS : t1 t2 … " on stderr, "-" for a lost request.
bool measureFping(Measured *errors, QString *why)
{
    const QString fping = QStandardPaths::findExecutable(QStringLiteral("fping"), {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin"), QStringLiteral("/bin")});
    if (fping.isEmpty()) {
        *why = QStringLiteral("fping is not installed (./run bench installs it)");
        return false;
    }
    QStringList args{QStringLiteral("-C"), QString::number(kCount), QStringLiteral("-q"), QStringLiteral("-b"),
                     QStringLiteral("56"), QStringLiteral("-t"), QStringLiteral("4000")};
    for (int i = 0; i < kAddresses; ++i)
        args << address(i);
    QProcess process;
    process.start(fping, args);
    if (!process.waitForFinished(120000)) {
        *why = QStringLiteral("fping did not finish");
        return false;
    }
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() < 3 || fields.at(1) != QLatin1String(":"))
            continue;
        const int i = fields.at(0).section(QLatin1Char('.'), 3).toInt() - 10;
        if (i < 0 || i >= kAddresses)
            continue;
        for (const QString &value : fields.mid(2)) {
            bool ok = false;
            const double rtt = value.toDouble(&ok);
            if (ok)
                errors->add(rtt, delayOf(i));
        }
    }
    return true;
}

bool enterNamespace(QString *why)
{
    if (geteuid() != 0) {
        *why = QStringLiteral("needs root for a private network namespace and a TUN device");
        return false;
    }
    if (unshare(CLONE_NEWNET) != 0) {
        *why = QStringLiteral("unshare(CLONE_NEWNET) failed");
        return false;
    }
    if (QProcess::execute(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}) != 0) {
        *why = QStringLiteral("cannot bring up lo (is iproute2 installed?)");
        return false;
    }
    return true;
}

bool startResponder(QProcess *responder, QString *why)
{
    QStringList args{QStringLiteral("--net"), QStringLiteral("10.77.0.0/24")};
    for (int i = 0; i < kAddresses; ++i)
        args << QStringLiteral("--delay") << QStringLiteral("%1=%2").arg(address(i)).arg(delayOf(i));
    responder->start(QCoreApplication::applicationDirPath() + QStringLiteral("/icmp-responder"), args);
    QByteArray output;
    const QDeadlineTimer deadline(10000);
    while (!output.contains("ready") && responder->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        responder->waitForReadyRead(int(deadline.remainingTime()));
        output += responder->readAllStandardOutput();
    }
    if (!output.contains("ready"))
        *why = QStringLiteral("icmp-responder did not come up: ") + responder->errorString();
    return output.contains("ready");
}

void printRow(const char *name, const char *lines, const Errors &errors)
{
    std::printf("%-8s %-10s %8d %10.3f %10.3f %10.3f\n", name, lines, errors.replies, errors.mean(), errors.bias(),
                errors.worst);
}

void printRows(const char *name, const Measured &measured)
{
    printRow(name, "all", measured.all);
    printRow(name, "<100 ms", measured.below100);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString why;
    if (!enterNamespace(&why)) {
        std::printf("ping_accuracy: skipped: %s\n", qPrintable(why));
        return 0;
    }
    QProcess responder;
    responder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!startResponder(&responder, &why)) {
        std::printf("ping_accuracy: %s\n", qPrintable(why));
        return 0;
    }

    std::printf("%d addresses, delays %d..%d ms, %d echo requests each (56 data bytes)\n", kAddresses, delayOf(0),
                delayOf(kAddresses - 1), kCount);
    std::printf("%-8s %-10s %8s %10s %10s %10s\n", "pinger", "lines", "replies", "MAE ms", "bias ms", "worst ms");
    const Measured ours = measureOurs();
    printRows("kelvo", ours);
    Measured theirs;
    if (measureFping(&theirs, &why)) {
        printRows("fping", theirs);
        std::printf("MAE ratio kelvo/fping: all lines %.3f, lines below 100 ms %.3f\n",
                    ours.all.mean() / theirs.all.mean(), ours.below100.mean() / theirs.below100.mean());
    } else {
        std::printf("fping: %s\n", qPrintable(why));
    }
    responder.terminate();
    responder.waitForFinished(5000);
    return 0;
}
