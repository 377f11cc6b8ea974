// Date-time conversions on the days-since-1899-12-30 scale.
#include "capture/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr int64_t kMillisecondsPerDay = 86'400'000;
// Integer twin of kUnixEpochDay: DecodeDateTime subtracts it to get days since 1970-01-01 for
// CivilFromDays, and EncodeDateTime adds it back to DaysFromCivil's result.
constexpr int64_t kEpochDayNumber = 25569;

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
void CivilFromDays(int64_t days, int& year, int& month, int& day)
{
    days += 719468;
    // Subtracting 146096 first makes the division round down for negative days. Traced for days 0:
    // era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, monthPrime 10, giving day 1, month 1,
    // year 1970.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthPrime = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthPrime + 2) / 5 + 1);
    // Months are counted from March, so monthPrime 10 and 11 are January and February, which
    // belong to the following year.
    month = static_cast<int>(monthPrime < 10 ? monthPrime + 3 : monthPrime - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

int64_t DaysFromCivil(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int64_t FloorDiv(int64_t value, int64_t divisor)
{
    int64_t quotient = value / divisor;
    // Division truncates toward zero, so one is taken off when the remainder is nonzero and the
    // signs differ: FloorDiv(-1, 1000) is -1, not 0.
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --quotient;
    return quotient;
}

// Milliseconds since 1899-12-30 00:00, rounded to the nearest; 0 for a value that is no number.
int64_t TotalMilliseconds(double dateTime)
{
    if (!std::isfinite(dateTime)) return 0;
    // Beyond about +-25 million years the millisecond count would overflow; clamp instead.
    constexpr double kLimit = 9.0e9;
    if (dateTime > kLimit) dateTime = kLimit;
    if (dateTime < -kLimit) dateTime = -kLimit;
    return std::llround(dateTime * static_cast<double>(kMillisecondsPerDay));
}

} // namespace

TDateTimeParts DecodeDateTime(double dateTime)
{
    TDateTimeParts parts;
    if (!std::isfinite(dateTime)) return parts;
    const int64_t totalMs = TotalMilliseconds(dateTime);
    // Rounding comes before the split, so 23:59:59.9996 becomes 00:00:00.000 of the next day. For
    // 25569.5 the total is 2209204800000 ms, day 25569, and 43200000 ms into it: 1970-01-01 12:00.
    const int64_t dayNumber = FloorDiv(totalMs, kMillisecondsPerDay);
    // Because the day is floored, this remainder is never negative: -0.25 gives day -1 and
    // 64800000 ms, that is 1899-12-29 18:00.
    int64_t msOfDay = totalMs - dayNumber * kMillisecondsPerDay;
    CivilFromDays(dayNumber - kEpochDayNumber, parts.Year, parts.Month, parts.Day);
    parts.Hour = static_cast<int>(msOfDay / 3'600'000);
    msOfDay %= 3'600'000;
    parts.Minute = static_cast<int>(msOfDay / 60'000);
    msOfDay %= 60'000;
    parts.Second = static_cast<int>(msOfDay / 1000);
    parts.Millisecond = static_cast<int>(msOfDay % 1000);
    return parts;
}

double EncodeDateTime(const TDateTimeParts& parts)
{
    const int64_t dayNumber = DaysFromCivil(parts.Year, parts.Month, parts.Day) + kEpochDayNumber;
    const int64_t ms = ((int64_t{parts.Hour} * 60 + parts.Minute) * 60 + parts.Second) * 1000 + parts.Millisecond;
    // The fraction is always added to a floored day number, matching DecodeDateTime, so 1899-12-29
    // 18:00 encodes to -1 + 0.75 = -0.25.
    return static_cast<double>(dayNumber) + static_cast<double>(ms) / static_cast<double>(kMillisecondsPerDay);
}

double LocalTimeOffsetDays(int64_t unixSeconds)
{
    const std::time_t when = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    // A time localtime_r cannot convert counts as UTC; otherwise tm_gmtoff, in seconds east of
    // UTC, becomes days, so 3600 gives 1/24.
    if (localtime_r(&when, &local) == nullptr) return 0.0;
    return static_cast<double>(local.tm_gmtoff) / kSecondsPerDay;
}

double NowDateTime()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const int64_t micros = duration_cast<microseconds>(now.time_since_epoch()).count();
    // Floored, so a time before 1970 looks up the offset of the second containing it; the full
    // microsecond value still goes into the result.
    const int64_t seconds = FloorDiv(micros, 1'000'000);
    return UnixTimeToDateTime(static_cast<double>(micros) / 1e6, LocalTimeOffsetDays(seconds));
}

std::string TimeToText(double dateTime)
{
    const TDateTimeParts p = DecodeDateTime(dateTime);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%03d", p.Hour, p.Minute, p.Second, p.Millisecond);
    return text;
}

std::string LogTimeText(double dateTime)
{
    const TDateTimeParts p = DecodeDateTime(dateTime);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", p.Hour, p.Minute, p.Second, p.Millisecond);
    return text;
}

std::string DateText(double dateTime)
{
    const TDateTimeParts p = DecodeDateTime(dateTime);
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", p.Year, p.Month, p.Day);
    return text;
}

std::string TimeOfDayText(double dateTime)
{
    char text[8];
    TimeOfDayChars(dateTime, text);
    // TimeOfDayChars writes exactly eight characters and no terminator, so the string takes the
    // length explicitly.
    return std::string(text, sizeof text);
}

void TimeOfDayChars(double dateTime, char (&out)[8])
{
    const int64_t totalMs = TotalMilliseconds(dateTime);
    const int64_t msOfDay = totalMs - FloorDiv(totalMs, kMillisecondsPerDay) * kMillisecondsPerDay;
    // Milliseconds are truncated here, after the whole value was rounded to the millisecond:
    // 12:00:00.999 shows as 12:00:00.
    const auto seconds = static_cast<int>(msOfDay / 1000);
    const int parts[3] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    for (int i = 0; i < 3; ++i) {
        // Every part is below 60, so two digits suffice: 45296 seconds gives 12, 34, 56 and the
        // text 12:34:56.
        out[i * 3] = static_cast<char>('0' + parts[i] / 10);
        out[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
        if (i < 2) out[i * 3 + 2] = ':';
    }
}

std::string HourMinuteText(double dateTime)
{
    const TDateTimeParts p = DecodeDateTime(dateTime);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", p.Hour, p.Minute);
    return text;
}
