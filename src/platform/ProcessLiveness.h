#pragma once

#include <QString>

// Whether a process of this computer still runs. Always the real system, on the simulated
// platform too: another run of this program (the writer of the recovery journal) is a real
// process however the network is played.
class ProcessLiveness
{
public:
    virtual ~ProcessLiveness() = default;
    // An opaque mark of when the process started, so a reused process id is told apart from the
    // process that wrote a record; empty when no such process runs.
    virtual QString startMark(qint64 pid) const = 0;
};
