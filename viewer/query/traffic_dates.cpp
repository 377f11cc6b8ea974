// Dates of the statistics views: the stored text form, the mode words, and the quick date ranges.
#include "viewer/query/traffic_dates.h"

#include "viewer/query/statistics_query.h"

#include <QCoreApplication>

namespace {

// The order of this table is the menu's order. The captions are only marked for translation here;
// they are translated where they are shown.
constexpr TQuickRangeEntry kQuickRanges[] = {
    {TQuickRange::Today, QT_TRANSLATE_NOOP("TrafficDates", "今天")},
    {TQuickRange::Yesterday, QT_TRANSLATE_NOOP("TrafficDates", "昨天")},
    {TQuickRange::ThisWeek, QT_TRANSLATE_NOOP("TrafficDates", "本週")},
    {TQuickRange::LastWeek, QT_TRANSLATE_NOOP("TrafficDates", "上週")},
    {TQuickRange::ThisMonth, QT_TRANSLATE_NOOP("TrafficDates", "本月")},
    {TQuickRange::LastMonth, QT_TRANSLATE_NOOP("TrafficDates", "上月")},
    {TQuickRange::Last7Days, QT_TRANSLATE_NOOP("TrafficDates", "最近 7 天")},
    {TQuickRange::Last30Days, QT_TRANSLATE_NOOP("TrafficDates", "最近 30 天")},
};

}

QString DateText(const QDate& date)
{
    return date.toString(kDateFormat);
}

QString ModeWord(TTrafficMode mode)
{
    // Every mode other than Send reads "rec".
    return mode == TTrafficMode::Send ? QStringLiteral("send") : QStringLiteral("rec");
}

std::optional<TTrafficMode> TrafficModeOf(const QString& word)
{
    // Inverts ModeWord by trying both modes; the match is exact and case-sensitive, so "Send" or
    // "receive" give nothing.
    for (const TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive})
        if (word == ModeWord(mode)) return mode;
    return std::nullopt;
}

std::span<const TQuickRangeEntry> QuickRanges()
{
    return kQuickRanges;
}

TDateRange QuickRangeDates(TQuickRange range, const QDate& today)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday. A Wednesday (3) steps back 2 days, and a
    // Sunday (7) steps back 6, so a Sunday belongs to the week that began the Monday before.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate firstOfMonth(today.year(), today.month(), 1);
    switch (range) {
    case TQuickRange::Today: return {today, today};
    case TQuickRange::Yesterday: return {today.addDays(-1), today.addDays(-1)};
    case TQuickRange::ThisWeek: return {monday, today};
    // The seven days up to the Sunday before this week's Monday.
    case TQuickRange::LastWeek: return {monday.addDays(-7), monday.addDays(-1)};
    case TQuickRange::ThisMonth: return {firstOfMonth, today};
    // The day before this month's 1st is the last day of the previous month, whatever its length,
    // so no month lengths are needed.
    case TQuickRange::LastMonth: return {firstOfMonth.addMonths(-1), firstOfMonth.addDays(-1)};
    // Six days back plus today makes seven days; Last30Days likewise reaches 29 days back.
    case TQuickRange::Last7Days: return {today.addDays(-6), today};
    case TQuickRange::Last30Days: return {today.addDays(-29), today};
    }
    // Reached only by a value outside the listed ranges; it answers with today alone.
    return {today, today};
}
