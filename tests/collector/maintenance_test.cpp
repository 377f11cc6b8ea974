// The host-name fill, the retention purge, and the worker that runs them and the summaries' catch-up;
// the purge, the fill and the worker on SQLite and PostgreSQL.
#include "collector/maintenance.h"

#include "capture/date_time.h"
#include "support/backend_database.h"
#include "support/random_traffic.h"
#include "support/raw_connection.h"
#include "support/summary_check.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Names from a table; every other address has none. Counts the questions.
class TableResolver : public THostResolver {
public:
    std::string ResolveName(const std::string& address) override
    {
        std::lock_guard lock(mutex);
        ++asked[address];
        const auto found = names.find(address);
        return found == names.end() ? std::string() : found->second;
    }
    int Asked(const std::string& address)
    {
        std::lock_guard lock(mutex);
        return asked[address];
    }
    std::mutex mutex;
    std::map<std::string, std::string> names;
    std::map<std::string, int> asked;
};

TStoreOptions Quick()
{
    TStoreOptions options;
    options.BusyTimeout = 100ms;
    return options;
}

// The purge, the host-name fill and the worker on both backends, each test with a database of its
// own. The summaries' upkeep below is SQLite's own (PostgreSQL keeps its summaries by triggers).
class MaintenanceOnEachBackend : public BackendTest {
protected:
    // A fresh database of the test's backend, for each case of a table.
    TBackendDatabase FreshDatabase() { return TBackendDatabase(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Backends, MaintenanceOnEachBackend, BothBackends(), BackendName);

constexpr const char* kOneRowValues =
    "'10.0.0.1','10.0.0.2','6','80',1,1,0,0,'10:00:00','10:00:00','1','00-00-00-00-00-01','00-00-00-00-00-02','out'";

TEST(LogDays, Parse)
{
    const struct {
        const char* text;
        std::optional<int32_t> days;
    } cases[] = {
        {"7", 7}, {"0", 0}, {"-3", -3}, {"+5", 5}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"", std::nullopt}, {"abc", std::nullopt}, {"7 ", std::nullopt}, {" 7", std::nullopt}, {"7d", std::nullopt},
        {"-", std::nullopt}, {"2147483648", std::nullopt}, {"$10", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseLogDays(c.text), c.days) << '"' << c.text << '"';
}

TEST(LogDays, Cutoff)
{
    const double today = EncodeDateTime({2026, 12, 10, 15, 30, 0, 0});
    EXPECT_EQ(PurgeCutoffDate(today, 7), "2026/12/03");
    EXPECT_EQ(PurgeCutoffDate(today, 0), "2026/12/10");
    EXPECT_EQ(PurgeCutoffDate(today, -1), "2026/12/11");
    EXPECT_EQ(PurgeCutoffDate(today, 10), "2026/11/30");
    EXPECT_EQ(PurgeCutoffDate(EncodeDateTime({2026, 3, 1, 0, 0, 0, 0}), 1), "2026/02/28");
}

// Rows on six days, and what each logday leaves.
TEST_P(MaintenanceOnEachBackend, PurgeDeletesTheDaysBeyondTheSetting)
{
    const double today = EncodeDateTime({2026, 12, 10, 8, 0, 0, 0});
    // Two rows on the 3rd, one on every other day.
    const char* days[] = {"2026/12/02", "2026/12/03", "2026/12/03", "2026/12/04", "2026/12/09", "2026/12/10", "2026/12/11"};
    const struct {
        const char* logday;
        bool ran;
        std::size_t remaining;
        std::string line;     // what the log says
    } cases[] = {
        {"", false, 7, ""},
        {"seven", false, 7, "logday \"seven\" is refused: it must be a whole number of days, 1 or more; nothing is purged"},
        {"7", true, 4, "Purged 3 traffic rows dated 2026/12/03 or earlier: 2026/12/02 (1), 2026/12/03 (2)"},
        {"1", true, 2,
         "Purged 5 traffic rows dated 2026/12/09 or earlier: 2026/12/02 (1), 2026/12/03 (2), 2026/12/04 (1), "
         "2026/12/09 (1)"},
        // Below 1 every row of today (or every row) would go: refused, whatever the old rule said.
        {"0", false, 7, "logday \"0\" is refused: it must be a whole number of days, 1 or more; nothing is purged"},
        {"-3", false, 7, "logday \"-3\" is refused: it must be a whole number of days, 1 or more; nothing is purged"},
        {"1000", true, 7, ""},
    };
    for (const auto& c : cases) {
        TBackendDatabase stored = FreshDatabase();
        TTrafficStore database(stored.Path(), Quick());
        ASSERT_TRUE(database.Open().Ok);
        for (const char* day : days)
            ASSERT_EQ(stored.Exec(std::string("insert into ov_traffic values ('") + day + "'," + kOneRowValues + ")"), "");
        const TPurgeResult result = PurgeOldTraffic(database, c.logday, today);
        EXPECT_EQ(result.Ran, c.ran) << c.logday;
        EXPECT_EQ(stored.Rows("select u_date from ov_traffic").size(), c.remaining) << c.logday;
        EXPECT_EQ(DescribePurge(result).English(), c.line) << c.logday;
    }
}

// A purge that fails says why instead of passing in silence.
TEST_P(MaintenanceOnEachBackend, APurgeFailureIsDescribed)
{
    TTrafficStore database(Path(), Quick());
    ASSERT_TRUE(database.Open().Ok);
    TTrafficWriteLock lock(Database());
    const std::string line = DescribePurge(PurgeOldTraffic(database, "7", EncodeDateTime({2026, 12, 10, 8, 0, 0, 0}))).English();
    EXPECT_NE(line.find("Old traffic not deleted"), std::string::npos) << line;
    EXPECT_NE(line.find(lock.Refusal()), std::string::npos) << line;
    lock.Release();
}

// PostgreSQL: several collectors share one database, and one purges at a time. A collector that
// finds another one purging leaves the days to it and says nothing; the next run purges them.
TEST(PurgeOldTraffic, APostgresPurgeWhileAnotherCollectorPurgesIsLeftToIt)
{
    if (const std::string missing = BackendMissing(TBackend::Postgres); !missing.empty()) GTEST_SKIP() << missing;
    TBackendDatabase stored(TBackend::Postgres);
    TTrafficStore database(stored.Path(), Quick());
    ASSERT_TRUE(database.Open().Ok);
    ASSERT_EQ(stored.Exec(std::string("insert into ov_traffic values ('2026/12/01',") + kOneRowValues + ")"), "");
    const double today = EncodeDateTime({2026, 12, 10, 8, 0, 0, 0});
    {
        // Another collector's purge, in its transaction.
        postgres_test::TConnection purging = stored.Server().Connect();
        ASSERT_EQ(purging.Exec("begin"), "");
        ASSERT_EQ(purging.Scalar("select pg_try_advisory_xact_lock(" + std::to_string(0x74726166'0002LL) + ")"), "t");
        const TPurgeResult skipped = PurgeOldTraffic(database, "7", today);
        EXPECT_TRUE(skipped.Ran);
        EXPECT_TRUE(skipped.Delete.Ok) << skipped.Delete.Error;
        EXPECT_TRUE(skipped.Delete.Elsewhere);
        EXPECT_TRUE(DescribePurge(skipped).Empty());
        EXPECT_EQ(stored.Scalar("select count(*) from ov_traffic"), "1");
        ASSERT_EQ(purging.Exec("commit"), "");
    }
    const TPurgeResult purged = PurgeOldTraffic(database, "7", today);
    EXPECT_FALSE(purged.Delete.Elsewhere);
    EXPECT_EQ(DescribePurge(purged).English(), "Purged 1 traffic rows dated 2026/12/03 or earlier: 2026/12/01 (1)");
    EXPECT_EQ(stored.Scalar("select count(*) from ov_traffic"), "0");
}

TEST_P(MaintenanceOnEachBackend, FillNamesWhatResolvesAndRetriesTheRest)
{
    TTrafficStore database(Path(), Quick());
    ASSERT_TRUE(database.Open().Ok);
    database.RegisterLocalHost("192.168.1.7", "00-0C-29-00-00-07");
    database.RegisterLocalHost("192.168.1.7", "00-0C-29-00-00-77");   // one address, two adapters
    database.RegisterLocalHost("192.168.1.8", "00-0C-29-00-00-08");
    database.RegisterLocalHost("2001:db8:10::7", "00-0C-29-00-00-07");   // the same card's IPv6 address
    ASSERT_EQ(Database().Exec("insert into ov_localip (u_lip, u_lmac, u_lhost) values ('192.168.1.9', '00-0C-29-00-00-09', 'known')"), "");

    TableResolver resolver;
    resolver.names["192.168.1.7"] = "PC-Seven.Office";
    resolver.names["2001:db8:10::7"] = "pc-seven.v6.office";
    TFillResult first = FillLocalHostNames(database, resolver);
    EXPECT_TRUE(first.Ok);
    EXPECT_EQ(first.Looked, 4);
    EXPECT_EQ(first.Named, 3);
    EXPECT_EQ(Database().Rows("select u_lip, u_lmac, u_lhost from ov_localip order by u_lid"),
              (TTextRows{{"192.168.1.7", "00-0C-29-00-00-07", "PC-Seven.Office"},
                         {"192.168.1.7", "00-0C-29-00-00-77", "PC-Seven.Office"},
                         {"192.168.1.8", "00-0C-29-00-00-08", ""},
                         {"2001:db8:10::7", "00-0C-29-00-00-07", "pc-seven.v6.office"},
                         {"192.168.1.9", "00-0C-29-00-00-09", "known"}}));

    // Only the host without a name is asked again; a name once found is kept.
    resolver.names["192.168.1.7"] = "renamed";
    resolver.names["192.168.1.8"] = "eight";
    TFillResult second = FillLocalHostNames(database, resolver);
    EXPECT_EQ(second.Looked, 1);
    EXPECT_EQ(resolver.Asked("192.168.1.7"), 2);
    EXPECT_EQ(resolver.Asked("192.168.1.9"), 0);
    EXPECT_EQ(Database().Scalar("select u_lhost from ov_localip where u_lip = '192.168.1.8'"), "eight");
    EXPECT_EQ(Database().Scalar("select u_lhost from ov_localip where u_lid = 1"), "PC-Seven.Office");
}

TEST(FillLocalHostNames, ReportsADatabaseThatCannotBeRead)
{
    TTempFolder folder;
    std::filesystem::create_directory(folder.Path() / "not-a-file.sqlite");
    TTrafficStore database(folder.File("not-a-file.sqlite"), Quick());
    TableResolver resolver;
    const TFillResult result = FillLocalHostNames(database, resolver);
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Error.empty());
}

TEST_P(MaintenanceOnEachBackend, WorkerRunsBothOnTheirIntervals)
{
    {
        TTrafficStore database(Path(), Quick());
        ASSERT_TRUE(database.Open().Ok);
        database.RegisterLocalHost("10.0.0.5", "00-00-00-00-00-05");
    }
    ASSERT_EQ(Database().Exec(std::string("insert into ov_traffic values ('2000/01/01',") + kOneRowValues + ")"), "");

    TableResolver resolver;
    resolver.names["10.0.0.5"] = "five";
    TMaintenanceOptions options;
    options.DatabasePath = Path();
    options.Database = Quick();
    options.FillInterval = 30ms;
    options.PurgeInterval = 50ms;
    options.ReadLogDay = [] { return std::string("30"); };
    TMaintenance maintenance(resolver, options);
    for (int i = 0; i < 500 && (maintenance.FillRuns() < 2 || maintenance.PurgeRuns() < 1); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(maintenance.FillRuns(), 2u);
    EXPECT_GE(maintenance.PurgeRuns(), 1u);
    EXPECT_EQ(Database().Scalar("select u_lhost from ov_localip"), "five");
    EXPECT_EQ(Database().Scalar("select count(*) from ov_traffic"), "0");
}

// The lines a worker reports, kept for the test thread.
class ReportedLines {
public:
    std::function<void(const TNotice&)> Sink()
    {
        return [this](const TNotice& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line.English());
        };
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::size_t Containing(const std::string& text)
    {
        const std::vector<std::string> lines = Lines();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The summaries have caught up with every row of ov_traffic.
bool CaughtUp(TRawConnection& raw)
{
    return raw.Scalar("select u_covered from ov_sum_state") == raw.Scalar("select ifnull(max(rowid), 0) from ov_traffic");
}

// Summary upkeep in short steps, with the fill and the purge out of the way unless a test wants them.
TMaintenanceOptions SummaryUpkeep(const std::string& path)
{
    TMaintenanceOptions options;
    options.DatabasePath = path;
    options.Database = Quick();
    options.FillInterval = 1h;
    options.PurgeInterval = 1h;
    options.SummaryInterval = 200ms;
    options.SummaryStepRows = 400;
    options.SummaryLeastPause = 1ms;
    return options;
}

// A file with traffic that the collector never opened gets its summaries at the start, in steps,
// with a line now and then; from then on every interval adds what any writer appended, the
// flush or a plain insert, without a word in the log.
TEST(MaintenanceSummaries, BuiltAtStartThenKeptUpWithEveryWriter)
{
    TTempFolder folder;
    const std::string path = folder.File("t.sqlite");
    TRawConnection raw(path);
    ASSERT_EQ(raw.Exec("pragma busy_timeout = 10000"), "");   // it writes while the worker does
    ASSERT_EQ(raw.Exec(kPlainTrafficTable), "");
    ASSERT_EQ(raw.Exec(GeneratedTrafficRows(5000)), "");

    TableResolver resolver;
    ReportedLines reports;
    TMaintenance maintenance(resolver, SummaryUpkeep(path), reports.Sink());
    ASSERT_TRUE(WaitUntil([&] { return maintenance.SummaryCompletions() >= 1; }, 20s));
    EXPECT_GE(maintenance.SummarySteps(), 13u);   // 400 rows a step
    EXPECT_EQ(CompleteSummaryDifferences(raw), "");
    EXPECT_GE(reports.Containing("Summaries built up to 2026/11/"), 1u);
    EXPECT_EQ(reports.Containing("Summaries up to date: 5000 rows added in "), 1u) << reports.Lines().size();
    const std::size_t linesAfterBuild = reports.Lines().size();

    std::mt19937 random(18);
    TTrafficStore flush(path);
    ASSERT_TRUE(flush.WriteTrafficBatch(RandomFlush(random, EncodeDateTime({2026, 11, 8, 9, 1, 0, 0}), 300)).Ok);
    ASSERT_EQ(raw.Exec(PlainTrafficInsert("2026/11/08", "192.168.7.99", "10.9.9.9", "443", 123, "out")), "");
    ASSERT_TRUE(WaitUntil([&] { return CaughtUp(raw); }, 20s));
    EXPECT_EQ(CompleteSummaryDifferences(raw), "");
    EXPECT_EQ(reports.Lines().size(), linesAfterBuild);
}

// A change made with the triggers off shows in no list of changed days: the worker's checks of
// one day at a time, between steps with nothing else to do, find it and sum the day again.
TEST(MaintenanceSummaries, AChangeMadeWithTheTriggersOffIsFoundByTheChecks)
{
    TTempFolder folder;
    const std::string path = folder.File("t.sqlite");
    TRawConnection raw(path);
    ASSERT_EQ(raw.Exec("pragma busy_timeout = 10000"), "");
    ASSERT_EQ(raw.Exec(kPlainTrafficTable), "");
    ASSERT_EQ(raw.Exec(GeneratedTrafficRows(3000)), "");

    TableResolver resolver;
    TMaintenanceOptions options = SummaryUpkeep(path);
    options.SummaryCheckInterval = 50ms;
    ReportedLines reports;
    TMaintenance maintenance(resolver, options, reports.Sink());
    ASSERT_TRUE(WaitUntil([&] { return maintenance.SummaryCompletions() >= 1; }, 20s));
    raw.SwitchTriggers(false);
    ASSERT_EQ(raw.Exec("update ov_traffic set u_sendlen = u_sendlen + 1000 where rowid % 3 = 0"), "");
    raw.SwitchTriggers(true);
    ASSERT_NE(CompleteSummaryDifferences(raw), "");
    EXPECT_TRUE(WaitUntil([&] { return CompleteSummaryDifferences(raw).empty(); }, 60s)) << CompleteSummaryDifferences(raw);
}

// The purge takes its days out of the summaries too. Here it deletes the newest row as well (an
// old day inserted last), whose rowid the engine then hands out again: the row that gets it is
// still summed.
TEST(MaintenanceSummaries, ThePurgeTakesItsDaysOut)
{
    TTempFolder folder;
    const std::string path = folder.File("t.sqlite");
    std::mt19937 random(7);
    {
        TTrafficStore flush(path, Quick());
        for (int day = 1; day <= 10; ++day)
            ASSERT_TRUE(flush.WriteTrafficBatch(RandomFlush(random, EncodeDateTime({2026, 12, day, 12, 0, 0, 0}), 80)).Ok);
    }
    TRawConnection raw(path);
    ASSERT_EQ(raw.Exec("pragma busy_timeout = 10000"), "");
    ASSERT_EQ(raw.Exec(PlainTrafficInsert("2026/12/02", "192.168.7.1", "10.9.0.1", "80", 5, "out")), "");

    TableResolver resolver;
    TMaintenanceOptions options = SummaryUpkeep(path);
    options.PurgeInterval = 300ms;
    options.ReadLogDay = [] { return std::string("5"); };
    options.Now = [] { return EncodeDateTime({2026, 12, 10, 8, 0, 0, 0}); };   // the purge keeps 2026/12/06 on
    ReportedLines reports;
    TMaintenance maintenance(resolver, options, reports.Sink());
    ASSERT_TRUE(WaitUntil([&] { return maintenance.PurgeRuns() >= 1; }, 20s));
    EXPECT_EQ(reports.Containing("Purged 401 traffic rows dated 2026/12/05 or earlier"), 1u);
    ASSERT_EQ(raw.Exec(PlainTrafficInsert("2026/12/10", "192.168.7.2", "10.9.0.2", "80", 7, "in")), "");
    ASSERT_TRUE(WaitUntil([&] { return CaughtUp(raw); }, 20s));
    EXPECT_EQ(CompleteSummaryDifferences(raw), "");
    for (const TSummaryLayout& layout : kSummaryLayouts)
        EXPECT_EQ(raw.Scalar(std::string("select count(*) from ") + layout.Name + " where u_date <= '2026/12/05'"), "0")
            << layout.Name;
    EXPECT_NE(raw.Scalar("select count(*) from ov_sum_remote where u_date = '2026/12/10' and u_remoteip = '10.9.0.2'"), "0");
}

// A catch-up that fails says so once however often it is tried, and goes on once it can. When the
// row the summaries were built up to is gone (deleted behind their back, or the table rewritten
// with new rowids), they are rebuilt, and that is said too.
TEST(MaintenanceSummaries, AFailureIsSaidOnceAndARewrittenTableRebuilt)
{
    TTempFolder folder;
    const std::string path = folder.File("t.sqlite");
    std::mt19937 random(3);
    {
        TTrafficStore flush(path, Quick());
        ASSERT_TRUE(flush.WriteTrafficBatch(RandomFlush(random, EncodeDateTime({2026, 11, 3, 12, 0, 0, 0}), 500)).Ok);
    }
    TRawConnection raw(path);
    ASSERT_EQ(raw.Exec("pragma busy_timeout = 10000"), "");
    ASSERT_EQ(raw.Exec("begin immediate"), "");

    TableResolver resolver;
    TMaintenanceOptions options = SummaryUpkeep(path);
    options.SummaryInterval = 20ms;
    ReportedLines reports;
    TMaintenance maintenance(resolver, options, reports.Sink());
    ASSERT_TRUE(WaitUntil([&] { return maintenance.SummarySteps() >= 5; }, 20s));
    EXPECT_EQ(reports.Lines(), std::vector<std::string>{"Summaries not brought up to date: database is locked"});
    ASSERT_EQ(raw.Exec("commit"), "");
    ASSERT_TRUE(WaitUntil([&] { return maintenance.SummaryCompletions() >= 1; }, 20s));
    EXPECT_EQ(CompleteSummaryDifferences(raw), "");

    ASSERT_EQ(raw.Exec("delete from ov_traffic where rowid > 490"), "");
    ASSERT_TRUE(WaitUntil([&] { return reports.Containing("Summaries rebuilt") == 1 && CaughtUp(raw); }, 20s))
        << ::testing::PrintToString(reports.Lines());
    EXPECT_EQ(CompleteSummaryDifferences(raw), "");
}

// A catch-up that lets the flushes go on (a server) takes longer steps while it is behind and they
// are quick; one that holds them off, or is up to date, or took long, goes back to the configured rows.
TEST(MaintenanceSummaries, StepsGrowOnlyWhileBehindBesideTheFlushes)
{
    const auto progress = [](bool flushesWentOn, bool behind) {
        TSummaryProgress step;
        step.Ok = true;
        step.FlushesWentOn = flushesWentOn;
        step.Covered = behind ? 100 : 500;
        step.Last = 500;
        return step;
    };
    struct TCase {
        const char* Name;
        TSummaryProgress Progress;
        int64_t Rows;
        std::chrono::milliseconds Took;
        int64_t Next;
    };
    const TCase cases[] = {
        {"behind, quick", progress(true, true), 1000, 300ms, 2000},
        {"behind, at the most", progress(true, true), 12'000, 300ms, 16'000},
        {"behind, a second or two", progress(true, true), 4000, 1500ms, 4000},
        {"behind, slow", progress(true, true), 8000, 3000ms, 1000},
        {"up to date", progress(true, false), 8000, 300ms, 1000},
        {"the flushes held off", progress(false, true), 1000, 300ms, 1000},
        {"a failed step", TSummaryProgress{}, 8000, 300ms, 1000},
    };
    for (const TCase& c : cases) EXPECT_EQ(NextSummaryStepRows(1000, c.Rows, c.Progress, c.Took), c.Next) << c.Name;
}

// A long build leaves the write lock to the flush between its steps: flushes written all through
// it, each allowed the collector's usual wait for the lock, are all stored.
TEST(MaintenanceSummaries, FlushesGetInBetweenTheStepsOfALongBuild)
{
    TTempFolder folder;
    const std::string path = folder.File("t.sqlite");
    {
        TRawConnection raw(path);
        ASSERT_EQ(raw.Exec(kPlainTrafficTable), "");
        ASSERT_EQ(raw.Exec(GeneratedTrafficRows(150'000)), "");
    }
    TableResolver resolver;
    TMaintenanceOptions options = SummaryUpkeep(path);
    options.SummaryStepRows = 20'000;
    options.SummaryLeastPause = TMaintenanceOptions{}.SummaryLeastPause;
    TMaintenance maintenance(resolver, options);
    TTrafficStore flush(path);   // the writer's options: five seconds for the lock
    std::mt19937 random(9);
    int flushes = 0;
    while (maintenance.SummaryCompletions() == 0) {
        const TStoreResult written = flush.WriteTrafficBatch(RandomFlush(random, EncodeDateTime({2026, 11, 9, 8, 0, 0, 0}), 50));
        ASSERT_TRUE(written.Ok) << "flush " << flushes << ": " << written.Error;
        ++flushes;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GT(maintenance.SummarySteps(), 5u);
    EXPECT_GT(flushes, 10);
    TRawConnection raw(path);
    ASSERT_TRUE(WaitUntil([&] { return CaughtUp(raw); }, 20s));
    EXPECT_EQ(CompleteSummaryDifferences(raw), "");
}

} // namespace

namespace {

// Clocks the test sets by hand; read from the maintenance worker too.
class TFakeClock final : public TPurgeClock {
public:
    explicit TFakeClock(double wall) : wall_(wall) {}
    double WallSeconds() override
    {
        std::lock_guard lock(mutex_);
        return wall_;
    }
    double MonotonicSeconds() override
    {
        std::lock_guard lock(mutex_);
        return monotonic_;
    }
    void Advance(double wall, double monotonic)
    {
        std::lock_guard lock(mutex_);
        wall_ += wall;
        monotonic_ += monotonic;
    }

private:
    std::mutex mutex_;
    double wall_;
    double monotonic_ = 1000.0;
};

constexpr double kHour = 3600.0;
constexpr double kDay = 86400.0;

// 2026/12/10 08:00:00 UTC.
double StartSeconds()
{
    return (EncodeDateTime({2026, 12, 10, 8, 0, 0, 0}) - kUnixEpochDay) * kDay;
}

// Each step moves the wall and the monotonic clock; a jump of more than an hour between them is
// logged, and the purge counts from the earlier of the wall clock and the steady one.
TEST(WallClockWatch, JumpsAreLoggedAndOnlyBackwardOnesMoveThePurge)
{
    TScopedTimeZone utc("UTC");
    const struct {
        const char* name;
        double wall, monotonic;   // advance of each clock
        const char* logged;       // part of the line, or nullptr for none
        const char* chinese;      // the same part in the window's Chinese
        const char* purgeDate;    // the day the purge counts from
    } cases[] = {
        {"a minute", 60, 60, nullptr, nullptr, "2026/12/10"},
        {"an hour set forward, no more", kHour, 0, nullptr, nullptr, "2026/12/10"},
        {"a suspend of two days (both clocks)", 2 * kDay, 2 * kDay, nullptr, nullptr, "2026/12/12"},
        {"thirty days forward", 30 * kDay + 60, 60, "jumped forward by 30 days 0 h 0 min", "往前跳了 30 天 0 小時 0 分", "2026/12/10"},
        {"a day forward", kDay + 2 * kHour, 0, "jumped forward by 1 day 2 h 0 min", "往前跳了 1 天 2 小時 0 分", "2026/12/10"},
        {"two hours back", -2 * kHour, 60, "jumped back by 2 h 1 min", "往回跳了 2 小時 1 分", "2026/12/10"},
        {"forty days back", -40 * kDay, 0, "jumped back by 40 days 0 h 0 min", "往回跳了 40 天 0 小時 0 分", "2026/10/31"},
    };
    for (const auto& c : cases) {
        auto clock = std::make_shared<TFakeClock>(StartSeconds());
        TWallClockWatch watch(clock);
        clock->Advance(c.wall, c.monotonic);
        const std::optional<TNotice> line = watch.Check();
        if (c.logged == nullptr) {
            EXPECT_FALSE(line.has_value()) << c.name;
        } else {
            ASSERT_TRUE(line.has_value()) << c.name;
            EXPECT_NE(line->English().find(c.logged), std::string::npos) << c.name << ": " << line->English();
            EXPECT_TRUE(line->Translated().contains(QString::fromUtf8(c.chinese))) << c.name << ": " << line->Translated().toStdString();
        }
        EXPECT_EQ(DateText(watch.PurgeDateTime()), c.purgeDate) << c.name;
        EXPECT_FALSE(watch.Check().has_value()) << c.name << ": a jump is logged once";
    }
}

// The worker's purge with forty days of rows and logday 10: a forward jump of the wall clock
// after the start deletes only what the steady clock allows; a logday below 1 deletes nothing
// and is said once, not at every run.
TEST_P(MaintenanceOnEachBackend, PurgeUnderClockJumpsAndRefusedLogDays)
{
    TScopedTimeZone utc("UTC");
    const struct {
        const char* name;
        const char* logday;
        double jump;            // forward jump of the wall clock after the start
        const char* remaining;  // rows left
        const char* said;       // a line the worker reports, exactly once
    } cases[] = {
        {"steady", "10", 0, "10", "Purged 30 traffic rows dated 2026/11/30 or earlier"},
        {"thirty days forward", "10", 30 * kDay, "10", "jumped forward by 30 days"},
        {"logday 0", "0", 0, "40", "logday \"0\" is refused"},
        {"logday not a number", "ten", 0, "40", "logday \"ten\" is refused"},
    };
    for (const auto& c : cases) {
        TBackendDatabase stored = FreshDatabase();
        {
            TTrafficStore database(stored.Path(), Quick());
            ASSERT_TRUE(database.Open().Ok);
        }
        for (int day = 0; day < 40; ++day)
            ASSERT_EQ(stored.Exec("insert into ov_traffic values ('" + DateText(EncodeDateTime({2026, 11, 1, 12, 0, 0, 0}) + day) +
                                  "'," + kOneRowValues + ")"),
                      "");
        auto clock = std::make_shared<TFakeClock>(StartSeconds());
        TableResolver resolver;
        ReportedLines reports;
        TMaintenanceOptions options;
        options.DatabasePath = stored.Path();
        options.Database = Quick();
        options.FillInterval = 1h;
        options.PurgeInterval = 200ms;
        options.ReadLogDay = [&c] { return std::string(c.logday); };
        options.Clock = clock;
        TMaintenance maintenance(resolver, options, reports.Sink());
        // The summaries' first step comes after the watch has read the clocks at the start.
        ASSERT_TRUE(WaitUntil([&] { return maintenance.SummarySteps() >= 1; }, 20s)) << c.name;
        clock->Advance(c.jump, 0);
        ASSERT_TRUE(WaitUntil([&] { return maintenance.PurgeRuns() >= 3; }, 20s)) << c.name;
        EXPECT_EQ(stored.Scalar("select count(*) from ov_traffic"), c.remaining) << c.name;
        EXPECT_EQ(reports.Containing(c.said), 1u) << c.name;
    }
}

} // namespace
