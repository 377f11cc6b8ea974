// Tests of the day and hour export views: trafview writes the rows the windows' queries return,
// from an SQLite file and from a PostgreSQL database.
#include "viewer/daily_service/user_daily_queries.h"
#include "viewer/export/export_view.h"
#include "viewer/user/user_time_dest_query.h"
#include "support/backend_database.h"
#include "support/child_process.h"
#include "support/qt_application.h"
#include "support/timed_traffic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

namespace {

// Runs the trafview program as a child process against a database seeded in SetUp, once for each
// backend, and compares what it prints for each export view with either a literal CSV or the CSV
// that the matching query object writes when run in-process through Csv. A second test checks that
// arguments a view does not accept end with the usage status, a message on the error stream and no
// output. Trafview and Csv both read fixture->Path(), so they rely on SetUp having built and
// filled the fixture first.
constexpr const char* kDay = "2026/03/05";

// The same rows from an SQLite file and from a PostgreSQL database.
class UserDailyExportTest : public testing::TestWithParam<TBackend> {
protected:
    void SetUp() override
    {
        // The skip comes before the fixture is built, so on a missing backend the fixture stays
        // empty and no test body runs.
        if (const std::string missing = BackendMissing(GetParam()); !missing.empty()) GTEST_SKIP() << missing;
        TestApplication();
        // The fixture is held in an optional so it is constructed only after the backend is known
        // to be present.
        fixture.emplace(GetParam());
        fixture->ReplaceServices("('443','https'),('53','domain')");
        AddTimedTraffic(*fixture, {kDay, "08:10:00", "192.168.1.10", "00-11-22-33-44-55", "8.8.8.8", "AA-BB-CC-DD-EE-FF", "out", 1536, 2, "6", "443"});
        AddTimedTraffic(*fixture, {kDay, "08:20:00", "192.168.1.10", "00-11-22-33-44-55", "192.168.1.20", "00-11-22-33-44-66", "inout", 99, 1, "17", "53"});
        AddTimedTraffic(*fixture, {kDay, "13:00:00", "192.168.1.10", "00-11-22-33-44-55", "8.8.8.8", "AA-BB-CC-DD-EE-FF", "out", 5, 1, "6", "443"});
        AddTimedTraffic(*fixture, {kDay, "09:00:00", "8.8.8.8", "AA-BB-CC-DD-EE-FF", "192.168.1.20", "00-11-22-33-44-66", "in", 4000, 4, "6", "443"});
        // The comma and quotes in this name make the CSV field quoted, with its quotes doubled.
        fixture->AddLocalHost("192.168.1.10", "00-11-22-33-44-55", "pc, \"front desk\"");
    }

    struct TOutcome {
        int Status;
        std::string Output;
        std::string Errors;
    };
    TOutcome Trafview(std::vector<std::string> arguments)
    {
        // The database is appended after the caller's arguments, so each case names only the
        // view's own options.
        arguments.insert(arguments.end(), {"--db", fixture->Path()});
        TChildProcess program(TRAFVIEW_PROGRAM, arguments, {"QT_QPA_PLATFORM=offscreen"});
        // A program still running after 60 seconds gives status -1, which fails the status check
        // instead of hanging the test.
        const std::optional<int> status = program.Wait(std::chrono::seconds(60));
        return {status.value_or(-1), program.Output(), program.Errors()};
    }
    std::string Csv(const TStatisticsQuery& query)
    {
        // The store is opened in viewer mode for the in-process run of the query.
        TTrafficStore database(fixture->Path(), {TStoreMode::Viewer});
        const TStatisticsResult result = query.Run(database);
        EXPECT_TRUE(result.Ok) << result.Error;
        std::ostringstream out;
        WriteCsv(result.Table, out);
        return out.str();
    }

