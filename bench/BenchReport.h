#pragma once

// What every comparison benchmark prints beside its figures, so that a reader can check them on
// another machine: the exact command, the machine's load while it ran, each program's median,
// and the median and interquartile range of the per-pair ratios of interleaved runs (a pair is
// one run of each program back to back, so a busy moment weighs on both sides of its ratio).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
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

// The processors this process may use, in order (and, given a set, that set); empty when they
// cannot be read.
inline std::vector<int> allowedProcessors(cpu_set_t *set = nullptr)
{
    cpu_set_t allowed;
    std::vector<int> out;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return out;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            out.push_back(cpu);
    if (set)
        *set = allowed;
    return out;
}

// Keeps the calling thread to one processor (a child between fork and exec: the whole process);
// false when the system refuses. Only system calls: safe in a child before exec.
inline bool keepToProcessor(int cpu)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

// How long one fixed loop takes on each processor the benchmark may use, one processor at a time:
// "0: 15.2 ms, 1: 41.0 ms". On a virtual machine one processor can run several times slower than
// the other for minutes while the load stays low; a program that starts on two threads then meets
// the slow one every time, a one-thread program only when it is placed there, and their ratio
// moves with it.
inline std::string processorSpeeds()
{
    const std::vector<int> processors = allowedProcessors();
    if (processors.empty())
        return "unknown";
    std::string text;
    for (int cpu : processors) {
        double ms = -1;
        std::thread([cpu, &ms] {
            if (!keepToProcessor(cpu))
                return;
            const auto start = std::chrono::steady_clock::now();
            volatile unsigned long sum = 0;
            for (unsigned long i = 0; i < 50'000'000UL; ++i)
                sum = sum + i;
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }).join();
        char part[64];
        if (ms < 0)
            std::snprintf(part, sizeof part, "%s%d: not measured", text.empty() ? "" : ", ", cpu);
        else
            std::snprintf(part, sizeof part, "%s%d: %.1f ms", text.empty() ? "" : ", ", cpu, ms);
        text += part;
    }
    return text;
}

// The command line as it was given, the load at the start and each processor's speed.
inline void printCommand(int argc, char *argv[])
{
    std::printf("command:");
    for (int i = 0; i < argc; ++i)
        std::printf(" %s", argv[i]);
    std::printf("\nload at the start (/proc/loadavg): %s; %ld CPUs; a fixed loop on each: %s\n",
                loadAverage().c_str(), sysconf(_SC_NPROCESSORS_ONLN), processorSpeeds().c_str());
    std::fflush(stdout);
}

inline void printLoad(const char *when)
{
    std::printf("load %s (/proc/loadavg): %s; a fixed loop on each processor: %s\n", when, loadAverage().c_str(),
                processorSpeeds().c_str());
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
