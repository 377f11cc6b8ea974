// CPU time used so far, by this process or by the calling thread, and the load average, for the benchmarks' figures.
#pragma once

#include <ctime>
#include <fstream>
#include <string>

namespace bench {

inline double SecondsOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// User and system time of every thread of this process.
inline double ProcessCpuSeconds()
{
    return SecondsOf(CLOCK_PROCESS_CPUTIME_ID);
}

inline double ThreadCpuSeconds()
{
    return SecondsOf(CLOCK_THREAD_CPUTIME_ID);
}

// The one-minute load average (/proc/loadavg): a late timer on a loaded machine may be the
// scheduler's doing.
inline std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one;
    file >> one;
    return one;
}

} // namespace bench
