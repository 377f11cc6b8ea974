// A year in one file: the summaries built from nothing, their size beside ov_traffic's, every
// window's view over the whole year, a month, a week and a day read through them, the purge of the
// oldest day with a flush waiting on it, and the flush's cost on the year beside an empty file.
#include "bench/cpu_time.h"
#include "bench/month_database.h"
#include "bench/stress_batch.h"
#include "bench/summary_views.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "collector/flush_writer.h"
#include "storage/traffic_store.h"
#include "viewer/daily_service/user_daily_queries.h"
#include "viewer/overview/overview_queries.h"

#include <QCoreApplication>
#include <QDate>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace bench;
namespace fs = std::filesystem;

QString DayText(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy/MM/dd"));
}

// Bytes of the file's pages that hold each summary table and its key, and those of ov_traffic
// with its indexes, read from SQLite's dbstat table.
void PrintSizes(const std::string& path)
{
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) Fail("cannot open " + path);
    const auto bytes = [&](const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        double total = 0;
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(handle));
        while (sqlite3_step(statement) == SQLITE_ROW) total += sqlite3_column_double(statement, 0);
        sqlite3_finalize(statement);
        return total;
    };
    const double summaries = bytes("select sum(pgsize) from dbstat where name like 'ov\\_sum%' escape '\\' or name like "
                                   "'sqlite\\_autoindex\\_ov\\_sum%' escape '\\'");
    const double traffic = bytes("select sum(pgsize) from dbstat where name = 'ov_traffic' or name in (select name from "
                                 "sqlite_schema where type = 'index' and tbl_name = 'ov_traffic')");
    sqlite3_close(handle);
    std::printf("sizes: ov_traffic with its indexes %.2f GB, the summaries %.2f GB (%.1f%% of ov_traffic's)\n", traffic / 1e9,
                summaries / 1e9, traffic > 0 ? 100.0 * summaries / traffic : 0.0);
}

struct TRange {
    std::string Name;
    QString Start;
    QString End;
};

// The whole file, its last month, its last whole week (Monday to Sunday) and its busiest day of
// the generated ones (the stress minutes earlier runs flushed after them are no office day).
std::vector<TRange> Ranges(TTrafficStore& database, const monthdb::TMonthOptions& options)
{
    const QDate first = QDate::fromString(QString::fromStdString(options.FirstDay), QStringLiteral("yyyy/MM/dd"));
    const QDate last = first.addDays(options.Days - 1);
    const QDate monthStart(last.year(), last.month(), 1);
    const QDate sunday = last.addDays(last.dayOfWeek() == 7 ? 0 : -last.dayOfWeek());
    const TQueryResult busiest = database.Query(
        {"select u_date from ov_sum_local where u_dir in ('out','inout') and u_date between '" + DayText(first).toStdString() +
             "' and '" + DayText(last).toStdString() + "' group by u_date order by sum(u_sendlen) desc limit 1",
         {}});
    if (!busiest.Ok || busiest.Rows.empty()) Fail("no busiest day: " + busiest.Error);
    const QString day = busiest.Rows.front().front().toString();
    return {{"the whole range", DayText(first), DayText(last)},
            {"a month", DayText(std::max(first, monthStart)), DayText(last)},
            {"a week", DayText(std::max(first, sunday.addDays(-6))), DayText(sunday)},
            {"a day", day, day}};
}

// The overview window's one query, in a mode.
TView OverviewView(const TRange& range, TTrafficMode mode)
{
    const auto query = std::make_shared<const TOverviewQuery>(TOverviewRequest{range.Start, range.End, mode});
    TView view{std::string("overview, ") + ModeName(mode), {}, {}, {}, {}};
    view.Run = [query](TTrafficStore& database, TShown& shown) {
        TStatisticsResult result = query->Run(database);
        if (!result.Ok) std::printf("  query failed: %s\n", result.Error.c_str());
        shown.Rows = result.Table.RowCount();
        shown.Model(0).SetTable(std::move(result.Table));
    };
    return view;
}

