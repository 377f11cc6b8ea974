// Tests of the overview's queries and export views on a small fixture, on SQLite and PostgreSQL.
#include "support/backend_database.h"
#include "support/viewer_fixture.h"
#include "viewer/overview/overview_export_views.h"
#include "viewer/overview/overview_fixture.h"
#include "viewer/overview/overview_queries.h"
#include "viewer/rankings/top_queries.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every field of every row, "|" between them; a missing value is empty.
std::vector<std::string> Lines(const TStatisticsTable& table)
{
    // Fields follow table.Columns() order, so the expected strings list the columns in that order.
    std::vector<std::string> lines;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        QStringList fields;
        for (const TStatisticsColumn& column : table.Columns()) fields << table.Value(row, column.Field).toString();
        lines.push_back(fields.join(QLatin1Char('|')).toStdString());
    }
    return lines;
}

class OverviewQueriesTest : public BackendTest {
protected:
    // On a skipped backend, SetUp returns before the optionals are set, so nothing else may touch
    // them. The fixture is filled before the store opens, so the store opens on the finished data
    // in Viewer mode.
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped()) return;
        fixture_.emplace(GetParam());
        FillOverviewFixture(*fixture_);
        store_.emplace(fixture_->Path(), TStoreOptions{TStoreMode::Viewer});
    }
    // A failed query is recorded as a test failure, but its table is still returned, so the
    // comparison that follows shows what came back.
    TStatisticsTable Run(const TStatisticsQuery& query)
    {
        TStatisticsResult result = query.Run(*store_);
        EXPECT_TRUE(result.Ok) << result.Error;
        return std::move(result.Table);
    }

    std::optional<TViewerFixture> fixture_;
    std::optional<TTrafficStore> store_;
};

struct TOverviewCase {
    const char* Name;
    const char* Start;
    const char* End;
    TTrafficMode Mode;
    // Rows are listed in the order the query gives them.
    std::vector<std::string> Expected;   // part|item|mac|name|sent|received|sent packets|received packets|sent %|received %
};

// Worked numbers: sent 4540 = 3000+500+700+100+90+80+70 and received 6900 = 6000+700+200. The
// previous range sent 1000, so sent % = (4540-1000)/1000*100 = 354, and received % =
// (6900-4000)/4000*100 = 72.5. The local-to-local 700 counts as sent by .20 and received by .10.
// The 03/05 traffic lies outside the range.
const TOverviewCase kOverviewCases[] = {
    {"ThreeDaysSent", "2026/03/02", "2026/03/04", TTrafficMode::Send,
     {"total|2026/03/02~2026/03/04|||4540|6900|46|69|354|72.5",
      "previous|2026/02/27~2026/03/01|||1000|4000|10|40||",
      "day|2026/03/02|||3500|6000|35|60||",
      "day|2026/03/03|||0|0|0|0||",
      "day|2026/03/04|||1040|900|11|9||",
      // Six senders, five listed.
      "user|192.168.1.10|00-00-00-00-00-0A|pc-a|3000||30|||",
      "user|192.168.1.20|00-00-00-00-00-0B|pc-b|1200||12|||",
      "user|192.168.1.30|00-00-00-00-00-30||100||1|||",
      "user|192.168.1.40|00-00-00-00-00-40||90||1|||",
      "user|192.168.1.50|00-00-00-00-00-50||80||1|||",
      "service|6/443||TCP https|3000||30|||",
      "service|6/9999||TCP 9999|700||7|||",
      "service|17/53||UDP domain|500||5|||",
      "service|6/80||TCP http|340||4|||",
      "dest|8.8.8.8|AA-00-00-00-00-01||3000||30|||",
      "dest|192.168.1.10|00-00-00-00-00-0A|pc-a|700||7|||",
      "dest|1.1.1.1|AA-00-00-00-00-02||500||5|||",
      "dest|9.9.9.9|AA-00-00-00-00-03||340||4|||"}},
    {"ThreeDaysReceived", "2026/03/02", "2026/03/04", TTrafficMode::Receive,
     {"total|2026/03/02~2026/03/04|||4540|6900|46|69|354|72.5",
      "previous|2026/02/27~2026/03/01|||1000|4000|10|40||",
      "day|2026/03/02|||3500|6000|35|60||",
      "day|2026/03/03|||0|0|0|0||",
      "day|2026/03/04|||1040|900|11|9||",
      "user|192.168.1.10|00-00-00-00-00-0A|pc-a||6700||67||",
      "user|192.168.1.20|00-00-00-00-00-0B|pc-b||200||2||",
      "service|6/443||TCP https||6000||60||",
      "service|6/9999||TCP 9999||700||7||",
      "service|17/53||UDP domain||200||2||",
      "dest|8.8.8.8|AA-00-00-00-00-01|||6000||60||",
      "dest|192.168.1.20|00-00-00-00-00-0B|pc-b||700||7||",
      "dest|1.1.1.1|AA-00-00-00-00-02|||200||2||"}},
    // One day: hour by hour; the day before had nothing, so there is no change to tell.
    {"OneDayByHour", "2026/03/04", "2026/03/04", TTrafficMode::Send,
     [] {
         // The previous day 03/03 had no traffic, so both change fields stay empty.
         std::vector<std::string> rows{"total|2026/03/04~2026/03/04|||1040|900|11|9||", "previous|2026/03/03~2026/03/03|||0|0|0|0||"};
         for (int hour = 0; hour < 24; ++hour) {
             const std::string label = (hour < 10 ? "0" : "") + std::to_string(hour);
             // Hour 8 holds the 200 received, and hour 12 holds 100+90+80+70 = 340 sent. Hour 23
             // holds the local 700 on both sides.
             const char* sums = hour == 8 ? "0|200|0|2" : hour == 12 ? "340|0|4|0" : hour == 23 ? "700|700|7|7" : "0|0|0|0";
             rows.push_back("hour|" + label + "|||" + sums + "||");
         }
         // The 03/04 senders are .20, .30, .40, .50 and .60, since .10 sent nothing that day. All
         // five are listed.
         for (const char* top : {"user|192.168.1.20|00-00-00-00-00-0B|pc-b|700||7|||", "user|192.168.1.30|00-00-00-00-00-30||100||1|||",
                                 "user|192.168.1.40|00-00-00-00-00-40||90||1|||", "user|192.168.1.50|00-00-00-00-00-50||80||1|||",
                                 "user|192.168.1.60|00-00-00-00-00-60||70||1|||", "service|6/9999||TCP 9999|700||7|||",
                                 "service|6/80||TCP http|340||4|||", "dest|192.168.1.10|00-00-00-00-00-0A|pc-a|700||7|||",
                                 "dest|9.9.9.9|AA-00-00-00-00-03||340||4|||"})
             rows.emplace_back(top);
         return rows;
     }()},
};

