// Dates of the statistics views: the stored text form, the mode words, and the quick date ranges.
#pragma once

#include <QDate>
#include <QString>

#include <span>

enum class TTrafficMode;

// "yyyy/MM/dd": the form ov_traffic stores its dates in, which every date box shows.
inline const QString kDateFormat = QStringLiteral("yyyy/MM/dd");
QString DateText(const QDate& date);

// The mode a mode word names: "sendlen" and "send" are send mode, any other word receive mode
// (the windows' query entries take either vocabulary).
TTrafficMode TrafficModeOf(const QString& word);
// The word a drill-down's ShowDetail and a report's PrintReport take: "send" or "rec".
QString ModeWord(TTrafficMode mode);

// The ranges offered beside the date boxes. Weeks start on Monday.
enum class TQuickRange { Today, Yesterday, ThisWeek, LastWeek, ThisMonth, LastMonth, Last7Days, Last30Days };

struct TQuickRangeEntry {
    TQuickRange Range;
    const char* Caption;   // UTF-8, translated in the context "TrafficDates"
};
// In the order the menu lists them: 今天, 昨天, 本週, 上週, 本月, 上月, 最近 7 天, 最近 30 天.
std::span<const TQuickRangeEntry> QuickRanges();

struct TDateRange {
    QDate Start;
    QDate End;
    bool operator==(const TDateRange&) const = default;
};
// The first and last day of a range as seen on `today`; ranges that reach today end on it.
TDateRange QuickRangeDates(TQuickRange range, const QDate& today);