    std::optional<TViewerFixture> fixture;
};

INSTANTIATE_TEST_SUITE_P(Backends, UserDailyExportTest, BothBackends(), BackendName);

TEST_P(UserDailyExportTest, ViewsWriteTheWindowsRows)
{
    // Each expected line ends in CRLF; for hour 08 the user's two destinations appear, and for
    // hour 09, with none, only the title line.
    const struct {
        std::vector<std::string> Arguments;
        std::string Expected;
    } cases[] = {
        {{"--export", "user-day", "--from", kDay},
         "IP,MAC,電腦名稱,流量,封包\r\n192.168.1.10,00-11-22-33-44-55,\"pc, \"\"front desk\"\"\",1640,4\r\n"},
        {{"--export", "user-day", "--from", kDay, "--mode", "rec"},
         Csv(TUserDayQuery(kDay, TTrafficMode::Receive))},
        {{"--export", "user-hours", "--from", kDay, "--user", "192.168.1.10,00-11-22-33-44-55"},
         Csv(TUserHoursQuery(kDay, "192.168.1.10", "00-11-22-33-44-55", TTrafficMode::Send))},
        {{"--export", "user-hours", "--from", kDay, "--user", "192.168.1.20,00-11-22-33-44-66", "--mode", "rec"},
         Csv(TUserHoursQuery(kDay, "192.168.1.20", "00-11-22-33-44-66", TTrafficMode::Receive))},
        {{"--export", "user-hour-dests", "--from", kDay, "--user", "192.168.1.10,00-11-22-33-44-55", "--hour", "08"},
         "目地IP,TYPE,服務名稱,流量,封包\r\n8.8.8.8,TCP,https,1536,2\r\n192.168.1.20,UDP,domain,99,1\r\n"},
        {{"--export", "user-hour-dests", "--from", kDay, "--user", "192.168.1.10,00-11-22-33-44-55", "--hour", "09"},
         "目地IP,TYPE,服務名稱,流量,封包\r\n"},
    };
    for (const auto& c : cases) {
        // The trace names the view and the last argument, for example "user-hours rec".
        SCOPED_TRACE(c.Arguments[1] + " " + c.Arguments.back());
        const TOutcome outcome = Trafview(c.Arguments);
        EXPECT_EQ(outcome.Status, 0) << outcome.Errors;
        EXPECT_EQ(outcome.Output, c.Expected);
    }
    // The hour rows of a past day: 24 lines after the titles, hour 08 with its short volume.
    const std::string hours = Csv(TUserHoursQuery(kDay, "192.168.1.10", "00-11-22-33-44-55", TTrafficMode::Send));
    // 25 newlines are the title line plus one line for each of the 24 hours.
    EXPECT_EQ(std::count(hours.begin(), hours.end(), '\n'), 25);
    // Hour 08 holds 1536 + 99 = 1635 bytes; 1635 / 1024 ≈ 1.597 is shown as 1.60K.
    EXPECT_NE(hours.find("\r\n08,1.60K,1635\r\n"), std::string::npos) << hours;
    EXPECT_NE(hours.find("\r\n09,0,0\r\n"), std::string::npos) << hours;
}

TEST_P(UserDailyExportTest, RefusesWhatTheViewsDoNotTake)
{
    const struct {
        std::vector<std::string> Arguments;
        const char* Says;
    } cases[] = {
        {{"--export", "user-day", "--from", kDay, "--to", "2026/03/06"}, "takes no --to"},
        {{"--export", "user-day"}, "needs --from"},
        {{"--export", "user-hours", "--from", kDay}, "needs --user"},
        {{"--export", "user-hour-dests", "--from", kDay, "--user", "192.168.1.10,00-11-22-33-44-55"}, "needs --hour"},
        {{"--export", "user-hour-dests", "--from", kDay, "--user", "192.168.1.10,00-11-22-33-44-55", "--hour", "24"}, "--hour is two digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        const TOutcome outcome = Trafview(c.Arguments);
        // A refused argument must give the usage status, not 0 or a failure status.
        EXPECT_EQ(outcome.Status, kExportUsage);
        EXPECT_NE(outcome.Errors.find(c.Says), std::string::npos) << outcome.Errors;
        EXPECT_EQ(outcome.Output, "");
    }
}

}
