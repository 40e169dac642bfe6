#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The built kelvo-cli (KELVO_CLI) run as from a terminal: its standard input and standard error
// are a pseudo-terminal the test types into and reads from (with the terminal's own echo, as a
// user sees it); standard output stays a pipe.
class TerminalProcess
{
public:
    TerminalProcess();
    ~TerminalProcess();

    // False when no pseudo-terminal could be had.
    bool start(const QStringList &args, const QProcessEnvironment &environment);
    // Types text at the terminal.
    void type(const QByteArray &text);
    // Waits until the terminal shows text (what the program wrote to stderr and what the terminal
    // echoed); false after timeoutMs.
    bool waitForScreen(const QString &text, int timeoutMs);
    QString screen();
    // Waits for the end; the exit status, or -1 when it did not end in time.
    int finish(int timeoutMs);
    QString out();

private:
    void drain();

    QProcess m_process;
    int m_master = -1;
    QString m_slavePath;
    QByteArray m_screen;
    QByteArray m_out;
};
