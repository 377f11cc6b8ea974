// The daily summaries on the generated month database: the time to build them, every month view read
// through them against the sqlite3 shell on ov_traffic, and what keeping them up to date adds to the flush.
#include "bench/capture_files.h"
#include "bench/cpu_time.h"
#include "bench/month_database.h"
#include "bench/sqlite_shell_time.h"
#include "bench/stress_batch.h"
#include "bench/summary_views.h"
#include "bench/view_timing.h"
#include "storage/sqlite/sqlite_session.h"
#include "storage/views/view_plan.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "collector/command_line.h"
#include "collector/flush_writer.h"
#include "storage/traffic_store.h"
#include "viewer/daily_service/service_queries.h"
#include "viewer/daily_service/user_daily_queries.h"
#include "viewer/rankings/top_queries.h"
#include "viewer/query/protocol_share_query.h"
#include "viewer/user/user_detail_queries.h"
#include "viewer/user/user_queries.h"

#include <QCoreApplication>
#include <QDate>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bench;
using bench::Medians;
using bench::TTiming;

// Rows per catch-up transaction after each flush: the collector's maintenance worker's step.
constexpr int64_t kCatchUpRows = kDefaultSummaryStepRows;
// The month workload: minutes of about this many rows, as many minutes as this.
constexpr int kRowsPerMinute = 350;
// Each flush workload minute holds kRowsPerMinute rows, so the month workload reads at most 350 ×
// 240 = 84,000 rows of one day; the stress workload has its own 5 minutes.
constexpr int kMinutes = 240;
constexpr int kStressMinutes = 5;

// Brings the summaries of an open collector connection up to date, a transaction at a time, as the
// collector's maintenance worker does (without its pauses between steps). Adds the wall time of
// each transaction, the time it holds the write lock, to `transactions`.
void CatchUp(TTrafficStore& database, std::vector<double>& transactions)
{
    // Runs one step per pass until AddToSummaries reports the summaries complete. Every pass
    // records a time before it can return, so `transactions` always gains at least one entry.
    while (true) {
        const auto started = std::chrono::steady_clock::now();
        // The collector's checks of a day's sums against its rows run at most once a minute
        // between steps; their cost is timed on its own below.
        const TSummaryProgress progress = database.AddToSummaries(kCatchUpRows, false, false);
        // Fail ends the process, so a failed step never reaches the timing or the completion test.
        if (!progress.Ok) Fail(progress.Error);
        // The wall time of each step on its own is kept, so the caller can report the longest
        // single hold of the write lock rather than only the sum.
        transactions.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (progress.Complete()) return;
    }
}

