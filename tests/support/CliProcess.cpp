/*
 * Runs the command line program to its end with given input and environment, and returns its exit
 * status and decoded output. Both entry points share one routine; the second first installs a step
 * that drops root in the child.
 */
#include "support/CliProcess.h"

#include "support/TestSupport.h"

#include <QProcess>

#include <grp.h>
#include <unistd.h>
#include <vector>

namespace {

CliResult run(QProcess &cli, const QStringList &args, const QByteArray &input, const QProcessEnvironment &environment,
              int timeoutMs)
{
    cli.setProcessEnvironment(environment);
    cli.start(TestSupport::programPath("KELVO_CLI"), args);
    cli.write(input);
    // Gives the program an end of input once the bytes are written; one that reads to the end
    // would otherwise wait until the timeout.
    cli.closeWriteChannel();
    if (!cli.waitForFinished(timeoutMs)) {
        cli.kill();
        cli.waitForFinished(5000);
        return {};
    }
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
            QString::fromUtf8(cli.readAllStandardError())};
}

} // namespace

CliResult runKelvoCli(const QStringList &args, const QByteArray &input, const QProcessEnvironment &environment,
                      int timeoutMs)
{
    QProcess cli;
    return run(cli, args, input, environment, timeoutMs);
}

CliResult runKelvoCliAs(const CliUser &user, const QStringList &args, const QByteArray &input,
                        const QProcessEnvironment &environment, int timeoutMs)
{
    QProcess cli;
    // Copied before the fork, so the child only passes ready memory to system calls.
    const std::vector<gid_t> groups(user.groups.begin(), user.groups.end());
    const uid_t uid = user.uid;
    cli.setChildProcessModifier([uid, groups] {
        // Groups go first, because after setuid the process may no longer change them. On failure
        // the child exits before the program could run as root.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(111);
    });
    return run(cli, args, input, environment, timeoutMs);
}
