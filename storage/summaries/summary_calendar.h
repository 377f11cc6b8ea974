// Days in the stored form and the weeks and months the span tables sum.
#pragma once

#include "storage/summaries/summary_layouts.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A day in the stored form, "2026/11/05"; nothing for any other text.
std::optional<std::chrono::sys_days> ParseDay(std::string_view text);
std::string DayText(std::chrono::sys_days day);
// The month and the week (Monday to Sunday) a day belongs to.
std::array<TSummarySpan, 2> SpansOf(std::chrono::sys_days day);
// The month so far of the newest day: from the month's first day to it, once it is a week or more
// on (before that the weeks and days do as well); nothing otherwise.
std::optional<TSummarySpan> MonthSoFarOf(std::string_view newest);
// Whether a span is a month or a month so far (it starts on a month's first day, ends in that
// month and is no week).
bool IsMonthSpan(const TSummarySpan& span);
// The years summed whole for the newest day: the year before it, and its year so far up to the
// last day of the month before its own, once that is two months or more.
std::vector<TSummarySpan> YearSpansOf(std::string_view newest);
// Whether a span is a year or a year so far: from a year's first day to the end of a later month of it.
bool IsYearSpan(const TSummarySpan& span);
// The calendar months a span's days fall in, whole, in day order.
std::vector<TSummarySpan> MonthsOf(const TSummarySpan& span);
// Whether a span is a whole calendar month.
bool IsWholeMonth(const TSummarySpan& span);
// Whether the table sums the span as a whole: a week, month, month so far or year so far, or a
// whole month only (TSpanKinds).
bool TableSumsSpan(const TSummaryLayout& layout, const TSummarySpan& span);
// Days from first to last, for ordering spans longest first; 0 for a span that is no dates.
int64_t SpanDays(const TSummarySpan& span);