// Times the range views and then the one-day views, each through the summaries and on ov_traffic.
// Any view whose rows differ, or that fails against the shell, sets `status` to 1.
void TimeViews(const std::string& path, const monthdb::TMonthOptions& options, int runs, const std::string& only, int& status)
{
    // FirstDay is read as yyyy/MM/dd. The range is inclusive: with Days = 30, end is first + 29
    // and middle is first + 15.
    const QDate first = QDate::fromString(QString::fromStdString(options.FirstDay), QStringLiteral("yyyy/MM/dd"));
    const QString start = first.toString(QStringLiteral("yyyy/MM/dd"));
    const QString end = first.addDays(options.Days - 1).toString(QStringLiteral("yyyy/MM/dd"));
    const QString middle = first.addDays(options.Days / 2).toString(QStringLiteral("yyyy/MM/dd"));

    // Two viewer connections on the same file: `summarized` may read the summaries, while `plain`
    // has them turned off and so reads ov_traffic. This gives each view its yardstick.
    TTrafficStore summarized(path, {.Mode = TStoreMode::Viewer});
    TTrafficStore plain(path, {.Mode = TStoreMode::Viewer, .UseSummaries = false});
    if (const TStoreResult opened = summarized.Open(); !opened.Ok) Fail(opened.Error);
    if (const TStoreResult opened = plain.Open(); !opened.Ok) Fail(opened.Error);
    const TSummaryStatus summaries = summarized.SummaryStatus();
    // Timing is pointless if the viewer would not use the summaries, so the run stops here.
    if (!summaries.Usable()) Fail("the summaries of " + path + " are not usable");
    PrintSummaryRows(summarized);

    std::printf("\nviews of %s to %s through the summaries (ours: statement, calculated fields, grid models), medians of "
                "%d alternating runs beside the sqlite3 shell running the view's statements on ov_traffic of the same file:\n",
                qPrintable(start), qPrintable(end), runs);
    TViewTally month;
    for (const TView& view : RangeViews(summarized, start, end))
        if (view.Name.find(only) != std::string::npos) TimeView(view, path, summarized, &plain, runs, month, status);
    std::printf("month views within 100 ms: %d of %d (slowest: %s, %.3f s); same rows as on ov_traffic: %d of %d\n", month.WithinBudget,
                month.Views, month.Slowest.c_str(), month.SlowestOurs, month.Same, month.Views);

    std::printf("\none-day views and an empty range:\n");
    TViewTally day;
    for (TView& view : DayViews(summarized, middle)) {
        // One-day views and the empty range get a tighter budget than the month views. It is set
        // before the filter, so a skipped view changes nothing.
        view.Budget = 0.02;
        if (view.Name.find(only) != std::string::npos) TimeView(view, path, summarized, &plain, runs, day, status);
    }
    std::printf("one-day views and the empty range within 20 ms: %d of %d (slowest: %s, %.3f s)\n", day.WithinBudget, day.Views,
                day.Slowest.c_str(), day.SlowestOurs);
}

// ---- 3. The flush

// Another program's connection, through SQLite's own interface.
class TRawWriter {
public:
    explicit TRawWriter(const std::string& path)
    {
        // Fail exits, so a failed open never reaches the busy timeout or the destructor.
        if (sqlite3_open(path.c_str(), &database_) != SQLITE_OK) Fail("cannot open " + path);
        // With a 10,000 ms busy timeout, a statement waits up to ten seconds for another
        // connection's lock instead of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(database_, 10000);
    }
    // Copying is deleted so that only one object ever closes a given handle.
    ~TRawWriter() { sqlite3_close(database_); }
    TRawWriter(const TRawWriter&) = delete;
    TRawWriter& operator=(const TRawWriter&) = delete;
    void Run(const std::string& sql)
    {
        char* message = nullptr;
        // sqlite3_exec runs every statement in `sql` with no row callback and reports the first
        // error through `message`.
        if (sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // `message` can stay null even on failure, hence the generic text.
            const std::string text = message != nullptr ? message : "error";
            // The message was allocated by SQLite and must be released with sqlite3_free before
            // Fail exits.
            sqlite3_free(message);
            Fail(sql + ": " + text);
        }
    }

private:
    sqlite3* database_ = nullptr;
};

// Parses a MAC written as six dash-separated hex parts, e.g. "0a-1b-2c-3d-4e-5f". Missing parts
// leave their bytes zero, parts past the sixth are ignored, and a part that is not hex gives 0.
TMacAddress MacFromText(const QString& text)
{
    TMacAddress mac{};
    const QStringList parts = text.split(QLatin1Char('-'));
    for (int i = 0; i < 6 && i < parts.size(); ++i) mac[static_cast<std::size_t>(i)] = static_cast<uint8_t>(parts[i].toUInt(nullptr, 16));
    return mac;
}

// Turns "hh:mm:ss" into seconds since midnight, e.g. 01:02:03 gives 3723, scaled by kSecondsPerDay
// into the units of `day`. Text with fewer than three parts gives 0.
double TimeOfDay(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3) return 0.0;
    return (parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt()) / kSecondsPerDay;
}

