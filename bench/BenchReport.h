#pragma once

// What every comparison benchmark prints beside its figures, so that a reader can check them on
// another machine: the exact command, the machine's load while it ran, each program's median,
// and the median and interquartile range of the per-pair ratios of interleaved runs (a pair is
// one run of each program back to back, so a busy moment weighs on both sides of its ratio).

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace BenchReport {

// The quantile q (0..1) of the values, interpolated between neighbours.
inline double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const size_t below = size_t(at);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

inline double median(const std::vector<double> &values)
{
    return quantile(values, 0.5);
}

// "/proc/loadavg" as the kernel writes it: the 1, 5 and 15 minute load averages, the runnable and
// all tasks, the last process id.
inline std::string loadAverage()
{
    std::string text;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        char buffer[128] = {};
        if (std::fgets(buffer, sizeof buffer, f))
            text = buffer;
        std::fclose(f);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? std::string("unknown") : text;
}

// The command line as it was given, and the load at the start.
inline void printCommand(int argc, char *argv[])
{
    std::printf("command:");
    for (int i = 0; i < argc; ++i)
        std::printf(" %s", argv[i]);
    std::printf("\nload at the start (/proc/loadavg): %s; %ld CPUs\n", loadAverage().c_str(),
                sysconf(_SC_NPROCESSORS_ONLN));
}

inline void printLoad(const char *when)
{
    std::printf("load %s (/proc/loadavg): %s\n", when, loadAverage().c_str());
}

// "label: A median X unit, B median Y unit; A/B per pair: median R (IQR Q1-Q3, n pairs)".
inline void printPairs(const char *label, const char *a, const std::vector<double> &aValues, const char *b,
                       const std::vector<double> &bValues, const char *unit)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < aValues.size() && i < bValues.size(); ++i)
        if (bValues[i] > 0)
            ratios.push_back(aValues[i] / bValues[i]);
    std::printf("%s: %s median %.1f %s, %s median %.1f %s; %s/%s per pair: median %.2f (IQR %.2f-%.2f, %zu pairs)\n",
                label, a, median(aValues), unit, b, median(bValues), unit, a, b, median(ratios),
                quantile(ratios, 0.25), quantile(ratios, 0.75), ratios.size());
}

} // namespace BenchReport
