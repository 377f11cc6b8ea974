// The one-second tick that drives the flush, counted live or on a capture file's own clock.
#pragma once

#include <cmath>
#include <cstdint>

// Counts ticks while monitoring and says when a flush falls due: on every 61st tick, counted
// across stops and starts (the count is never reset by them).
class TFlushTickCounter {
public:
    static constexpr int32_t kFlushAfter = 60;   // a flush when the count goes past this

    int32_t FlushTickCount() const { return count_; }

    // One tick; true when a flush is due now.
    bool Tick() { return Advance(1); }

    // Several ticks at once (a capture clock that jumped); true when a flush fell due among
    // them. Only one flush is needed: the ones after it would find nothing accounted.
    bool Advance(int64_t ticks) { return FlushDueAt(ticks) > 0; }

    // Advances like Advance; returns which of the ticks (1 for the first) made the flush due,
    // or 0 when none did.
    int64_t FlushDueAt(int64_t ticks)
    {
        if (ticks <= 0) return 0;
        const int64_t due = kFlushAfter + 1 - count_;
        const int64_t total = count_ + ticks;
        count_ = static_cast<int32_t>(total % (kFlushAfter + 1));
        return ticks >= due ? due : 0;
    }

private:
    int32_t count_ = 0;
};

// The replay's clock: it follows the packets' time stamps (seconds since 1970, UTC) and turns
// them into whole ticks. Stamps that go back a little are counted in the current second; a stamp
// more than a flush interval back (a capture restarted, or merged files) re-anchors the clock
// rather than stopping it until the old time comes round again. Jumps forward of any size cost
// one step, not one per second.
class TReplayClock {
public:
    static constexpr double kReanchorBack = 61.0;

    bool Started() const { return started_; }
    // Time of the latest tick.
    double TickTime() const { return tickTime_; }
    // The latest time stamp seen (the end-of-file flush is stamped with it).
    double LatestTime() const { return latest_; }

    // The ticks that elapse when a packet stamped `seconds` arrives.
    int64_t Advance(double seconds)
    {
        if (!std::isfinite(seconds)) return 0;
        if (!started_ || seconds < tickTime_ - kReanchorBack) {
            started_ = true;
            tickTime_ = seconds;
            latest_ = seconds;
            return 0;
        }
        if (seconds > latest_) latest_ = seconds;
        if (seconds < tickTime_ + 1.0) return 0;
        const double elapsed = std::floor(seconds - tickTime_);
        tickTime_ += elapsed;
        return static_cast<int64_t>(elapsed);
    }

private:
    bool started_ = false;
    double tickTime_ = 0.0;
    double latest_ = 0.0;
};