// Minutes of the month's own rows: one day's rows in rowid order (the order the collector wrote
// them), kRowsPerMinute at a time, moved to `day` so that they land after the month as a new
// day's flushes do.
std::vector<std::vector<TTrafficRow>> MonthMinutes(const std::string& month, const QString& fromDay, double day)
{
    // Reads from the generated month file without summaries. It only needs ov_traffic rows, and
    // the summaries copy may already differ from the month file.
    TTrafficStore database(month, {.Mode = TStoreMode::Viewer, .UseSummaries = false});
    // Rows come in rowid order, capped at one workload's worth (kRowsPerMinute × kMinutes), so the
    // minutes replay the collector's own write order.
    const TQueryResult rows = database.Query(
        {"select u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_firsttime, u_lasttime, "
         "u_lmac, u_rhost, u_dir from ov_traffic where u_date = ?1 order by rowid limit ?2",
         {fromDay.toStdString(), static_cast<int64_t>(kRowsPerMinute) * kMinutes}});
    // A smaller generated month gives fewer minutes.
    const std::size_t count = rows.Rows.size() / kRowsPerMinute;
    // Fewer than ten whole minutes, or a failed query, gives too small a workload to take medians
    // from.
    if (!rows.Ok || count < 10) Fail("too few rows on " + fromDay.toStdString() + " for the flush workload " + rows.Error);
    std::vector<std::vector<TTrafficRow>> minutes(count);
    // Only whole minutes are used. For example, 3,600 rows give 10 minutes of 350 rows, and the
    // last 100 rows are dropped.
    for (std::size_t i = 0; i < count * kRowsPerMinute; ++i) {
        const QVariantList& value = rows.Rows[i];
        const std::size_t minute = i / kRowsPerMinute;
        TTrafficRow row;
        // Each minute's flush time is 61 seconds after the previous one: minute 0 lands 61 s into
        // `day`, minute 2 lands at 183 s. This keeps the flushes ordered and inside the new day.
        row.FlushTime = day + static_cast<double>((minute + 1) * 61) / kSecondsPerDay;
        row.Record.LocalIp = TextToIp(value[0].toString().toStdString());
        row.Record.RemoteIp = TextToIp(value[1].toString().toStdString());
        row.Record.ServiceProto = static_cast<uint16_t>(value[2].toUInt());
        row.Record.ServicePort = static_cast<uint16_t>(value[3].toUInt());
        row.Record.SentBytes = value[4].toLongLong();
        row.Record.SentPackets = value[5].toLongLong();
        // First and last seen keep their time of day but move onto `day`, so the rows read as that
        // day's traffic.
        row.Record.FirstSeen = day + TimeOfDay(value[6].toString());
        row.Record.LastSeen = day + TimeOfDay(value[7].toString());
        row.Record.LocalMac = MacFromText(value[8].toString());
        row.Record.RemoteMac = MacFromText(value[9].toString());
        row.Direction = value[10].toString().toStdString();
        minutes[minute].push_back(std::move(row));
    }
    return minutes;
}

