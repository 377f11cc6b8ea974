// Speed of each part of the overview window for 30 days of the generated month, read through the daily summaries.
#include "bench/cpu_time.h"
#include "bench/month_database.h"
#include "storage/traffic_store.h"
#include "viewer/overview/overview_queries.h"
#include "viewer/rankings/top_queries.h"

#include <QCoreApplication>
#include <QDate>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The pass mark for each part's median wall time in milliseconds. A part at or above it makes main
// return 1, except the whole overview, which is printed but never judged against it.
constexpr double kTargetMilliseconds = 100.0;

// summary_bench's copy of the month with its summaries built: $TRAF_SUMMARY_DB or
// "month-summaries.sqlite" beside "month.sqlite".
std::string SummaryFilePath(const std::string& month)
{
    // The environment setting wins outright. Otherwise the name is derived from the month's path
    // in the same folder: "/var/tmp/traf-month.sqlite" gives
    // "/var/tmp/traf-month-summaries.sqlite", which is the stem plus "-summaries" plus the
    // original extension.
    if (const char* named = std::getenv("TRAF_SUMMARY_DB")) return named;
    const std::filesystem::path path(month);
    return (path.parent_path() / (path.stem().string() + "-summaries" + path.extension().string())).string();
}

// Takes the values by copy because it sorts them. An odd count gives the middle value; an even
// count gives the mean of the two middle ones, e.g. {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives
// 2.5. main never passes an empty vector, since runs is at least 1.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// One line of the report: a label and the queries whose combined time is measured, run back to
// back on the same store.
struct TPart {
    const char* Name;
    // The part's queries, as the overview's single run reads them.
    std::vector<std::shared_ptr<TStatisticsQuery>> Queries;
};

}

