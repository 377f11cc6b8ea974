// The purge's view of time: the wall clock watched against a monotonic clock, so that a jump is logged and never deletes history.
#pragma once

#include "collector/notice.h"

#include <memory>
#include <optional>
#include <string>

// The two clocks the purge reads. Tests give fake ones.
class TPurgeClock {
public:
    virtual ~TPurgeClock() = default;
    // Seconds since 1970-01-01 UTC (the system clock, which an administrator or NTP may step).
    virtual double WallSeconds() = 0;
    // Seconds of a clock that only goes forward, suspended time included (CLOCK_BOOTTIME).
    virtual double MonotonicSeconds() = 0;
};

// The system's clocks.
std::shared_ptr<TPurgeClock> SystemPurgeClock();

// A step of the wall clock against the monotonic one larger than this is a jump worth a line in
// the log. An hour and less is left alone: a daylight-saving change moves local time, not these
// clocks, and NTP slews small errors.
constexpr double kClockJumpSeconds = 3600.0;

// Watches the wall clock from the collector's start. The purge counts days from the earlier of
// the wall clock and the start's wall clock advanced by the monotonic clock: a forward jump of
// the wall clock (a mistyped date, a bad time server) therefore deletes nothing a steady clock
// would have kept, until the collector is started again with the clock as it then is; a backward
// jump makes the purge keep more, never less. Both are logged once when seen.
class TWallClockWatch {
public:
    explicit TWallClockWatch(std::shared_ptr<TPurgeClock> clock);

    // A line for the log when the wall clock jumped by more than kClockJumpSeconds since the
    // previous call (or the start); nothing otherwise.
    std::optional<TNotice> Check();
    // The moment the purge counts from, in seconds since 1970 UTC.
    double PurgeSeconds();
    // The same as a local date-time (days since 1899-12-30), the form the purge's cutoff takes.
    double PurgeDateTime();

private:
    std::shared_ptr<TPurgeClock> clock_;
    double startWall_;
    double startMonotonic_;
    double lastWall_;
    double lastMonotonic_;
};