// The flush of the same minutes into two copies of the month: one whose summaries are never
// caught up, and one whose summaries a second connection brings up to date after each flush.
void TimeFlushes(const char* workload, const std::vector<std::vector<TTrafficRow>>& minutes, TTrafficStore& without,
                 TTrafficStore& with, TTrafficStore& maintenance)
{
    // Four series with one entry per minute: the flush into each copy, the catch-up after the
    // flush into `with`, and the sum of those two. `transactions` collects every single catch-up
    // step across all minutes.
    std::vector<TTiming> flushWithout;
    std::vector<TTiming> flushWith;
    std::vector<TTiming> catchUp;
    std::vector<TTiming> total;
    std::vector<double> transactions;
    std::size_t rows = 0;
    // Each flush is timed on its own, and a failed write ends the run.
    const auto flush = [](TTrafficStore& database, const std::vector<TTrafficRow>& minute) {
        const TStopwatch stopwatch;
        if (const TStoreResult written = database.WriteTrafficBatch(minute); !written.Ok) Fail(written.Error);
        return stopwatch.Elapsed();
    };
    for (std::size_t m = 0; m < minutes.size(); ++m) {
        rows += minutes[m].size();
        // Alternate which file goes first, so that neither always meets the other's leftovers.
        if (m % 2 == 0) flushWithout.push_back(flush(without, minutes[m]));
        flushWith.push_back(flush(with, minutes[m]));
        const TStopwatch stopwatch;
        // The catch-up runs on the second connection to the `with` file, as a separate maintenance
        // worker would. It therefore stays outside the `with` flush's timing.
        CatchUp(maintenance, transactions);
        catchUp.push_back(stopwatch.Elapsed());
        // The cost the summaries add per minute is the flush into `with` plus its catch-up. This
        // is compared below with the flush of `without` alone.
        total.push_back({flushWith.back().WallSeconds + catchUp.back().WallSeconds,
                         flushWith.back().CpuSeconds + catchUp.back().CpuSeconds});
        if (m % 2 == 1) flushWithout.push_back(flush(without, minutes[m]));
    }
    const TTiming a = Medians(flushWithout);
    const TTiming b = Medians(flushWith);
    const TTiming c = Medians(catchUp);
    const TTiming t = Medians(total);
    std::printf("\nflush of %s: %zu minutes, %zu rows, medians per minute:\n", workload, minutes.size(), rows);
    std::printf("  flush, summaries never caught up:    %8.2f ms wall, %8.2f ms CPU\n", a.WallSeconds * 1e3, a.CpuSeconds * 1e3);
    std::printf("  flush, summaries kept up to date:    %8.2f ms wall, %8.2f ms CPU  -> %.2fx wall, %.2fx CPU (target <= 1.3)\n",
                b.WallSeconds * 1e3, b.CpuSeconds * 1e3, b.WallSeconds / a.WallSeconds, b.CpuSeconds / a.CpuSeconds);
    std::printf("  catch-up after it (off the flush):   %8.2f ms wall, %8.2f ms CPU; %zu transactions, longest %.2f ms\n",
                c.WallSeconds * 1e3, c.CpuSeconds * 1e3, transactions.size(),
                transactions.empty() ? 0.0 : *std::max_element(transactions.begin(), transactions.end()) * 1e3);
    std::printf("  flush + catch-up vs flush alone:     %8.2f ms wall, %8.2f ms CPU  -> %.2fx wall, %.2fx CPU\n",
                t.WallSeconds * 1e3, t.CpuSeconds * 1e3, t.WallSeconds / a.WallSeconds, t.CpuSeconds / a.CpuSeconds);
    std::fflush(stdout);
}

// Compares a few views of the flushed days through the summaries and on ov_traffic.
void CheckFlushedDays(const std::string& path, const QString& start, const QString& end, int& status)
{
    // Both connections open the same flushed copy. One reads through the summaries, the other
    // reads ov_traffic with the summaries turned off.
    TTrafficStore summarized(path, {.Mode = TStoreMode::Viewer});
    TTrafficStore plain(path, {.Mode = TStoreMode::Viewer, .UseSummaries = false});
    const TSummaryStatus summaries = summarized.SummaryStatus();
    int same = 0;
    int views = 0;
    for (const TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive}) {
        const TTopRequest request{start, end, 100, mode};
        const std::vector<TView> checks{
            SingleQueryView("Top User", std::make_shared<const TTopUserQuery>(request)),
            SingleQueryView("Top Dest", std::make_shared<const TTopDestQuery>(request)),
            SingleQueryView("service window", std::make_shared<const TServiceTrafficQuery>(TServiceRequest{start, end, mode}))};
        for (const TView& view : checks) {
            TShown a;
            TShown b;
            view.Run(summarized, a);
            view.Run(plain, b);
            ++views;
            // A pair counts as the same only when the shown texts match and the summaries side has
            // at least one row. Two empty results still count as different.
            same += a.Text() == b.Text() && a.Rows > 0 ? 1 : 0;
        }
    }
    // Any view whose two readings differ makes the whole benchmark exit with status 1.
    if (same != views) status = 1;
    std::printf("after the flushes: summaries %s, watermark %lld of %lld; views of %s to %s with the same rows through "
                "them as on ov_traffic: %d of %d\n",
                summaries.Usable() && summaries.Covered >= summaries.Last ? "complete" : "NOT complete",
                static_cast<long long>(summaries.Covered), static_cast<long long>(summaries.Last), qPrintable(start),
                qPrintable(end), same, views);
}