// overview_bench [MONTH_DB [RUNS]]: the month database as for the other viewer benchmarks.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const std::optional<monthdb::TBenchArguments> arguments = monthdb::BenchArguments("overview_bench", argc, argv, 7);
    if (!arguments) return 0;
    // Runs below 1 are raised to 1, so every median has at least one timing to work on.
    const int runs = std::max(1, arguments->Runs);
    std::string path = SummaryFilePath(arguments->Path);
    bool summarized = false;
    // Summaries are used only if the derived file exists and reports them both present and valid.
    // A separate viewer-mode store is created just to read that status.
    if (std::filesystem::exists(path)) {
        TTrafficStore probe(path, {.Mode = TStoreMode::Viewer});
        const TSummaryStatus status = probe.SummaryStatus();
        // Each part says below whether the store read it through them.
        summarized = status.Present && status.Valid;
        // Summaries that lag behind the last row are still used, but the lag is printed so the
        // figures can be read with it in mind.
        if (summarized && status.Covered < status.Last)
            std::printf("overview_bench: the summaries of %s cover rows up to %lld of %lld\n", path.c_str(),
                        static_cast<long long>(status.Covered), static_cast<long long>(status.Last));
    }
    if (!summarized) {
        std::printf("overview_bench: %s has no summaries (summary_bench makes them); timing %s on ov_traffic\n",
                    path.c_str(), arguments->Path.c_str());
        // Falls back to timing the month database itself, so every part then reads ov_traffic.
        path = arguments->Path;
    }

    // The range is the first Days days of the month, capped at 30. With 30 days, end is
    // first.addDays(29), the 30th day; with 10 days, it is the 10th.
    const QDate first = QDate::fromString(QString::fromStdString(arguments->Options.FirstDay), kDateFormat);
    const QString start = DateText(first);
    const QString end = DateText(first.addDays(std::min(30, arguments->Options.Days) - 1));
    // The range the second part compares against, computed by PreviousRange from the same first
    // and last day.
    const TDateRange before = PreviousRange(first, first.addDays(std::min(30, arguments->Options.Days) - 1));
    // One request shared by the three top-five parts, in send mode, with the overview's own top
    // count.
    const TTopRequest top{start, end, TOverviewQuery::kTopCount, TTrafficMode::Send};
    using TModes = std::vector<TTrafficMode>;
    // Builds one query per mode, send first and then receive, so the totals and per-day parts each
    // time two queries.
    const auto both = [](const std::function<std::shared_ptr<TStatisticsQuery>(TTrafficMode)>& make) {
        std::vector<std::shared_ptr<TStatisticsQuery>> queries;
        for (const TTrafficMode mode : TModes{TTrafficMode::Send, TTrafficMode::Receive}) queries.push_back(make(mode));
        return queries;
    };
    // Each part's queries are built once and reused on every pass, so the warm-up and the timed
    // runs execute the same query objects.
    const TPart parts[] = {
        {"totals (sent and received)", both([&](TTrafficMode mode) { return std::make_shared<TRangeTotalQuery>(start, end, mode); })},
        {"previous range's totals", both([&](TTrafficMode mode) {
             return std::make_shared<TRangeTotalQuery>(DateText(before.Start), DateText(before.End), mode);
         })},
        {"traffic per day (sent and received)", both([&](TTrafficMode mode) {
             return std::make_shared<TTrafficSeriesQuery>(start, end, mode, TSeriesUnit::Day);
         })},
        {"top 5 users", {std::make_shared<TTopUserQuery>(top)}},
        {"top 5 services", {std::make_shared<TTopServiceQuery>(top)}},
        {"top 5 destinations", {std::make_shared<TTopDestQuery>(top)}},
        {"the whole overview", {std::make_shared<TOverviewQuery>(TOverviewRequest{start, end, TTrafficMode::Send})}},
    };

    // The timed store opens whichever file was chosen above. A failed open ends the program with 1
    // before any timing.
    TTrafficStore database(path, {.Mode = TStoreMode::Viewer});
    if (const TStoreResult opened = database.Open(); !opened.Ok) {
        std::printf("overview_bench: %s\n", opened.Error.c_str());
        return 1;
    }
    std::printf("overview of %s to %s on %s (%s), median of %d runs after one warm-up; target under %.0f ms a part\n",
                start.toStdString().c_str(), end.toStdString().c_str(), path.c_str(), summarized ? "with summaries" : "ov_traffic only",
                runs, kTargetMilliseconds);
    int status = 0;
    for (const TPart& part : parts) {
        std::vector<double> wall;
        std::vector<double> cpu;
        std::string read;
        // Makes runs + 1 passes, where pass 0 is the unrecorded warm-up: runs 7 gives 8 passes and
        // 7 timings.
        for (int run = 0; run <= runs; ++run) {
            const auto started = std::chrono::steady_clock::now();
            const double cpuStarted = bench::ProcessCpuSeconds();
            // Any failing query ends the whole benchmark at once with 1, leaving later parts
            // untimed.
            for (const auto& query : part.Queries) {
                const TStatisticsResult result = query->Run(database);
                if (!result.Ok) {
                    std::printf("  %s failed: %s\n", part.Name, result.Error.c_str());
                    return 1;
                }
                // Only TTrafficViewQuery queries report which table the store read, and only on
                // the warm-up pass. Each such query adds one comma-separated entry to the read
                // note.
                if (const auto* view = dynamic_cast<const TTrafficViewQuery*>(query.get()); view != nullptr && run == 0) {
                    const TViewReading& reading = database.LastViewReading();
                    read += read.empty() ? "" : ", ";
                    // Notes a summary table, with " (spans)" when the reading says so; otherwise
                    // notes ov_traffic with the refusal text the store gave.
                    read += reading.Table ? "a summary table" + std::string(reading.Spans ? " (spans)" : "") : "ov_traffic (" + reading.Refusal + ")";
                }
            }
            if (run == 0) continue;   // the warm-up fills the file cache
            // Wall time comes from the steady clock in milliseconds and CPU time from process
            // seconds times 1000. Both span all of the part's queries.
            wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
            cpu.push_back((bench::ProcessCpuSeconds() - cpuStarted) * 1000.0);
        }
        const double medianWall = Median(wall);
        // The whole overview is recognised by its label alone, so renaming it in parts would make
        // it judged against the target.
        const bool whole = std::string(part.Name) == "the whole overview";
        // Once any part is over the target, status stays 1, and later parts still run and print.
        if (!whole && medianWall >= kTargetMilliseconds) status = 1;
        std::printf("  %-38s %8.1f ms wall %8.1f ms CPU%s%s\n", part.Name, medianWall, Median(cpu),
                    whole || medianWall < kTargetMilliseconds ? "" : "  OVER TARGET", read.empty() ? "" : ("  read: " + read).c_str());
    }
    return status;
}
