// Date-time values on the days-since-1899-12-30 scale and their texts.
#include "capture/date_time.h"

#include "support/time_zone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

TEST(DateTime, TextsOfKnownValues)
{
    const struct {
        double value;
        const char* date;
        const char* time;
        const char* withMs;
        const char* log;
        const char* hourMinute;
    } cases[] = {
        {0.0, "1899/12/30", "00:00:00", "00:00:00:000", "00:00:00.000", "00:00"},
        {kUnixEpochDay, "1970/01/01", "00:00:00", "00:00:00:000", "00:00:00.000", "00:00"},
        {kUnixEpochDay + 0.5, "1970/01/01", "12:00:00", "12:00:00:000", "12:00:00.000", "12:00"},
        {46000.0 + (9 * 3600 + 5 * 60 + 7.042) / 86400.0, "2025/12/09", "09:05:07", "09:05:07:042", "09:05:07.042", "09:05"},
        // Rounded to the millisecond first, so the last half millisecond of a day is the next day.
        {46000.0 + (86400 - 0.0004) / 86400.0, "2025/12/10", "00:00:00", "00:00:00:000", "00:00:00.000", "00:00"},
        {46000.0 + (86400 - 0.6) / 86400.0, "2025/12/09", "23:59:59", "23:59:59:400", "23:59:59.400", "23:59"},
        {kUnixEpochDay + 11016.0, "2000/02/29", "00:00:00", "00:00:00:000", "00:00:00.000", "00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateText(c.value), c.date) << c.value;
        EXPECT_EQ(TimeOfDayText(c.value), c.time) << c.value;
        EXPECT_EQ(TimeToText(c.value), c.withMs) << c.value;
        EXPECT_EQ(LogTimeText(c.value), c.log) << c.value;
        EXPECT_EQ(HourMinuteText(c.value), c.hourMinute) << c.value;
    }
}

TEST(DateTime, EncodeDecodeRoundTrip)
{
    for (const TDateTimeParts parts : {TDateTimeParts{2026, 12, 11, 23, 59, 41, 0}, TDateTimeParts{1970, 1, 1, 0, 0, 0, 1},
                                       TDateTimeParts{2038, 1, 19, 3, 14, 8, 999}, TDateTimeParts{2100, 3, 1, 12, 0, 0, 500}}) {
        const TDateTimeParts back = DecodeDateTime(EncodeDateTime(parts));
        EXPECT_EQ(back.Year, parts.Year);
        EXPECT_EQ(back.Month, parts.Month);
        EXPECT_EQ(back.Day, parts.Day);
        EXPECT_EQ(back.Hour, parts.Hour);
        EXPECT_EQ(back.Minute, parts.Minute);
        EXPECT_EQ(back.Second, parts.Second);
        EXPECT_EQ(back.Millisecond, parts.Millisecond);
    }
}

TEST(DateTime, CaptureTimeStampWithOffset)
{
    // 0 s and 500000 us, 8 hours east of UTC.
    const double value = UnixTimeToDateTime(0.5, 480.0 / 1440.0);
    EXPECT_DOUBLE_EQ(value, 25569 + 0.5 / 86400 + 480.0 / 1440.0);
    EXPECT_EQ(TimeToText(value), "08:00:00:500");
}

TEST(DateTime, LocalOffsetFollowsTheTimeZone)
{
    {
        TScopedTimeZone taipei("Asia/Taipei");
        EXPECT_DOUBLE_EQ(LocalTimeOffsetDays(1'765'000'000), 8.0 / 24.0);
    }
    TScopedTimeZone utc("UTC");
    EXPECT_DOUBLE_EQ(LocalTimeOffsetDays(1'765'000'000), 0.0);
}

// Time stamps on both sides of a daylight-saving change keep their own local time.
TEST(DateTime, ConverterFollowsDaylightSavingChanges)
{
    TScopedTimeZone berlin("Europe/Berlin");
    TLocalTimeConverter converter;
    // 2026-03-29 00:59:59 UTC is 01:59:59 CET; one second later it is 03:00:00 CEST.
    const uint32_t change = 1'774'746'000;
    EXPECT_EQ(TimeOfDayText(converter.ToDateTime(change - 1, 0)), "01:59:59");
    EXPECT_EQ(TimeOfDayText(converter.ToDateTime(change, 0)), "03:00:00");
    EXPECT_EQ(TimeToText(converter.ToDateTime(change + 1, 250'000)), "03:00:01:250");
}

// Values no clock gives: not-a-number reads as the zero date, magnitudes past the millisecond
// range are clamped, and a negative value counts whole days down with the fraction as time.
TEST(DateTime, NonFiniteAndExtremeValues)
{
    const struct {
        double value;
        const char* date;
        const char* time;
    } cases[] = {
        {double(NAN), "1899/12/30", "00:00:00"},
        {double(INFINITY), "1899/12/30", "00:00:00"},
        {-double(INFINITY), "1899/12/30", "00:00:00"},
        {1e300, "24643063/01/22", "00:00:00"},
        {-1e300, "-24639264/12/07", "00:00:00"},
        {-1.5, "1899/12/28", "12:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateText(c.value), c.date) << c.value;
        EXPECT_EQ(TimeOfDayText(c.value), c.time) << c.value;
    }
}

} // namespace