// Another program deletes one row of a day: the collector's steps sum that day again. Then the
// purge of the oldest day, which trims the sums in its own transaction.
void TimeOutsideChangeAndPurge(const std::string& path, const QString& day, const QString& oldest)
{
    // Opened with the default options, as the collector opens it. Its steps must find and sum
    // again the day changed underneath them.
    TTrafficStore collector(path);
    if (const TStoreResult opened = collector.Open(); !opened.Ok) Fail(opened.Error);
    {
        // Deletes the day's lowest rowid, so exactly one row goes when the day has any rows.
        TRawWriter(path).Run("delete from ov_traffic where rowid = (select min(rowid) from ov_traffic where u_date = '" +
                             day.toStdString() + "')");
    }
    std::vector<double> transactions;
    const TStopwatch stopwatch;
    CatchUp(collector, transactions);
    const TTiming summed = stopwatch.Elapsed();
    std::printf("\none row of %s deleted by another program: the day summed again in %.2f s (CPU %.2f s), %zu transactions, "
                "longest %.0f ms\n",
                qPrintable(day), summed.WallSeconds, summed.CpuSeconds, transactions.size(),
                *std::max_element(transactions.begin(), transactions.end()) * 1e3);
    // The check the collector makes between steps with nothing else to do, at most once a minute.
    const TStopwatch checkWatch;
    // The day the check actually covered comes back in DayVerified, and that day is printed.
    const TSummaryProgress checked = collector.VerifySummaryDayAfter(day.toStdString());
    const TTiming check = checkWatch.Elapsed();
    if (!checked.Ok) Fail(checked.Error);
    std::printf("one day's sums (%s) checked against its rows: %.2f s (CPU %.2f s)\n", checked.DayVerified.c_str(), check.WallSeconds,
                check.CpuSeconds);
    const TStopwatch purgeWatch;
    // Everything up to and including `oldest` is deleted. The caller passes the month's first day.
    const TDeleteResult purged = collector.DeleteTrafficUpTo(oldest.toStdString());
    const TTiming purge = purgeWatch.Elapsed();
    if (!purged.Ok) Fail(purged.Error);
    std::printf("purge of %s (%lld rows) with the summaries trimmed in its transaction: %.2f s (CPU %.2f s)\n", qPrintable(oldest),
                static_cast<long long>(purged.RowsDeleted), purge.WallSeconds, purge.CpuSeconds);
    std::fflush(stdout);
}

