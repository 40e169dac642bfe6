#pragma once

// The service simulator as a child of a benchmark: started from beside the benchmark with the
// given arguments, on a free loopback port, ended with this object (and with the benchmark, also
// when that is killed).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

class SimProcess
{
public:
    // Returns the port, or 0 when the simulator did not come up within 20 s.
    int start(const QStringList &arguments)
    {
        const QString portFile = m_dir.filePath(QStringLiteral("port"));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kelvo-service-sim"),
                        QStringList(arguments) << QStringLiteral("--port-file") << portFile);
        QElapsedTimer waited;
        waited.start();
        QFile port(portFile);
        while (!(port.exists() && port.size() > 0)) {
            if (waited.elapsed() > 20000 || m_process.state() == QProcess::NotRunning)
                return 0;
            QThread::msleep(10);
        }
        return port.open(QIODevice::ReadOnly) ? port.readAll().trimmed().toInt() : 0;
    }

    ~SimProcess()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};
