/*
 * Runs a program with its input and error output on a pseudo-terminal and its standard output on a
 * pipe. drain moves what has arrived from both into m_screen and m_out; waitForScreen, finish and
 * out call it, while screen returns only what was gathered before.
 */
#include "support/TerminalProcess.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

TerminalProcess::TerminalProcess() = default;

TerminalProcess::~TerminalProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    if (m_master >= 0)
        ::close(m_master);
}

bool TerminalProcess::start(const QStringList &args, const QProcessEnvironment &environment)
{
    // O_NOCTTY keeps this terminal from becoming the test process's own controlling one, and
    // O_CLOEXEC keeps the master out of the child.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return false;
    const char *name = ::ptsname(m_master);
    if (!name)
        return false;
    m_slavePath = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    const QByteArray slave = m_slavePath.toLocal8Bit();
    m_process.setProcessEnvironment(environment);
    m_process.setChildProcessModifier([slave] {
        // A session of its own with the terminal as its controlling one, on stdin and stderr.
        ::setsid();
        // After setsid the child has no controlling terminal, so on Linux opening this one makes
        // it so.
        const int fd = ::open(slave.constData(), O_RDWR);
        if (fd < 0)
            ::_exit(127);
        ::dup2(fd, STDIN_FILENO);
        ::dup2(fd, STDERR_FILENO);
        if (fd > STDERR_FILENO)
            ::close(fd);
    });
    m_process.start(TestSupport::programPath("KELVO_CLI"), args);
    return m_process.waitForStarted(10000);
}

void TerminalProcess::type(const QByteArray &text)
{
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(m_master, text.constData() + done, size_t(text.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

void TerminalProcess::drain()
{
    char buffer[4096];
    for (;;) {
        // The master is non-blocking, so read fails once nothing is waiting and the loop ends
        // instead of hanging.
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        m_screen.append(buffer, n);
    }
    m_out += m_process.readAllStandardOutput();
}

bool TerminalProcess::waitForScreen(const QString &text, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            drain();
            return screen().contains(text);
        },
        timeoutMs);
}

QString TerminalProcess::screen()
{
    return QString::fromUtf8(m_screen);
}

int TerminalProcess::finish(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Draining every 50 ms keeps the child from blocking on a full terminal buffer, which would
    // stop it from ever finishing.
    while (m_process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        drain();
        m_process.waitForFinished(50);
    }
    // Picks up what was written between the last round and the exit.
    drain();
    if (m_process.state() != QProcess::NotRunning)
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString TerminalProcess::out()
{
    drain();
    return QString::fromUtf8(m_out);
}
