// Tests of the service interval statistics: shares of the total, modes, names.
#include "viewer/daily_service/service_queries.h"
#include "support/qt_application.h"
#include "support/viewer_fixture.h"
#include "viewer/query/statistics_model.h"
#include "viewer/query/value_format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each test has its own fixture database with three named services; rows are added by the tests.
class ServiceQueriesTest : public testing::Test {
protected:
    void SetUp() override { fixture.ReplaceServices("('80','http'),('53','domain'),('443','https')"); }

    void Add(const char* date, const char* type, const char* service, int64_t bytes, int64_t packets, const char* dir = "out")
    {
        fixture.AddTraffic({date, "192.168.1.10", "00-11-22-33-44-55", "8.8.8.8", "AA-BB-CC-DD-EE-FF", type, service, bytes, packets, dir});
    }
    TStatisticsTable Services(const char* start, const char* end, TTrafficMode mode = TTrafficMode::Send)
    {
        // A failed run fails the test but still returns its table, so the comparisons that follow
        // show what came back.
        TStatisticsResult result = TServiceTrafficQuery({start, end, mode}).Run(database);
        EXPECT_TRUE(result.Ok) << result.Error;
        return std::move(result.Table);
    }
    // One row as "TYPE|name|volume|packets|percent".
    static std::string Line(const TStatisticsTable& table, std::size_t row)
    {
        // Volumes and packets as integers, shares with two decimals, so each row compares as one
        // string.
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(table.Value(row, "u_stype").toString(), table.Value(row, "u_sname").toString())
            .arg(table.Value(row, "csendlen").toLongLong())
            .arg(table.Value(row, "csendpacket").toLongLong())
            .arg(table.Value(row, "percent").toDouble(), 0, 'f', 2)
            .toStdString();
    }
    static std::vector<std::string> Lines(const TStatisticsTable& table)
    {
        std::vector<std::string> lines;
        for (std::size_t row = 0; row < table.RowCount(); ++row) lines.push_back(Line(table, row));
        return lines;
    }

    // Members start in order of declaration, so the application exists before the fixture and the
    // store are built.
    QCoreApplication& application = TestApplication();
    TViewerFixture fixture;
    // The store opens the fixture's file in viewer mode, the same way the viewer reads it.
    TTrafficStore database{fixture.Path(), {TStoreMode::Viewer}};
};

using TLines = std::vector<std::string>;

