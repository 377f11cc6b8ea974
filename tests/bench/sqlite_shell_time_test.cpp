// Timing the sqlite3 shell: medians, failures reported with the shell's words, alternation.
#include "bench/sqlite_shell_time.h"

#include "support/raw_connection.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Worked cases: empty gives 0. {5,1,3} gives the middle value 3 even though the input is unsorted.
// {4,1,3,2} has the middle pair 2 and 3, giving 2.5. {2,2,9} shows that a repeated value can be
// the median.
TEST(SqliteShellTime, MedianOfOddAndEvenCounts)
{
    const struct {
        std::vector<double> values;
        double median;
    } cases[] = {{{}, 0.0}, {{3.0}, 3.0}, {{5.0, 1.0, 3.0}, 3.0}, {{4.0, 1.0, 3.0, 2.0}, 2.5}, {{2.0, 2.0, 9.0}, 2.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(bench::Median(c.values), c.median);
}

class SqliteShellTimeTest : public ::testing::Test {
protected:
    // Each case gets a fresh folder and a table t with three rows. An empty string from Exec is
    // taken as success.
    void SetUp() override
    {
        database_ = folder_.File("small.sqlite");
        TRawConnection db(database_);
        ASSERT_EQ(db.Exec("create table t (n integer); insert into t values (1), (2), (3)"), "");
    }

    // A stand-in for the shell that notes each run in a log file.
    std::string RecordingShell(const std::string& log)
    {
        // The script ignores its arguments and appends the line "shell" to the log on each run.
        // Mode 0755 makes it executable so it can be given as the program.
        const std::string path = folder_.File("fake-sqlite3");
        std::ofstream(path) << "#!/bin/sh\necho shell >> '" << log << "'\n";
        chmod(path.c_str(), 0755);
        return path;
    }

    TTempFolder folder_;
    std::string database_;
};

TEST_F(SqliteShellTimeTest, TimesTheShellOnAStatement)
{
    const bench::TShellTiming timing = bench::SqliteShellTime(database_, "select sum(n) from t", 3);
    ASSERT_TRUE(timing.Ok) << timing.Error;
    EXPECT_EQ(timing.Runs, 3);
    // Wall time must be positive. CPU time may be zero for a run this small.
    EXPECT_GT(timing.Timing.WallSeconds, 0.0);
    EXPECT_GE(timing.Timing.CpuSeconds, 0.0);
}

TEST_F(SqliteShellTimeTest, AFailureCarriesTheReason)
{
    const struct {
        std::string database;
        std::string sql;
        std::string program;
        std::string reason;
    } cases[] = {
        {database_, "select nosuch from t", "sqlite3", "no such column: nosuch"},
        {folder_.File("missing/none.sqlite"), "select 1", "sqlite3", "unable to open database"},
        {database_, "select 1", folder_.File("no-such-program"), "cannot run"},
    };
    // The three cases fail in different places: a bad column in the SQL, a database inside a
    // folder that does not exist, and a program that cannot be started.
    for (const auto& c : cases) {
        const bench::TShellTiming timing = bench::SqliteShellTime(c.database, c.sql, 2, c.program);
        EXPECT_FALSE(timing.Ok) << c.sql;
        EXPECT_NE(timing.Error.find(c.reason), std::string::npos) << timing.Error;
        // The empty lambda is the "ours" side. On failure, Text() must be exactly the error, with
        // no timing figures.
        const bench::TComparison comparison = bench::CompareWithShell(c.database, c.sql, [] {}, 2, c.program);
        EXPECT_FALSE(comparison.Ok);
        EXPECT_EQ(comparison.Text(), comparison.Error);
    }
}

TEST_F(SqliteShellTimeTest, ComparisonAlternatesOursAndTheShell)
{
    const std::string log = folder_.File("runs.log");
    const std::string shell = RecordingShell(log);
    const bench::TComparison comparison =
        bench::CompareWithShell(database_, "select 1", [&] { std::ofstream(log, std::ios::app) << "ours\n"; }, 3, shell);
    ASSERT_TRUE(comparison.Ok) << comparison.Error;
    EXPECT_EQ(comparison.Runs, 3);
    std::stringstream runs;
    runs << std::ifstream(log).rdbuf();
    // Strict alternation with ours first, three runs of each, shows neither side's runs are
    // batched together.
    EXPECT_EQ(runs.str(), "ours\nshell\nours\nshell\nours\nshell\n");
    EXPECT_NE(comparison.Text().find("median of 3"), std::string::npos) << comparison.Text();
}

} // namespace
