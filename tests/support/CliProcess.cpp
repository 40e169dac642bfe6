#include "support/CliProcess.h"

#include "support/TestSupport.h"

#include <QProcess>

CliResult runKelvoCli(const QStringList &args, const QByteArray &input, const QProcessEnvironment &environment,
                      int timeoutMs)
{
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.start(TestSupport::programPath("KELVO_CLI"), args);
    cli.write(input);
    cli.closeWriteChannel();
    if (!cli.waitForFinished(timeoutMs)) {
        cli.kill();
        cli.waitForFinished(5000);
        return {};
    }
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
            QString::fromUtf8(cli.readAllStandardError())};
}
