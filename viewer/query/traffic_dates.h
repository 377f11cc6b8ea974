// Dates of the statistics views: the stored text form, the mode words, and the quick date ranges.
#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <span>

enum class TTrafficMode;

// "yyyy/MM/dd": the form ov_traffic stores its dates in, which every date box shows.
inline const QString kDateFormat = QStringLiteral("yyyy/MM/dd");
QString DateText(const QDate& date);

// The words of the modes, "send" and "rec", where a mode leaves the program or comes into it as
// text: trafview --export's --mode and the names of exported and printed files. Between the
// windows and the queries the mode is a TTrafficMode.
QString ModeWord(TTrafficMode mode);
// The mode a word names; nothing for any other word.
std::optional<TTrafficMode> TrafficModeOf(const QString& word);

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
