// trafcap --build-summaries: exact summaries of files written by the flush and by plain SQL,
// resumed after a signal or a kill in the middle of a build, and after a replay killed during
// its flushes; headless collection building them by itself.
#include "capture/date_time.h"
#include "support/child_process.h"
#include "support/netns_test.h"
#include "support/random_traffic.h"
#include "support/raw_connection.h"
#include "support/stream_capture.h"
#include "support/summary_check.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>

namespace {

using namespace std::chrono_literals;

const std::string kProgram = TRAFCAP_PROGRAM;

std::vector<std::string> BuildArguments(const TTempFolder& folder, const std::string& database,
                                        std::vector<std::string> extra = {})
{
    std::vector<std::string> arguments{"--build-summaries", "--db", database, "--settings", folder.File("settings")};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

// The rows of the final line, or -1 when it is not there as it should be.
int64_t RowsSummarized(const std::string& output, const std::string& database)
{
    std::smatch match;
    if (!std::regex_search(output, match, std::regex("^Summarized ([0-9]+) rows of (.*) in [0-9]+\\.[0-9] s")) ||
        match[2] != database)
        return -1;
    return std::stoll(match[1]);
}

// 0 also before the build made the state table.
int64_t Watermark(TRawConnection& raw)
{
    if (raw.Scalar("select count(*) from sqlite_master where name = 'ov_sum_state'") != "1") return 0;
    const std::string covered = raw.Scalar("select u_covered from ov_sum_state");
    return covered == "<none>" ? 0 : std::stoll(covered);
}

// Whether another connection holds the file's write lock: a build is inside a step's transaction.
bool WriteLockHeld(TRawConnection& probe)
{
    if (!probe.Exec("begin immediate").empty()) return true;
    EXPECT_EQ(probe.Exec("rollback"), "");
    return false;
}

// Files the build starts from, then rows appended by both kinds of writers and a second build
// that adds just those.
TEST(TrafcapSummaries, BuildMakesThemExact)
{
    const double day = EncodeDateTime({2026, 11, 28, 23, 59, 0, 0});
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        int64_t rows;
    } cases[] = {
        {"flushes over four days, midnight included",
         [day](const std::string& path) {
             std::mt19937 random(11);
             TTrafficStore flush(path);
             for (int minute = 0; minute < 12; ++minute)
                 ASSERT_TRUE(flush.WriteTrafficBatch(RandomFlush(random, day + minute / 4.0 + minute / 1440.0, 150)).Ok);
         },
         1800},
        {"a file the collector never opened",
         [](const std::string& path) {
             TRawConnection raw(path);
             ASSERT_EQ(raw.Exec(kPlainTrafficTable), "");
             ASSERT_EQ(raw.Exec(GeneratedTrafficRows(2500)), "");
         },
         2500},
        {"no traffic yet", [](const std::string& path) { ASSERT_TRUE(TTrafficStore(path).Open().Ok); }, 0},
    };
    for (const auto& c : cases) {
        TTempFolder folder;
        const std::string database = folder.File("t.sqlite");
        c.make(database);
        TChildProcess build(kProgram, BuildArguments(folder, database, {"--summary-step", "97"}));
        ASSERT_EQ(build.Wait(120s), 0) << c.name << "\n" << build.Errors();
        EXPECT_EQ(RowsSummarized(build.Output(), database), c.rows) << c.name << ": " << build.Output();
        // Not on a terminal: a plain line now and then, nothing else.
        const std::regex progressLines("(trafcap: Summaries built up to 2026/1[12]/[0-9]{2} \\([0-9]+%\\)\n)*");
        EXPECT_TRUE(std::regex_match(build.Errors(), progressLines)) << c.name << ": " << build.Errors();
        TRawConnection raw(database);
        EXPECT_EQ(CompleteSummaryDifferences(raw), "") << c.name;

        std::mt19937 random(5);
        ASSERT_TRUE(TTrafficStore(database).WriteTrafficBatch(RandomFlush(random, day + 2.0, 40)).Ok);
        ASSERT_EQ(raw.Exec(PlainTrafficInsert("2026/12/01", "192.168.7.50", "10.9.9.9", "8080", 4'000'000'000, "inout")), "");
        TChildProcess again(kProgram, BuildArguments(folder, database));
        ASSERT_EQ(again.Wait(60s), 0) << c.name << "\n" << again.Errors();
        EXPECT_EQ(RowsSummarized(again.Output(), database), 41) << c.name << ": " << again.Output();
        // The summaries it kept are checked against the rows, and found to hold them.
        const std::regex checked("(trafcap: Checked the summaries of [0-9]+ days against ov_traffic: every one held its rows\n)?");
        EXPECT_TRUE(std::regex_match(again.Errors(), checked)) << c.name << ": " << again.Errors();
        EXPECT_EQ(CompleteSummaryDifferences(raw), "") << c.name;

        // A change that passed the triggers by (a program with triggers off) is found the same way.
        raw.SwitchTriggers(false);
        ASSERT_EQ(raw.Exec("update ov_traffic set u_sendlen = u_sendlen + 1 where u_date = (select min(u_date) from ov_traffic) and "
                           "rowid < (select max(rowid) from ov_traffic)"),
                  "");
        raw.SwitchTriggers(true);
        EXPECT_NE(CompleteSummaryDifferences(raw), "") << c.name;
        TChildProcess third(kProgram, BuildArguments(folder, database));
        ASSERT_EQ(third.Wait(60s), 0) << c.name << "\n" << third.Errors();
        // Found by the build's check of every day, or by a step's check of one day before it.
        const bool found = third.Errors().find(": 1 differed and is summed again") != std::string::npos ||
                           third.Errors().find(" summed again: another program had changed that day's traffic") != std::string::npos;
        EXPECT_TRUE(found) << c.name << ": " << third.Errors();
        EXPECT_EQ(CompleteSummaryDifferences(raw), "") << c.name;
    }
}

// A step that fails ends the build with one line naming the file and the engine's reason.
TEST(TrafcapSummaries, AFailedStepEndsTheBuild)
{
    TTempFolder folder;
    const std::string database = folder.File("t.sqlite");
    {
        TRawConnection raw(database);
        ASSERT_EQ(raw.Exec(kPlainTrafficTable), "");
        ASSERT_EQ(raw.Exec(GeneratedTrafficRows(100)), "");
    }
    ASSERT_TRUE(TTrafficStore(database).Open().Ok);
    TRawConnection raw(database);
    ASSERT_EQ(raw.Exec("drop table ov_sum_service; create table ov_sum_service (u_date, u_dir, u_sendlen, u_sendpacket)"), "");
    TChildProcess build(kProgram, BuildArguments(folder, database));
    EXPECT_EQ(build.Wait(60s), 1) << build.Errors();
    EXPECT_EQ(build.Errors(), "trafcap: Summaries not brought up to date: table ov_sum_service has no column named u_type (" +
                                  database + ")\n");
    EXPECT_EQ(build.Output(), "");
    EXPECT_EQ(raw.Scalar("select u_covered from ov_sum_state"), "0");
}

// Stopped by a signal between two steps, or killed in the middle of one, a build leaves summaries
// that hold exactly the rows up to their watermark; the next build goes on from there.
TEST(TrafcapSummaries, AnInterruptedBuildGoesOnFromWhereItStopped)
{
    constexpr int64_t kRows = 150'000;
    TTempFolder folder;
    const std::string original = folder.File("original.sqlite");
    {
        TRawConnection raw(original);
        ASSERT_EQ(raw.Exec(kPlainTrafficTable), "");
        ASSERT_EQ(raw.Exec(GeneratedTrafficRows(kRows)), "");
    }
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGINT, 128 + SIGINT}, {SIGKILL, 128 + SIGKILL}};
    for (const auto& c : cases) {
        const std::string database = folder.File("t" + std::to_string(c.signal) + ".sqlite");
        std::filesystem::copy_file(original, database);
        TRawConnection raw(database);
        TChildProcess build(kProgram, BuildArguments(folder, database, {"--summary-step", "10000"}));
        ASSERT_TRUE(WaitUntil([&] { return Watermark(raw) >= 30'000; }, 60s)) << build.Errors();
        // Once a step holds the write lock, a kill lands inside its transaction.
        TRawConnection probe(database);
        ASSERT_TRUE(WaitUntil([&] { return WriteLockHeld(probe); }, 60s)) << build.Errors();
        build.Signal(c.signal);
        ASSERT_EQ(build.Wait(30s), c.status) << c.signal << "\n" << build.Errors();
        if (c.signal != SIGKILL) {
            EXPECT_NE(build.Output().find("(interrupted by SIGINT; run again to go on)\n"), std::string::npos)
                << build.Output();
        }
        EXPECT_EQ(raw.Scalar("pragma integrity_check"), "ok") << c.signal;
        const int64_t covered = Watermark(raw);
        EXPECT_LT(covered, kRows) << c.signal;
        EXPECT_EQ(SummaryDifferences(raw), "") << c.signal;

        TChildProcess again(kProgram, BuildArguments(folder, database));
        ASSERT_EQ(again.Wait(120s), 0) << c.signal << "\n" << again.Errors();
        EXPECT_EQ(RowsSummarized(again.Output(), database), kRows - covered) << c.signal << ": " << again.Output();
        EXPECT_EQ(CompleteSummaryDifferences(raw), "") << c.signal;
    }
}

// A replay killed during its flushes leaves whole flushes only, so summaries built before it, and
// those built after it, are exact.
TEST(TrafcapSummaries, AReplayKilledDuringItsFlushesLeavesThemExact)
{
    TTempFolder folder;
    const std::string capture = WriteCapture(folder, 90, 600);
    std::ofstream(folder.File("p.txt")) << "10.1.0.0\n";
    const std::string database = folder.File("t.sqlite");
    const auto replay = [&](bool append) {
        std::vector<std::string> arguments{"--read", capture, "--db", database, "--prefixes", folder.File("p.txt"),
                                           "--settings", folder.File("settings")};
        if (append) arguments.push_back("--append");
        return arguments;
    };
    TChildProcess first(kProgram, replay(false));
    ASSERT_EQ(first.Wait(120s), 0) << first.Errors();
    TChildProcess build(kProgram, BuildArguments(folder, database));
    ASSERT_EQ(build.Wait(120s), 0) << build.Errors();
    TRawConnection raw(database);
    ASSERT_EQ(CompleteSummaryDifferences(raw), "");
    const std::string rowsBefore = raw.Scalar("select count(*) from ov_traffic");

    TChildProcess killed(kProgram, replay(true));
    ASSERT_TRUE(killed.WaitForError("Flush written", 60s)) << killed.Errors();
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.Wait(30s), 128 + SIGKILL);
    EXPECT_EQ(raw.Scalar("pragma integrity_check"), "ok");
    EXPECT_NE(raw.Scalar("select count(*) from ov_traffic"), rowsBefore);
    EXPECT_EQ(SummaryDifferences(raw), "");

    TChildProcess after(kProgram, BuildArguments(folder, database));
    ASSERT_EQ(after.Wait(120s), 0) << after.Errors();
    EXPECT_EQ(CompleteSummaryDifferences(raw), "");
}

class HeadlessSummariesTest : public netns::NetnsTest {};

// Headless collection on a file with traffic and no summaries builds them at start, on its own,
// while it captures.
TEST_F(HeadlessSummariesTest, BuildsTheSummariesOfTheFileItWritesTo)
{
    TTempFolder folder;
    const std::string database = folder.File("traffic.sqlite");
    TRawConnection raw(database);
    ASSERT_EQ(raw.Exec(kPlainTrafficTable), "");
    ASSERT_EQ(raw.Exec(GeneratedTrafficRows(30'000)), "");
    std::ofstream(folder.File("prefixes.txt")) << "192.0.2.0\n";
    TChildProcess program("/usr/sbin/ip",
                          {"netns", "exec", A().Namespace, kProgram, "--headless", "--interface", A().Interface, "--db",
                           database, "--prefixes", folder.File("prefixes.txt"), "--settings", folder.File("settings"),
                           "--no-lookups"});
    ASSERT_TRUE(program.WaitForError("capturing on", 30s)) << program.Errors();
    EXPECT_TRUE(WaitUntil([&] { return Watermark(raw) == 30'000; }, 60s)) << program.Errors();
    EXPECT_EQ(CompleteSummaryDifferences(raw), "");
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(60s), 0) << program.Errors();
}

} // namespace
