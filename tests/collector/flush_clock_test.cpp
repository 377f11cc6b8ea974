// The flush tick counter and the replay clock.
#include "collector/flush_clock.h"

#include <gtest/gtest.h>

namespace {

int TicksUntilFlush(TFlushTickCounter& counter)
{
    for (int ticks = 1; ticks < 1000; ++ticks)
        if (counter.Tick()) return ticks;
    return -1;
}

TEST(FlushTickCounter, FlushesOnEverySixtyFirstTick)
{
    TFlushTickCounter counter;
    EXPECT_EQ(TicksUntilFlush(counter), 61);
    EXPECT_EQ(counter.FlushTickCount(), 0);
    EXPECT_EQ(TicksUntilFlush(counter), 61);
}

TEST(FlushTickCounter, CountSurvivesAStop)
{
    // Stopped at 40: the next flush comes 21 ticks after monitoring starts again.
    TFlushTickCounter counter;
    for (int i = 0; i < 40; ++i) ASSERT_FALSE(counter.Tick());
    EXPECT_EQ(counter.FlushTickCount(), 40);
    EXPECT_EQ(TicksUntilFlush(counter), 21);
}

TEST(FlushTickCounter, JumpsOfManyTicks)
{
    const struct {
        int start;
        int64_t ticks;
        bool flush;
        int after;
    } cases[] = {
        {0, 60, false, 60}, {0, 61, true, 0}, {40, 20, false, 60}, {40, 21, true, 0},
        {0, 122, true, 0},  {5, 1'000'000'007, true, static_cast<int>((5 + 1'000'000'007LL) % 61)},
        {10, 0, false, 10}, {10, -5, false, 10},
    };
    for (const auto& c : cases) {
        TFlushTickCounter counter;
        counter.Advance(c.start);
        EXPECT_EQ(counter.Advance(c.ticks), c.flush) << c.start << "+" << c.ticks;
        EXPECT_EQ(counter.FlushTickCount(), c.after) << c.start << "+" << c.ticks;
    }
}

TEST(FlushTickCounter, TellsWhichTickMadeTheFlushDue)
{
    TFlushTickCounter counter;
    counter.Advance(40);
    EXPECT_EQ(counter.FlushDueAt(20), 0);    // count 60
    EXPECT_EQ(counter.FlushDueAt(5), 1);     // the first of them
    EXPECT_EQ(counter.FlushTickCount(), 4);
    EXPECT_EQ(counter.FlushDueAt(1000), 57);
}

TEST(ReplayClock, FollowsTheTimeStamps)
{
    TReplayClock clock;
    EXPECT_EQ(clock.Advance(1000.25), 0);   // anchors
    EXPECT_EQ(clock.Advance(1000.9), 0);
    EXPECT_EQ(clock.Advance(1001.3), 1);
    EXPECT_EQ(clock.Advance(1001.2), 0);    // slightly back: same second
    EXPECT_EQ(clock.Advance(1004.26), 3);
    EXPECT_DOUBLE_EQ(clock.TickTime(), 1004.25);
    EXPECT_DOUBLE_EQ(clock.LatestTime(), 1004.26);
}

TEST(ReplayClock, JumpsAndBadStamps)
{
    TReplayClock clock;
    clock.Advance(1'700'000'000.0);
    // Years forward: one step, not one per second.
    EXPECT_EQ(clock.Advance(1'800'000'000.5), 100'000'000);
    // Years back: the clock starts again from there instead of waiting.
    EXPECT_EQ(clock.Advance(1'000.0), 0);
    EXPECT_EQ(clock.Advance(1'002.0), 2);
    EXPECT_EQ(clock.Advance(std::nan("")), 0);
    EXPECT_EQ(clock.Advance(1'003.0), 1);
}

} // namespace
