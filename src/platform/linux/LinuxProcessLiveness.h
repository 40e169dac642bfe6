#pragma once

#include "platform/ProcessLiveness.h"

// Processes as /proc shows them.
class LinuxProcessLiveness : public ProcessLiveness
{
public:
    QString startMark(qint64 pid) const override;
};
