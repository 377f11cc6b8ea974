// CPU time used so far, by this process or by the calling thread, for the benchmarks' figures.
#pragma once

#include <ctime>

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

} // namespace bench