TEST_P(OverviewQueriesTest, EveryPartHasTheFixturesNumbers)
{
    for (const TOverviewCase& c : kOverviewCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Lines(Run(TOverviewQuery({c.Start, c.End, c.Mode}))), c.Expected);
    }
}

// One user's days: every day of the range, zero where the user had nothing, in the mode's side.
TEST_P(OverviewQueriesTest, UserDaysListEveryDayOfTheRange)
{
    // Every day from 03/01 to 03/05 appears. For example, .20 sent 500 on 03/02 and 700 on 03/04
    // and nothing else, so the other three days are zero.
    const struct {
        TTrafficMode Mode;
        const char* Ip;
        const char* Mac;
        std::vector<std::string> Expected;   // item|bytes|packets
    } cases[] = {
        {TTrafficMode::Send, "192.168.1.20", kMacB, {"2026/03/01|0|0", "2026/03/02|500|5", "2026/03/03|0|0", "2026/03/04|700|7", "2026/03/05|0|0"}},
        {TTrafficMode::Receive, "192.168.1.10", kMacA, {"2026/03/01|0|0", "2026/03/02|6000|60", "2026/03/03|0|0", "2026/03/04|700|7", "2026/03/05|0|0"}},
        // The hardware address is part of the user: the same address with another one is nobody.
        {TTrafficMode::Send, "192.168.1.20", kMacA, {"2026/03/01|0|0", "2026/03/02|0|0", "2026/03/03|0|0", "2026/03/04|0|0", "2026/03/05|0|0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ip);
        EXPECT_EQ(Lines(Run(TTrafficSeriesQuery("2026/03/01", "2026/03/05", c.Mode, TSeriesUnit::Day, TViewUser{c.Ip, c.Mac}))), c.Expected);
    }
}

// The overview of a month reads its days and its top fives through the daily summaries, not
// through ov_traffic, once the summaries are up to date.
TEST_P(OverviewQueriesTest, DaysTotalsAndTopFivesReadTheSummaries)
{
    {
        // A separate store without Viewer options fills the summaries in batches of 1000, for at
        // most 100 batches. It is closed at the end of this block, before store_ reads.
        TTrafficStore collector(fixture_->Path());
        TSummaryProgress progress;
        for (int step = 0; step < 100 && !progress.Complete(); ++step) {
            progress = collector.AddToSummaries(1000, true);
            ASSERT_TRUE(progress.Ok) << progress.Error;
        }
        ASSERT_TRUE(progress.Complete());
    }
    for (const TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive}) {
        const TTopRequest top{"2026/03/01", "2026/03/31", TOverviewQuery::kTopCount, mode};
        const std::vector<std::pair<const char*, std::shared_ptr<TTrafficViewQuery>>> parts{
            {"total", std::make_shared<TRangeTotalQuery>("2026/03/01", "2026/03/31", mode)},
            {"days", std::make_shared<TTrafficSeriesQuery>("2026/03/01", "2026/03/31", mode, TSeriesUnit::Day)},
            {"users", std::make_shared<TTopUserQuery>(top)},
            {"services", std::make_shared<TTopServiceQuery>(top)},
            {"dests", std::make_shared<TTopDestQuery>(top)},
        };
        for (const auto& [name, query] : parts) {
            SCOPED_TRACE(name);
            // A set Table in LastViewReading means the read used a summary table; otherwise
            // Refusal says why it did not.
            const TQueryResult rows = store_->ReadView(query->View());
            EXPECT_TRUE(rows.Ok) << rows.Error;
            EXPECT_TRUE(store_->LastViewReading().Table.has_value()) << store_->LastViewReading().Refusal;
        }
    }
    // And gives the same numbers as without them.
    EXPECT_EQ(Lines(Run(TOverviewQuery({"2026/03/02", "2026/03/04", TTrafficMode::Send}))), kOverviewCases[0].Expected);
}

// trafview --export overview and user-days write the rows the window's query gives.
TEST_P(OverviewQueriesTest, ExportsGiveTheQueriesRows)
{
    // A lone --from gives a one-day, send-side overview. The lowercase address must give the same
    // rows as kMacB in upper case.
    const std::vector<TExportView> views = OverviewExportViews();
    const struct {
        QStringList Arguments;
        std::shared_ptr<TStatisticsQuery> Query;
    } cases[] = {
        {{"--export", "overview", "--from", "2026/03/02", "--to", "2026/03/04", "--mode", "rec"},
         std::make_shared<TOverviewQuery>(TOverviewRequest{"2026/03/02", "2026/03/04", TTrafficMode::Receive})},
        {{"--export", "overview", "--from", "2026/03/04"},
         std::make_shared<TOverviewQuery>(TOverviewRequest{"2026/03/04", "2026/03/04", TTrafficMode::Send})},
        {{"--export", "user-days", "--from", "2026/03/01", "--to", "2026/03/05", "--user", "192.168.1.20,00-00-00-00-00-0b"},
         std::make_shared<TTrafficSeriesQuery>("2026/03/01", "2026/03/05", TTrafficMode::Send, TSeriesUnit::Day, TViewUser{"192.168.1.20", kMacB})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        std::ostringstream out;
        std::ostringstream errors;
        // --format json and the fixture's database are added to each case's arguments.
        ASSERT_EQ(RunExport(c.Arguments + QStringList{"--format", "json", "--db", QString::fromStdString(fixture_->Path())}, views, out, errors), kExportDone)
            << errors.str();
        const TStatisticsTable expected = Run(*c.Query);
        const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(out.str())).array();
        ASSERT_EQ(static_cast<std::size_t>(rows.size()), expected.RowCount());
        // Every field is compared as a string, which covers numbers and empty values alike.
        for (qsizetype row = 0; row < rows.size(); ++row)
            for (const TStatisticsColumn& column : expected.Columns())
                EXPECT_EQ(rows[row].toObject().value(column.Field).toVariant().toString(), expected.Value(row, column.Field).toString())
                    << row << " " << column.Field.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, OverviewQueriesTest, BothBackends(), BackendName);

// The previous range has as many days as the given one and ends the day before its start. For
// example, March 1 to 31 is 31 days, so it gives January 29 to February 28; in a leap year, March
// 1 gives February 29.
TEST(OverviewRangesTest, PreviousRangeIsAsLongAndEndsTheDayBefore)
{
    const struct {
        QDate Start;
        QDate End;
        TDateRange Expected;
    } cases[] = {
        {{2026, 3, 2}, {2026, 3, 4}, {{2026, 2, 27}, {2026, 3, 1}}},
        {{2026, 3, 1}, {2026, 3, 31}, {{2026, 1, 29}, {2026, 2, 28}}},
        {{2024, 3, 1}, {2024, 3, 1}, {{2024, 2, 29}, {2024, 2, 29}}},
        {{2026, 1, 1}, {2026, 1, 7}, {{2025, 12, 25}, {2025, 12, 31}}},
    };
    for (const auto& c : cases) EXPECT_EQ(PreviousRange(c.Start, c.End), c.Expected) << c.Start.toString().toStdString();
}

TEST(OverviewExportArgumentsTest, AUserViewWithoutAWellFormedUserIsRefusedInOneLine)
{
    // The database path does not exist, so each refusal here has to come from the arguments alone.
    const std::vector<TExportView> views = OverviewExportViews();
    const struct {
        QStringList Arguments;
        const char* Says;
    } cases[] = {
        {{"--export", "user-days", "--from", "2026/03/01"}, "needs --user"},
        {{"--export", "user-days", "--from", "2026/03/01", "--user", "192.168.1.20"}, "--user needs"},
        {{"--export", "user-days", "--from", "2026/03/01", "--user", "192.168.1.300,00-00-00-00-00-0B"}, "--user needs"},
        {{"--export", "overview", "--from", "2026/03/04", "--to", "2026/03/01"}, "before --from"},
        {{"--export", "overview", "--from", "2026/03/01", "--user", "192.168.1.20,00-00-00-00-00-0B"}, "takes no --user"},
    };
    // Each refusal returns kExportUsage, writes nothing to out, and puts exactly one line on
    // errors containing the expected words.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        std::ostringstream out;
        std::ostringstream errors;
        EXPECT_EQ(RunExport(c.Arguments + QStringList{"--db", "/nonexistent/traffic.sqlite"}, views, out, errors), kExportUsage);
        EXPECT_EQ(out.str(), "");
        const std::string said = errors.str();
        EXPECT_NE(said.find(c.Says), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

}
