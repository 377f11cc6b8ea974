// Date-time values as days since 1899-12-30 00:00 local time, and their stored and shown texts.
#pragma once

#include <cstdint>
#include <string>

// Day number of 1970-01-01 on the date-time scale.
constexpr double kUnixEpochDay = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

struct TDateTimeParts {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

// Splits a date-time into calendar parts, rounded to the nearest millisecond.
TDateTimeParts DecodeDateTime(double dateTime);
double EncodeDateTime(const TDateTimeParts& parts);

// 25569 + (seconds + microseconds / 1e6) / 86400 + offsetDays: a capture time stamp counted from
// 1970-01-01 UTC, moved into local time by the offset.
// Inline: a replay converts every packet's time stamp.
inline double UnixTimeToDateTime(double unixSeconds, double offsetDays)
{
    return kUnixEpochDay + unixSeconds / kSecondsPerDay + offsetDays;
}

// The local time zone's offset from UTC in days (east positive), as in force at unixSeconds.
double LocalTimeOffsetDays(int64_t unixSeconds);

// Capture time stamps to local date-times with the offset in force at each stamp, so that a
// capture spanning a daylight-saving change (or replayed in another season) keeps local times
// right. The offset is looked up once per quarter hour of stamps: zones change offset only on
// quarter-hour boundaries.
class TLocalTimeConverter {
public:
    double ToDateTime(uint32_t seconds, uint32_t microseconds)
    {
        const int64_t quarter = seconds / 900;
        if (quarter != quarter_) {
            quarter_ = quarter;
            offsetDays_ = LocalTimeOffsetDays(seconds);
        }
        return UnixTimeToDateTime(static_cast<double>(seconds) + static_cast<double>(microseconds) / 1e6, offsetDays_);
    }

private:
    int64_t quarter_ = -1;
    double offsetDays_ = 0.0;
};

// The current local wall-clock time.
double NowDateTime();

std::string TimeToText(double dateTime);       // "hh:nn:ss:zzz"
std::string LogTimeText(double dateTime);      // "hh:nn:ss.zzz", the live log's form
std::string DateText(double dateTime);         // "yyyy/mm/dd", as stored
std::string TimeOfDayText(double dateTime);    // "hh:nn:ss", as stored
// The same eight characters into a caller's buffer: no allocation, no formatting library.
void TimeOfDayChars(double dateTime, char (&out)[8]);
std::string HourMinuteText(double dateTime);   // "hh:nn", chart labels
