#pragma once

#include <QStringList>

// The next count lines of standard input, without their line breaks (fewer at its end). Secrets
// come this way, never on the command line.
QStringList readStdinLines(int count);
