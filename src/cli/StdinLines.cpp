/*
 * Reads lines from standard input, with the terminal's echo off when they are secrets typed by a
 * user. The secret path saves the terminal's settings, installs the signal handlers and only then
 * turns echo off; at the end it restores the settings before the handlers. A signal in between
 * thus finds settings to put back. These live in file-level variables, so only one such read may
 * run at a time.
 */
#include "cli/StdinLines.h"

#include "core/TerminalText.h"

#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <iterator>

#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's settings while echo is off, for the signal handler to put back.
termios savedTerminal;
constexpr int restoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
struct sigaction previousActions[std::size(restoredSignals)];

// The raised signal stays blocked until this handler returns; then its default action ends or
// stops the process.
void restoreAndRaise(int signal)
{
    // A Ctrl-C at the prompt must not leave the terminal without echo.
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

QString readTerminalLine()
{
    char *line = nullptr;
    size_t capacity = 0;
    // At the end of input getline() returns -1, bytes stays empty and the prompt yields an empty
    // secret.
    const ssize_t n = ::getline(&line, &capacity, stdin);
    QByteArray bytes = n > 0 ? QByteArray(line, n) : QByteArray();
    if (line) {
        // The typed secret does not stay in freed memory.
        std::fill(line, line + capacity, '\0');
        std::free(line);
    }
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    return QString::fromLocal8Bit(bytes);
}

} // namespace

QStringList readStdinLines(int count)
{
    QStringList lines;
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return lines;
    while (lines.size() < count && !in.atEnd()) {
        QByteArray line = in.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        lines << QString::fromLocal8Bit(line);
    }
    return lines;
}

QStringList readStdinSecrets(const QStringList &prompts)
{
    // Without a terminal, or when its settings cannot be read, nothing could be restored later, so
    // the lines are read plainly.
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        return readStdinLines(int(prompts.size()));

    struct sigaction restore = {};
    restore.sa_handler = restoreAndRaise;
    sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < std::size(restoredSignals); ++i)
        ::sigaction(restoredSignals[i], &restore, &previousActions[i]);
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL; // the Enter still moves to the next line
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);

    QStringList secrets;
    for (const QString &prompt : prompts) {
        std::fprintf(stderr, "kelvo-cli: %s: ", printableText(prompt).toLocal8Bit().constData());
        std::fflush(stderr);
        secrets << readTerminalLine();
    }

    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    for (std::size_t i = 0; i < std::size(restoredSignals); ++i)
        ::sigaction(restoredSignals[i], &previousActions[i], nullptr);
    return secrets;
}