void TimeFlush(const std::string& month, const std::string& summaryFile, const monthdb::TMonthOptions& options, int& status)
{
    const fs::path folder = fs::path(summaryFile).parent_path();
    // The process id in both names keeps concurrent runs from writing over each other's copies.
    const std::string withPath = (folder / ("summary_bench-" + std::to_string(getpid()) + "-with.sqlite")).string();
    const std::string withoutPath = (folder / ("summary_bench-" + std::to_string(getpid()) + "-without.sqlite")).string();
    // The `with` copy starts from the summaries file, so its summaries begin complete. The
    // `without` copy comes from the plain month file.
    CopyDatabase(summaryFile, withPath);
    CopyDatabase(month, withoutPath);
    std::printf("\nflush cost: two copies of the month, one with complete summaries that a second connection brings up to "
                "date after each flush (as the collector's maintenance worker does, %lld rows a transaction), one opened by "
                "the collector without summaries: it makes the tables, which stay empty because nothing catches them up. "
                "The flush itself never touches the summaries.\n",
                static_cast<long long>(kCatchUpRows));
    const QDate first = QDate::fromString(QString::fromStdString(options.FirstDay), QStringLiteral("yyyy/MM/dd"));
    // `next` is the day after the month's last one, so the replayed rows form a new day, as fresh
    // flushes would.
    const QDate next = first.addDays(options.Days);
    // The replayed rows come from the middle day. The same day is later the target of the outside
    // delete.
    const QString fromDay = first.addDays(options.Days / 2).toString(QStringLiteral("yyyy/MM/dd"));
    {
        TTrafficStore without(withoutPath);
        TTrafficStore with(withPath);
        TTrafficStore maintenance(withPath);
        for (TTrafficStore* database : {&without, &with, &maintenance})
            if (const TStoreResult opened = database->Open(); !opened.Ok) Fail(opened.Error);

        const double day = EncodeDateTime({next.year(), next.month(), next.day(), 0, 0, 0, 0});
        const std::string workload = "the month's own rows (" + fromDay.toStdString() + ", " + std::to_string(kRowsPerMinute) +
                                     " rows a minute, written as " + next.toString(QStringLiteral("yyyy/MM/dd")).toStdString() + ")";
        TimeFlushes(workload.c_str(), MonthMinutes(month, fromDay, day), without, with, maintenance);

        TLocalPrefixList prefixes;
        prefixes.LoadFromText(bench::kStressPrefixes);
        std::vector<std::vector<TTrafficRow>> stress;
        // Five stress minutes are built from StressBatch and turned into store rows by
        // TFlushWriter::RowsOf, using the stress prefix list.
        for (int minute = 0; minute < kStressMinutes; ++minute) stress.push_back(TFlushWriter::RowsOf(bench::StressBatch(minute), prefixes));
        // The same three connections are reused, so the stress flushes land on top of the
        // month-replay minutes.
        TimeFlushes("the stress load (100,000 keys a minute, 2026/12/10)", stress, without, with, maintenance);
    }
    // The checked range runs from the new day through the day the stress workload's label names,
    // so it covers both workloads.
    CheckFlushedDays(withPath, next.toString(QStringLiteral("yyyy/MM/dd")), QStringLiteral("2026/12/10"), status);
    TimeOutsideChangeAndPurge(withPath, fromDay, first.toString(QStringLiteral("yyyy/MM/dd")));
    // Both copies are deleted, along with their -wal, -shm and journal files. Only the summaries
    // file stays for later runs.
    RemoveDatabaseFiles(withPath);
    RemoveDatabaseFiles(withoutPath);
}

} // namespace

// summary_bench [MONTH_DB [RUNS]] [--rebuild] [--only TEXT]: the month database as for the other
// viewer benchmarks; its copy with summaries is $TRAF_SUMMARY_DB or MONTH-summaries.sqlite beside
// it. --only times just the views whose name holds TEXT, and not the flush.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    bool rebuild = false;
    std::string only;
    // argv[0] comes first so BenchArguments sees an ordinary argv, with only the options it knows.
    std::vector<char*> positional{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--rebuild")
            rebuild = true;
        else if (std::string(argv[i]) == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            positional.push_back(argv[i]);
    }
    const std::optional<monthdb::TBenchArguments> arguments =
        monthdb::BenchArguments("summary_bench", static_cast<int>(positional.size()), positional.data(), 3);
    // When BenchArguments yields nothing, the program ends at once with status 0.
    if (!arguments) return 0;
    const std::string summaryFile = SummaryFilePath(arguments->Path);
    std::printf("CPU is this process's user and system time (the shell's own for sqlite3); the machine's other load "
                "shows in wall time.\n");
    int status = 0;
    // Builds the summaries file first, or reuses it when it is complete. Both later stages depend
    // on it.
    MakeSummaryFile(arguments->Path, summaryFile, arguments->Options, rebuild, TRAFCAP_PROGRAM);
    TimeViews(summaryFile, arguments->Options, arguments->Runs, only, status);
    // A filtered run times only the matching views, so the flush stage is skipped.
    if (only.empty()) TimeFlush(arguments->Path, summaryFile, arguments->Options, status);
    // Nonzero when any view differed from ov_traffic or failed against the shell.
    return status;
}