void TimeViews(const std::string& path, const monthdb::TMonthOptions& options, int runs, const std::string& only, bool shell,
               int& status)
{
    TTrafficStore summarized(path, {.Mode = TStoreMode::Viewer});
    if (const TStoreResult opened = summarized.Open(); !opened.Ok) Fail(opened.Error);
    if (!summarized.SummaryStatus().Usable()) Fail("the summaries of " + path + " are not usable");
    PrintSummaryRows(summarized);
    TViewTally all;
    for (const TRange& range : Ranges(summarized, options)) {
        std::printf("\n%s, %s to %s: ours (statement, calculated fields, grid models), medians of %d runs%s\n", range.Name.c_str(),
                    qPrintable(range.Start), qPrintable(range.End), runs,
                    shell && range.Start != range.End ? ", beside one run of the sqlite3 shell on ov_traffic" : "");
        std::vector<TView> views = RangeViews(summarized, range.Start, range.End);
        for (const TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive}) {
            views.push_back(OverviewView(range, mode));
            if (range.Start == range.End)
                views.push_back(SingleQueryView(std::string("daily window's users, ") + ModeName(mode),
                                                std::make_shared<const TUserDayQuery>(range.Start, mode)));
        }
        TViewTally tally;
        for (const TView& view : views) {
            if (view.Name.find(only) == std::string::npos) continue;
            // The shell's statement on ov_traffic of a year takes a minute or more: one run, and
            // only with --shell.
            const bool withShell = shell && !view.Shell.empty() && range.Name == "the whole range";
            TimeView(view, path, summarized, nullptr, runs, tally, status, withShell);
        }
        std::printf("%s: within 100 ms: %d of %d (slowest: %s, %.3f s)\n", range.Name.c_str(), tally.WithinBudget, tally.Views,
                    tally.Slowest.c_str(), tally.SlowestOurs);
        all.Views += tally.Views;
        all.WithinBudget += tally.WithinBudget;
    }
    std::printf("\nevery range: %d of %d views within 100 ms\n", all.WithinBudget, all.Views);
}

// A minute of the stress load dated after the year, so that no view of it changes.
std::vector<TTrafficRow> StressMinute(int minute)
{
    TLocalPrefixList prefixes;
    prefixes.LoadFromText(kStressPrefixes);
    TFlushBatch batch = StressBatch(minute);
    const double shift = EncodeDateTime({2027, 1, 5, 9, 0, 0, 0}) - EncodeDateTime({2026, 12, 10, 14, 31, 0, 0});
    batch.FlushTime += shift;
    for (TTrafficInfo& record : batch.Records) {
        record.FirstSeen += shift;
        record.LastSeen += shift;
    }
    return TFlushWriter::RowsOf(batch, prefixes);
}