TEST_F(ServiceQueriesTest, SharesOfTheSameRowsTotalRoundedToTwoDecimals)
{
    struct {
        const char* Name;
        std::vector<int64_t> Bytes;
        std::vector<double> Percent;
    } const cases[] = {
        {"three to one", {750, 250}, {75.00, 25.00}},
        {"thirds", {300, 300, 300}, {33.33, 33.33, 33.33}},
        {"two thirds rounds up", {200, 100}, {66.67, 33.33}},
        {"beyond 32 bits", {3'000'000'000, 1'000'000'000}, {75.00, 25.00}},
        {"a sliver", {99'999, 1}, {100.00, 0.00}},
        {"nothing sent", {0, 0}, {0.00, 0.00}},   // a share of a zero total is 0
    };
    // Each case gets its own day, so the rows of one case never enter another's totals.
    int day = 1;
    for (const auto& c : cases) {
        const std::string date = QStringLiteral("2026/04/%1").arg(day++, 2, 10, QLatin1Char('0')).toStdString();
        // Each volume gets its own port, so each becomes a separate row.
        int port = 8000;
        // For example, 200 and 100 give 200 / 300 = 66.666…, stored as 66.67, and 33.33.
        for (const int64_t bytes : c.Bytes) Add(date.c_str(), "6", std::to_string(port++).c_str(), bytes, 1);
        const TStatisticsTable table = Services(date.c_str(), date.c_str());
        ASSERT_EQ(table.RowCount(), c.Percent.size()) << c.Name;
        for (std::size_t row = 0; row < c.Percent.size(); ++row)
            EXPECT_EQ(table.Value(row, "percent").toDouble(), c.Percent[row]) << c.Name << " row " << row;
    }
}

TEST_F(ServiceQueriesTest, SharesAddUpToAHundredWithinRounding)
{
    // Uneven volumes over several days, services and both kinds of sending row.
    const int64_t volumes[] = {123457, 98765, 5, 77777, 3, 1000001, 42, 31337};
    // The index picks the day by %2, the protocol by %3, the direction by %4 and the port by %5.
    // Index 0, for instance, gives 03/03, UDP, inout, port 1000.
    int index = 0;
    for (const int64_t bytes : volumes) {
        const std::string service = std::to_string(1000 + index % 5);
        Add(index % 2 ? "2026/03/01" : "2026/03/03", index % 3 ? "6" : "17", service.c_str(), bytes, 1, index % 4 ? "out" : "inout");
        ++index;
    }
    const TStatisticsTable table = Services("2026/03/01", "2026/03/03");
    ASSERT_GT(table.RowCount(), 3u);
    double sum = 0;
    for (std::size_t row = 0; row < table.RowCount(); ++row) sum += table.Value(row, "percent").toDouble();
    // Each rounded share can be off by at most 0.005, so the allowed drift grows with the row
    // count.
    EXPECT_LE(std::abs(sum - 100.0), 0.005 * table.RowCount()) << sum;
}

TEST_F(ServiceQueriesTest, GridRowsByVolumeWithTypesAndNames)
{
    Add("2026/03/01", "6", "80", 500, 5);
    Add("2026/03/01", "6", "80", 250, 3);          // the same service again: summed
    Add("2026/03/01", "17", "53", 120, 4);
    Add("2026/03/01", "6", "8080", 60, 2);         // no name: the port
    Add("2026/03/01", "1", "8", 40, 1);            // ICMP: its type
    Add("2026/03/01", "47", "0", 30, 1);           // another protocol: no type, no name
    // Outside the one-day range, so it must not appear.
    Add("2026/03/02", "6", "443", 999, 9);         // another day
    // The total is 750 + 120 + 60 + 40 + 30 = 1000, so each share is the volume divided by 10.
    EXPECT_EQ(Lines(Services("2026/03/01", "2026/03/01")),
              (TLines{"TCP|http|750|8|75.00", "UDP|domain|120|4|12.00", "TCP|8080|60|2|6.00", "ICMP|TYPE8|40|1|4.00",
                      "||30|1|3.00"}));
}

// Send takes out and inout rows: 600 + 200 = 800 gives 75 and 25. Receive takes in and inout rows:
// 600 + 200 + 150 = 950 gives 63.16, 21.05 and 15.79.
TEST_F(ServiceQueriesTest, ModesTakeTheirDirectionsAndInoutCountsInBoth)
{
    Add("2026/03/01", "6", "80", 600, 6, "out");
    Add("2026/03/01", "6", "443", 200, 2, "inout");
    Add("2026/03/01", "17", "53", 150, 2, "in");
    Add("2026/03/01", "6", "80", 600, 6, "in");
    EXPECT_EQ(Lines(Services("2026/03/01", "2026/03/01", TTrafficMode::Send)), (TLines{"TCP|http|600|6|75.00", "TCP|https|200|2|25.00"}));
    EXPECT_EQ(Lines(Services("2026/03/01", "2026/03/01", TTrafficMode::Receive)),
              (TLines{"TCP|http|600|6|63.16", "TCP|https|200|2|21.05", "UDP|domain|150|2|15.79"}));
}

// Sums past 64 bits fail the run with the engine's own words, whether one service's volume or
// only the total of all of them leaves the range; never a wrapped total or shares of 0.
TEST_F(ServiceQueriesTest, ATotalBeyond64BitsIsAnError)
{
    // 6×10^18 fits in 64 bits but two of them do not. On 03/01 only the total of two services
    // overflows; on 03/02 one service's own sum does.
    Add("2026/03/01", "6", "80", 6'000'000'000'000'000'000, 1);
    Add("2026/03/01", "6", "443", 6'000'000'000'000'000'000, 1);
    Add("2026/03/02", "6", "80", 6'000'000'000'000'000'000, 1);
    Add("2026/03/02", "6", "80", 6'000'000'000'000'000'000, 1);
    for (const char* day : {"2026/03/01", "2026/03/02"}) {
        const TStatisticsResult result = TServiceTrafficQuery({day, day, TTrafficMode::Send}).Run(database);
        EXPECT_FALSE(result.Ok) << day;
        // The message carries the database path after the engine's words.
        EXPECT_EQ(result.Error, "integer overflow (" + fixture.Path() + ")") << day;
        EXPECT_EQ(result.Table.RowCount(), 0u) << day;
    }
}

TEST_F(ServiceQueriesTest, EmptyRangesGiveNoRows)
{
    Add("2026/03/01", "6", "80", 600, 6, "in");
    // Only received traffic that day: nothing sent; a range without rows; a range backwards.
    EXPECT_EQ(Services("2026/03/01", "2026/03/01", TTrafficMode::Send).RowCount(), 0u);
    EXPECT_EQ(Services("2026/03/05", "2026/03/09").RowCount(), 0u);
    // The start date comes after the end date; expected to give no rows, not an error.
    EXPECT_EQ(Services("2026/03/02", "2026/03/01", TTrafficMode::Receive).RowCount(), 0u);
}

TEST_F(ServiceQueriesTest, DatesAreBoundNotSpliced)
{
    Add("2026/03/01", "6", "80", 600, 6);
    // If the text were pasted into the statement, the quote would make the condition true for
    // every row; bound as a value, it matches no date.
    EXPECT_EQ(Services("2026/03/01' or '1'='1", "2026/03/01").RowCount(), 0u);
}

TEST_F(ServiceQueriesTest, GridShowsTheShareWithTwoDecimals)
{
    // 2 and 1 bytes give shares of 66.67 and 33.33.
    Add("2026/03/01", "6", "80", 2, 1);
    Add("2026/03/01", "6", "443", 1, 1);
    TStatisticsModel model;
    model.SetTable(Services("2026/03/01", "2026/03/01"));
    ASSERT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), "流量百分比");
    // The expected text goes through the viewer's own formatter, so the decimal mark follows the
    // same locale.
    EXPECT_EQ(model.index(0, 4).data().toString(), FormatDecimals(66.67, 2));
    EXPECT_EQ(model.index(1, 4).data().toString(), FormatDecimals(33.33, 2));
    // The raw role keeps the number, not the text.
    EXPECT_EQ(model.index(1, 4).data(TStatisticsModel::RawValueRole).toDouble(), 33.33);
    EXPECT_EQ(model.index(1, 4).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    // Every visible column is calculated: title clicks leave the order as it is.
    for (int column = 0; column < model.columnCount(); ++column) EXPECT_FALSE(model.TitleClicked(column)) << column;
}

}
