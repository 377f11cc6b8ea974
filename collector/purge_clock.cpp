// The wall clock watched against the monotonic clock for the purge.
#include "collector/purge_clock.h"

#include "capture/date_time.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

class TSystemPurgeClock final : public TPurgeClock {
public:
    double WallSeconds() override { return Seconds(CLOCK_REALTIME); }
    // CLOCK_BOOTTIME keeps running while the machine is suspended, so a suspend does not appear as
    // a wall-clock jump.
    double MonotonicSeconds() override { return Seconds(CLOCK_BOOTTIME); }

private:
    static double Seconds(clockid_t clock)
    {
        // Zero-initialized, then filled in by clock_gettime.
        timespec now{};
        clock_gettime(clock, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }
};

double LocalDateTime(double unixSeconds)
{
    // The local offset is looked up for the whole second, floored, so -0.5 seconds uses the offset
    // of second -1.
    return UnixTimeToDateTime(unixSeconds, LocalTimeOffsetDays(static_cast<int64_t>(std::floor(unixSeconds))));
}

std::string LocalText(double unixSeconds)
{
    const double dateTime = LocalDateTime(unixSeconds);
    return DateText(dateTime) + " " + TimeOfDayText(dateTime);
}

// "30 days 2 h 5 min": the size of a jump.
TNotice Span(double seconds)
{
    // The sign is dropped because the caller's wording already says back or forward. For example,
    // 2,599,500 seconds gives 30 days, remainder 7,500 seconds, which is 2 h 5 min.
    const auto whole = static_cast<int64_t>(std::llround(std::fabs(seconds)));
    const int64_t days = whole / 86400, hours = whole % 86400 / 3600, minutes = whole % 3600 / 60;
    if (days == 0)
        return TNotice(QT_TRANSLATE_NOOP("TNotice", "%1 小時 %2 分"), "%1 h %2 min").Arg(hours).Arg(minutes);
    if (days == 1)
        return TNotice(QT_TRANSLATE_NOOP("TNotice", "1 天 %1 小時 %2 分"), "1 day %1 h %2 min").Arg(hours).Arg(minutes);
    return TNotice(QT_TRANSLATE_NOOP("TNotice", "%1 天 %2 小時 %3 分"), "%1 days %2 h %3 min").Arg(days).Arg(hours).Arg(minutes);
}

} // namespace

std::shared_ptr<TPurgeClock> SystemPurgeClock()
{
    return std::make_shared<TSystemPurgeClock>();
}

// clock_ is declared first, so it is set before startWall_ and startMonotonic_ read it; a null
// clock falls back to the system clocks.
TWallClockWatch::TWallClockWatch(std::shared_ptr<TPurgeClock> clock)
    : clock_(clock ? std::move(clock) : SystemPurgeClock()),
      startWall_(clock_->WallSeconds()),
      startMonotonic_(clock_->MonotonicSeconds()),
      lastWall_(startWall_),
      lastMonotonic_(startMonotonic_)
{
}

std::optional<TNotice> TWallClockWatch::Check()
{
    const double wall = clock_->WallSeconds();
    const double monotonic = clock_->MonotonicSeconds();
    // This is how far the wall clock moved beyond the monotonic clock. If the wall clock moved
    // 8,200 s while the monotonic clock moved 60 s, the jump is 8,140 s, which is forward and over
    // the threshold.
    const double jump = (wall - lastWall_) - (monotonic - lastMonotonic_);
    // This is where the wall clock would be had it only kept pace with the monotonic clock: a last
    // wall time of 1,000 plus 60 gives 1,060.
    const double before = lastWall_ + (monotonic - lastMonotonic_);
    // The baseline is updated before returning, so each jump is reported once and the next call
    // measures only from here.
    lastWall_ = wall;
    lastMonotonic_ = monotonic;
    if (std::fabs(jump) <= kClockJumpSeconds) return std::nullopt;
    if (jump < 0)
        return TNotice(QT_TRANSLATE_NOOP("TNotice", "系統時鐘往回跳了 %1（約從 %2 跳到 %3）"),
                       "The wall clock jumped back by %1 (from about %2 to %3)")
            .Arg(Span(jump))
            .Arg(LocalText(before))
            .Arg(LocalText(wall));
    return TNotice(QT_TRANSLATE_NOOP("TNotice", "系統時鐘往前跳了 %1（約從 %2 跳到 %3）；直到下次啟動，清除舊資料都以穩定時鐘的 %4 計算日期"),
                   "The wall clock jumped forward by %1 (from about %2 to %3); the purge counts days from the steady clock, %4, "
                   "until the next start")
        .Arg(Span(jump))
        .Arg(LocalText(before))
        .Arg(LocalText(wall))
        .Arg(LocalText(PurgeSeconds()));
}

double TWallClockWatch::PurgeSeconds()
{
    const double steady = startWall_ + (clock_->MonotonicSeconds() - startMonotonic_);
    // After a backward jump the wall clock is the smaller value and is used; after a forward jump
    // the steady estimate is smaller, so the purge's cutoff never runs ahead of it.
    return std::min(clock_->WallSeconds(), steady);
}

double TWallClockWatch::PurgeDateTime()
{
    return LocalDateTime(PurgeSeconds());
}
