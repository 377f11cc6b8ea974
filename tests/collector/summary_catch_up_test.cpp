// The log lines of bringing the daily summaries up to date.
#include "collector/summary_catch_up.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// One step's result: the watermark reached in a table of rowids 1 to 1000.
struct Step {
    int64_t covered;
    int64_t rowsAdded;
    // Offset from the loop's start time, so the expected lines never depend on the real clock.
    std::chrono::milliseconds at;   // since the first step
    std::string error;              // a failed step
    bool rebuilt = false;
    // The positional initializers in the cases below fill covered, rowsAdded, at and error, then
    // optionally rebuilt and elsewhere.
    bool elsewhere = false;         // another collector keeps the summaries
};

// Every step describes the same table of rowids 1 to 1000, and it counts as a success only when
// its error text is empty.
TSummaryProgress ProgressOf(const Step& step)
{
    TSummaryProgress progress;
    progress.Ok = step.error.empty();
    progress.Error = step.error;
    progress.Rebuilt = step.rebuilt;
    progress.Elsewhere = step.elsewhere;
    progress.RowsAdded = step.rowsAdded;
    progress.Covered = step.covered;
    progress.First = 1;
    progress.Last = 1000;
    // The day moves with the watermark, so the expected lines can name it: 150 gives 10 + 1,
    // "2026/11/11", and 260 gives "2026/11/12".
    progress.Day = "2026/11/" + std::to_string(10 + step.covered / 100);
    return progress;
}

TEST(SummaryCatchUp, SaysWhatALongBuildIsWorthSaying)
{
    // Each case lists, in order, the English text of every notice its steps produce. In the long
    // build, 150 of 1000 rows is 15%, while 190 crosses no new tenth and says nothing. In the
    // rebuild case, the 1100 rows are the 100 + 40 + 960 added across its three steps.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> lines;
    } cases[] = {
        {"a catch-up in one step says nothing", {{1000, 40, 0ms, ""}}, {}},
        {"nor one in a few steps near the end", {{990, 20, 0ms, ""}, {995, 5, 100ms, ""}, {1000, 5, 200ms, ""}}, {}},
        {"a long build: every tenth crossed, then the end",
         {{50, 50, 0ms, ""}, {90, 40, 1s, ""}, {150, 60, 2s, ""}, {190, 40, 3s, ""}, {260, 70, 4s, ""}, {1000, 740, 5500ms, ""}},
         {"Summaries built up to 2026/11/11 (15%)", "Summaries built up to 2026/11/12 (26%)",
          "Summaries up to date: 1000 rows added in 5.5 s"}},
        {"a slow one also every ten seconds",
         {{10, 10, 0ms, ""}, {20, 10, 9s, ""}, {30, 10, 10s, ""}, {40, 10, 19s, ""}, {50, 10, 20s, ""}, {1000, 950, 21s, ""}},
         {"Summaries built up to 2026/11/10 (3%)", "Summaries built up to 2026/11/10 (5%)",
          "Summaries up to date: 1000 rows added in 21.0 s"}},
        {"a failure once per text, until the summaries are complete again",
         {{0, 0, 0ms, "locked"},
          {0, 0, 15s, "locked"},
          {0, 0, 30s, "disk full"},
          {0, 0, 45s, "locked"},
          {1000, 1000, 60s, ""},
          {0, 0, 75s, "locked"}},
         {"locked", "disk full", "locked"}},
        {"a rebuild is said, and so is its end",
         {{500, 100, 0ms, ""}, {40, 40, 1s, "", true}, {1000, 960, 2s, ""}},
         {"Summaries rebuilt: they no longer matched the traffic table, so they are built again from its first row",
          "Summaries up to date: 1100 rows added in 2.0 s"}},
        {"a build another collector takes over is not said to be up to date",
         {{50, 50, 0ms, ""}, {150, 100, 1s, ""}, {150, 0, 2s, "", false, true}, {1000, 850, 17s, ""}},
         {"Summaries built up to 2026/11/11 (15%)"}},
    };
    for (const auto& c : cases) {
        // A new catch-up for each case, so that no state from one case carries into the next.
        TSummaryCatchUp catchUp;
        const auto start = TSummaryCatchUp::Clock::now();
        std::vector<std::string> lines;
        for (const Step& step : c.steps)
            for (const TNotice& line : catchUp.Step(ProgressOf(step), start + step.at).All()) lines.push_back(line.English());
        // The case name labels a mismatch.
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(SummaryCatchUp, ProgressText)
{
    // The expected percentages are the share of rows from first to covered. For example, 5000 in
    // the range 4001 to 8000 is 1000 of 4000 rows, 25%. With an empty day only the percentage is
    // shown, and the empty range 0 to 0 reads as complete.
    const struct {
        int64_t covered, first, last;
        std::string day, text;
    } cases[] = {
        {0, 0, 0, "", "(100%)"},
        {0, 1, 1000, "", "(0%)"},
        {500, 1, 1000, "2026/11/14", "2026/11/14 (50%)"},
        {999, 1, 1000, "2026/11/30", "2026/11/30 (99%)"},   // not complete: never shown as 100%
        {5000, 4001, 8000, "2026/12/01", "2026/12/01 (25%)"},
    };
    for (const auto& c : cases) {
        TSummaryProgress progress;
        // Only successful progress is formatted here.
        progress.Ok = true;
        progress.Covered = c.covered;
        progress.First = c.first;
        progress.Last = c.last;
        progress.Day = c.day;
        EXPECT_EQ(SummaryProgressText(progress), c.text) << c.covered;
    }
}

} // namespace
