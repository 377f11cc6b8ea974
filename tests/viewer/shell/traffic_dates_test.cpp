// Tests of the quick date ranges and the mode words.
#include "viewer/query/statistics_query.h"
#include "viewer/query/traffic_dates.h"

#include <gtest/gtest.h>

namespace {

// Parses with kDateFormat, so the case texts must use that format; a text that does not match
// gives an invalid date, and its case fails.
QDate Day(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), kDateFormat);
}

// Weeks run Monday to Sunday, and counted ranges include today. For 2026/03/04: Last7Days starts
// six days back, on 02/26. Last30Days starts 29 days back, on 02/03, because February 2026 has 28
// days. LastMonth ends on 02/28.
TEST(QuickRangeTest, EachRangeSeenFromAWednesdayAndFromTheFirstOfJanuary)
{
    // 2026/03/04 is a Wednesday; 2026/01/01 a Thursday whose week, month before and last 30 days
    // reach into the year before.
    const struct {
        const char* Today;
        TQuickRange Range;
        const char* Start;
        const char* End;
    } cases[] = {
        {"2026/03/04", TQuickRange::Today, "2026/03/04", "2026/03/04"},
        {"2026/03/04", TQuickRange::Yesterday, "2026/03/03", "2026/03/03"},
        {"2026/03/04", TQuickRange::ThisWeek, "2026/03/02", "2026/03/04"},
        {"2026/03/04", TQuickRange::LastWeek, "2026/02/23", "2026/03/01"},
        {"2026/03/04", TQuickRange::ThisMonth, "2026/03/01", "2026/03/04"},
        {"2026/03/04", TQuickRange::LastMonth, "2026/02/01", "2026/02/28"},
        {"2026/03/04", TQuickRange::Last7Days, "2026/02/26", "2026/03/04"},
        {"2026/03/04", TQuickRange::Last30Days, "2026/02/03", "2026/03/04"},
        {"2026/01/01", TQuickRange::Yesterday, "2025/12/31", "2025/12/31"},
        {"2026/01/01", TQuickRange::ThisWeek, "2025/12/29", "2026/01/01"},
        {"2026/01/01", TQuickRange::LastMonth, "2025/12/01", "2025/12/31"},
        {"2026/01/01", TQuickRange::Last30Days, "2025/12/03", "2026/01/01"},
        // A Monday's week starts on itself; a Sunday's on the Monday before.
        {"2026/03/02", TQuickRange::ThisWeek, "2026/03/02", "2026/03/02"},
        {"2026/03/08", TQuickRange::LastWeek, "2026/02/23", "2026/03/01"},
    };
    for (const auto& c : cases) {
        const TDateRange expected{Day(c.Start), Day(c.End)};
        // The range is printed as its number because the enum has no text form.
        EXPECT_EQ(QuickRangeDates(c.Range, Day(c.Today)), expected) << c.Today << " " << static_cast<int>(c.Range);
    }
}

TEST(QuickRangeTest, TheMenuListsTheEightRangesInOrder)
{
    QStringList captions;
    for (const TQuickRangeEntry& entry : QuickRanges()) captions << QString::fromUtf8(entry.Caption);
    // This order is the menu's order, which the toolbar test pairs with its actions by index.
    EXPECT_EQ(captions, QStringList({"今天", "昨天", "本週", "上週", "本月", "上月", "最近 7 天", "最近 30 天"}));
}

// "send" and "rec" name the modes; any other word names none.
TEST(ModeWordTest, SendAndRecNameTheModesAndNoOtherWordDoes)
{
    const struct {
        const char* Word;
        std::optional<TTrafficMode> Mode;
    } cases[] = {{"send", TTrafficMode::Send}, {"rec", TTrafficMode::Receive}, {"sendlen", std::nullopt},
                 {"reclen", std::nullopt},     {"", std::nullopt},             {"SEND", std::nullopt}};
    // Only the exact lowercase words match: no prefix such as "sendlen" does, and neither do an
    // upper-case form or the empty text. ModeWord gives the same words back for both modes.
    for (const auto& c : cases) EXPECT_EQ(TrafficModeOf(QString::fromLatin1(c.Word)), c.Mode) << c.Word;
    EXPECT_EQ(ModeWord(TTrafficMode::Send), "send");
    EXPECT_EQ(ModeWord(TTrafficMode::Receive), "rec");
}

}
