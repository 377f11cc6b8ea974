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
    double MonotonicSeconds() override { return Seconds(CLOCK_BOOTTIME); }

private:
    static double Seconds(clockid_t clock)
    {
        timespec now{};
        clock_gettime(clock, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }
};

double LocalDateTime(double unixSeconds)
{
    return UnixTimeToDateTime(unixSeconds, LocalTimeOffsetDays(static_cast<int64_t>(std::floor(unixSeconds))));
}

std::string LocalText(double unixSeconds)
{
    const double dateTime = LocalDateTime(unixSeconds);
    return DateText(dateTime) + " " + TimeOfDayText(dateTime);
}

// "30 days 2 h 5 min": the size of a jump.
std::string Span(double seconds)
{
    const auto whole = static_cast<long long>(std::llround(std::fabs(seconds)));
    const long long days = whole / 86400, hours = whole % 86400 / 3600, minutes = whole % 3600 / 60;
    std::string text;
    if (days > 0) text += std::to_string(days) + (days == 1 ? " day " : " days ");
    text += std::to_string(hours) + " h " + std::to_string(minutes) + " min";
    return text;
}

} // namespace

std::shared_ptr<TPurgeClock> SystemPurgeClock()
{
    return std::make_shared<TSystemPurgeClock>();
}

TWallClockWatch::TWallClockWatch(std::shared_ptr<TPurgeClock> clock)
    : clock_(clock ? std::move(clock) : SystemPurgeClock()),
      startWall_(clock_->WallSeconds()),
      startMonotonic_(clock_->MonotonicSeconds()),
      lastWall_(startWall_),
      lastMonotonic_(startMonotonic_)
{
}

std::optional<std::string> TWallClockWatch::Check()
{
    const double wall = clock_->WallSeconds();
    const double monotonic = clock_->MonotonicSeconds();
    const double jump = (wall - lastWall_) - (monotonic - lastMonotonic_);
    const double before = lastWall_ + (monotonic - lastMonotonic_);
    lastWall_ = wall;
    lastMonotonic_ = monotonic;
    if (std::fabs(jump) <= kClockJumpSeconds) return std::nullopt;
    std::string line = "The wall clock jumped " + std::string(jump > 0 ? "forward" : "back") + " by " + Span(jump) +
                       " (from about " + LocalText(before) + " to " + LocalText(wall) + ")";
    if (jump > 0) line += "; the purge counts days from the steady clock, " + LocalText(PurgeSeconds()) + ", until the next start";
    return line;
}

double TWallClockWatch::PurgeSeconds()
{
    const double steady = startWall_ + (clock_->MonotonicSeconds() - startMonotonic_);
    return std::min(clock_->WallSeconds(), steady);
}

double TWallClockWatch::PurgeDateTime()
{
    return LocalDateTime(PurgeSeconds());
}
