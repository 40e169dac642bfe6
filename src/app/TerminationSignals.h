#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP delivered on the main loop: the handler only writes the signal's
// number into a pipe, and received() is emitted from the loop, where the shutdown may run. One
// instance per process; the earlier handlers come back when it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or a handler could not be set up (the signals then end the process as
    // before).
    bool installed() const { return m_installed; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPipe();

    bool m_ownsPipe = false;
    bool m_installed = false;
    QSocketNotifier *m_notifier = nullptr;
};
