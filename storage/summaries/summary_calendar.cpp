// Days in the stored form and the weeks and months the span tables sum.
#include "storage/summaries/summary_calendar.h"

#include <cstdio>

namespace chrono = std::chrono;

std::optional<chrono::sys_days> ParseDay(std::string_view text)
{
    // Only the exact ten-character form with slashes at offsets 4 and 7 gets past here; the digits
    // are checked below.
    if (text.size() != 10 || text[4] != '/' || text[7] != '/') return std::nullopt;
    int parts[3] = {0, 0, 0};
    // Each field is {offset, length}: four year digits, then two for the month and two for the
    // day.
    const std::pair<int, int> fields[3] = {{0, 4}, {5, 2}, {8, 2}};
    for (int i = 0; i < 3; ++i) {
        for (int at = fields[i].first; at < fields[i].first + fields[i].second; ++at) {
            if (text[static_cast<std::size_t>(at)] < '0' || text[static_cast<std::size_t>(at)] > '9') return std::nullopt;
            parts[i] = parts[i] * 10 + (text[static_cast<std::size_t>(at)] - '0');
        }
    }
    const chrono::year_month_day day{chrono::year(parts[0]), chrono::month(static_cast<unsigned>(parts[1])),
                                     chrono::day(static_cast<unsigned>(parts[2]))};
    // Rejects dates that parse as digits but do not exist, such as 2023/02/30 or month 13.
    if (!day.ok()) return std::nullopt;
    return chrono::sys_days(day);
}

std::string DayText(chrono::sys_days day)
{
    const chrono::year_month_day date(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02u/%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return text;
}

std::array<TSummarySpan, 2> SpansOf(chrono::sys_days day)
{
    const chrono::year_month_day date(day);
    const chrono::sys_days monthStart(date.year() / date.month() / 1);
    const chrono::sys_days monthEnd(date.year() / date.month() / chrono::last);
    // Weekday subtraction wraps modulo 7, so a Sunday steps back 6 days: Sunday 2024/03/10 gives
    // Monday 2024/03/04.
    const chrono::sys_days monday = day - (chrono::weekday(day) - chrono::Monday);
    // Index 0 is the month and index 1 the week; callers rely on this order.
    return {TSummarySpan{DayText(monthStart), DayText(monthEnd)}, TSummarySpan{DayText(monday), DayText(monday + chrono::days(6))}};
}

std::optional<TSummarySpan> MonthSoFarOf(std::string_view newest)
{
    const std::optional<chrono::sys_days> day = ParseDay(newest);
    if (!day) return std::nullopt;
    const TSummarySpan soFar{SpansOf(*day)[0].First, std::string(newest)};
    // The second ParseDay cannot fail because DayText made the text. Newest 2024/03/07 is 6 days
    // on and gives nothing; 2024/03/08 gives 2024/03/01 to 2024/03/08.
    if (*day - *ParseDay(soFar.First) < chrono::days(7)) return std::nullopt;
    return soFar;
}

bool IsMonthSpan(const TSummarySpan& span)
{
    const std::optional<chrono::sys_days> first = ParseDay(span.First);
    // Comparing Last as text works because the fixed-width zero-padded form sorts like the dates
    // it encodes.
    return first && chrono::year_month_day(*first).day() == chrono::day(1) && span.Last != DayText(*first + chrono::days(6)) &&
           span.Last <= SpansOf(*first)[0].Last;
}

std::vector<TSummarySpan> YearSpansOf(std::string_view newest)
{
    const std::optional<chrono::sys_days> day = ParseDay(newest);
    if (!day) return {};
    const chrono::year_month_day date(*day);
    const chrono::year year = date.year();
    std::vector<TSummarySpan> spans{{DayText(chrono::sys_days((year - chrono::years(1)) / chrono::January / 1)),
                                     DayText(chrono::sys_days((year - chrono::years(1)) / chrono::December / 31))}};
    // A year so far needs at least January complete, so it starts in March: newest 2024/03/15 adds
    // 2024/01/01 to 2024/02/29.
    if (date.month() > chrono::February) {
        const chrono::sys_days monthBefore(year / (date.month() - chrono::months(1)) / chrono::last);
        spans.push_back({DayText(chrono::sys_days(year / chrono::January / 1)), DayText(monthBefore)});
    }
    return spans;
}

bool IsYearSpan(const TSummarySpan& span)
{
    const std::optional<chrono::sys_days> first = ParseDay(span.First), last = ParseDay(span.Last);
    if (!first || !last) return false;
    const chrono::year_month_day from(*first), to(*last);
    // The end must be the last day of February or a later month in the same year.
    return from.month() == chrono::January && from.day() == chrono::day(1) && to.year() == from.year() &&
           to.month() > chrono::January && to == chrono::year_month_day(chrono::sys_days(to.year() / to.month() / chrono::last));
}

std::vector<TSummarySpan> MonthsOf(const TSummarySpan& span)
{
    std::vector<TSummarySpan> months;
    const std::optional<chrono::sys_days> first = ParseDay(span.First), last = ParseDay(span.Last);
    if (!first || !last) return months;
    // Each step jumps to the day after the current month's end, so every month is added once,
    // whole, even when the span covers only part of it.
    for (chrono::sys_days day = *first; day <= *last;) {
        const TSummarySpan month = SpansOf(day)[0];
        months.push_back(month);
        day = *ParseDay(month.Last) + chrono::days(1);
    }
    return months;
}

bool IsWholeMonth(const TSummarySpan& span)
{
    const std::optional<chrono::sys_days> first = ParseDay(span.First);
    if (!first) return false;
    const chrono::year_month_day day(*first);
    return day.day() == chrono::day(1) && span.Last == DayText(chrono::sys_days(day.year() / day.month() / chrono::last));
}

bool TableSumsSpan(const TSummaryLayout& layout, const TSummarySpan& span)
{
    // Only layouts that sum every span kind take years; the others take whole months only.
    if (IsYearSpan(span)) return layout.Spans == TSpanKinds::WeeksMonthsAndYears;
    return layout.Spans == TSpanKinds::WeeksMonthsAndYears || IsWholeMonth(span);
}

int64_t SpanDays(const TSummarySpan& span)
{
    const std::optional<chrono::sys_days> from = ParseDay(span.First), to = ParseDay(span.Last);
    // The count excludes the first day, so 2024/03/01 to 2024/03/31 gives 30.
    return from && to ? (*to - *from).count() : 0;
}