// The flush of the same minutes into the year and into an empty file, alternating, each minute's
// write timed; the rows are left in the year after its last day.
void TimeFlushCost(const std::string& year)
{
    const fs::path empty = fs::temp_directory_path() / ("year_bench-empty-" + std::to_string(getpid()) + ".sqlite");
    RemoveDatabaseFiles(empty.string());
    TTrafficStore onYear(year);
    TTrafficStore onEmpty(empty.string());
    for (TTrafficStore* store : {&onYear, &onEmpty})
        if (const TStoreResult opened = store->Open(); !opened.Ok) Fail(opened.Error);
    std::vector<TTiming> yearTimes, emptyTimes;
    for (int minute = 0; minute < 5; ++minute) {
        const std::vector<TTrafficRow> rows = StressMinute(minute);
        for (TTrafficStore* store : {&onYear, &onEmpty}) {
            const TStopwatch stopwatch;
            if (const TStoreResult written = store->WriteTrafficBatch(rows); !written.Ok) Fail(written.Error);
            (store == &onYear ? yearTimes : emptyTimes).push_back(stopwatch.Elapsed());
        }
    }
    const TTiming y = Medians(yearTimes), e = Medians(emptyTimes);
    std::printf("\nflush of a stress minute (100,000 rows), median of 5 alternating: on the year %.3f s (CPU %.3f s), on an empty "
                "file %.3f s (CPU %.3f s): %.2fx wall, %.2fx CPU (target 1.1x)\n",
                y.WallSeconds, y.CpuSeconds, e.WallSeconds, e.CpuSeconds, y.WallSeconds / e.WallSeconds, y.CpuSeconds / e.CpuSeconds);
    RemoveDatabaseFiles(empty.string());
    // The summaries take the minutes in, so that the copy stays complete for the next run.
    for (TSummaryProgress progress; !progress.Complete();)
        if (!(progress = onYear.AddToSummaries(200'000)).Ok) Fail(progress.Error);
}

// The collector's purge of the oldest day with the sums trimmed in its transaction, while another
// collector connection's flush waits for the write lock.
void TimePurge(const std::string& year)
{
    std::string day;
    {
        TTrafficStore reader(year, {.Mode = TStoreMode::Viewer});
        const TQueryResult oldest = reader.Query({"select min(u_date) from ov_traffic", {}});
        if (!oldest.Ok || oldest.Rows.empty()) Fail("no oldest day: " + oldest.Error);
        day = oldest.Rows.front().at(0).toString().toStdString();
    }
    const std::vector<TTrafficRow> minute = StressMinute(10);
    TTrafficStore flusher(year);
    if (const TStoreResult opened = flusher.Open(); !opened.Ok) Fail(opened.Error);
    std::promise<void> started;
    std::future<TTiming> flushed;
    const TStopwatch stopwatch;
    // A store belongs to the thread that made it: the purging collector's is made in its thread.
    std::thread purge([&] {
        TTrafficStore collector(year);
        if (const TStoreResult opened = collector.Open(); !opened.Ok) Fail(opened.Error);
        started.set_value();
        const TDeleteResult purged = collector.DeleteTrafficUpTo(day);
        const TTiming took = stopwatch.Elapsed();
        if (!purged.Ok) Fail(purged.Error);
        std::printf("\npurge of the oldest day, %s (%lld rows), the sums trimmed in its transaction: %.2f s wall (target 2 s)\n",
                    day.c_str(), static_cast<long long>(purged.RowsDeleted), took.WallSeconds);
    });
    started.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));   // the purge holds the write lock by now
    const TStopwatch flushWatch;
    const TStoreResult written = flusher.WriteTrafficBatch(minute);
    const TTiming flushTime = flushWatch.Elapsed();
    purge.join();
    if (!written.Ok) Fail("the flush during the purge failed: " + written.Error);
    std::printf("a flush begun 50 ms into the purge took %.2f s (lock wait %.1f s)\n", flushTime.WallSeconds,
                std::chrono::duration<double>(kDatabaseLockWait).count());
}

} // namespace

// year_bench [YEAR_DB [RUNS]] [--rebuild] [--only TEXT] [--shell]: the year database made by
// bench/make-year-db.sh; its copy with summaries is YEAR-summaries.sqlite beside it (or
// $TRAF_SUMMARY_DB). --only times just the views whose name holds TEXT and nothing else (--only
// flush and --only purge just those parts); --shell
// also times the sqlite3 shell's plain statement of every view over the whole year, once.
// The purge and the flush change the copy: each run purges its oldest day and adds minutes after it.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    bool rebuild = false, shell = false;
    std::string only;
    std::vector<char*> positional{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--rebuild") rebuild = true;
        else if (argument == "--shell") shell = true;
        else if (argument == "--only" && i + 1 < argc) only = argv[++i];
        else positional.push_back(argv[i]);
    }
    // Without a file named, the year's (the month's default is another file).
    std::string defaultYear = qEnvironmentVariable("TRAF_YEAR_DB", QStringLiteral("/var/tmp/traf-year.sqlite")).toStdString();
    if (positional.size() == 1) positional.push_back(defaultYear.data());
    const std::optional<monthdb::TBenchArguments> arguments =
        monthdb::BenchArguments("year_bench", static_cast<int>(positional.size()), positional.data(), 3);
    if (!arguments) return 0;
    const std::string summaryFile = SummaryFilePath(arguments->Path);
    std::printf("CPU is this process's user and system time; the machine's other load shows in wall time.\n");
    int status = 0;
    MakeSummaryFile(arguments->Path, summaryFile, arguments->Options, rebuild, TRAFCAP_PROGRAM);
    if (only.empty()) PrintSizes(summaryFile);
    // --only flush and --only purge run just that part.
    if (only != "flush" && only != "purge") TimeViews(summaryFile, arguments->Options, arguments->Runs, only, shell, status);
    if (only.empty() || only == "flush") TimeFlushCost(summaryFile);
    if (only.empty() || only == "purge") TimePurge(summaryFile);
    return status;
}
