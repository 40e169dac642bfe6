/*
 * Computes a time multiplier once per process, on first use, and applies it to millisecond values.
 */
#include "core/Intervals.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace Intervals {

double scale()
{
    static const double factor = [] {
        bool ok = false;
        const double f = qEnvironmentVariable("KELVO_TIME_SCALE").toDouble(&ok);
        return ok && f > 0 ? f : 1.0;
    }();
    return factor;
}

int scaled(int ms)
{
    // At factor 0.01, 30 ms becomes 0.3, rounds to 0 and is raised to 1.
    return std::max(1, int(std::lround(ms * scale())));
}

} // namespace Intervals
