// The viewer benchmarks' shared pieces: the summaries file and the windows' views, timed.
#include "bench/summary_views.h"

#include "bench/capture_files.h"
#include "bench/view_timing.h"
#include "storage/views/view_plan.h"
#include "viewer/daily_service/service_queries.h"
#include "viewer/daily_service/user_daily_queries.h"
#include "viewer/query/protocol_share_query.h"
#include "viewer/rankings/top_queries.h"
#include "viewer/user/user_queries.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace bench {

namespace fs = std::filesystem;

// std::exit does not unwind the stack, so open stores stay unclosed and temporary copies stay on
// disk.
void Fail(const std::string& text)
{
    std::printf("bench: %s\n", text.c_str());
    std::exit(1);
}


// Deletes the database together with its -wal, -shm and journal files. Errors are ignored, so
// files that are missing are fine.
void RemoveDatabaseFiles(const std::string& path)
{
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix, ignored);
}

// Size in millions of bytes, or 0 when the file cannot be measured.
double Megabytes(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0.0 : static_cast<double>(size) / 1e6;
}

// A byte-for-byte copy of a database file. A file whose write-ahead log still holds pages is not
// copied: the copy would miss them.
void CopyDatabase(const std::string& from, const std::string& to)
{
    std::error_code error;
    // Fails only when a -wal exists and is not empty. A missing or empty log allows a plain file
    // copy.
    if (fs::exists(from + "-wal", error) && fs::file_size(from + "-wal", error) > 0)
        Fail(from + "-wal is not empty; open and close the file once with sqlite3 to checkpoint it");
    // Clears the target and its sidecar files. copy_file with default options fails when the
    // target exists, and an old -wal or -shm must not sit beside the new copy.
    RemoveDatabaseFiles(to);
    if (!fs::copy_file(from, to, error)) Fail("cannot copy " + from + " to " + to + ": " + error.message());
}

// The summaries file beside the month file: "month.sqlite" -> "month-summaries.sqlite", unless
// $TRAF_SUMMARY_DB names it.
std::string SummaryFilePath(const std::string& month)
{
    // The environment variable wins over the derived name, even when it points somewhere else.
    if (const char* named = std::getenv("TRAF_SUMMARY_DB")) return named;
    const fs::path path(month);
    // Without an extension, "month" becomes "month-summaries".
    return (path.parent_path() / (path.stem().string() + "-summaries" + path.extension().string())).string();
}

// Summaries that cover every row of a copy of the month made with the same options.
bool CompleteCopy(const std::string& path, const monthdb::TMonthOptions& options)
{
    // A summaries file built with different month options is never reused, however complete it is.
    if (monthdb::RecordedOptions(path) != options) return false;
    TTrafficStore database(path, {.Mode = TStoreMode::Viewer});
    const TSummaryStatus status = database.SummaryStatus();
    // All three conditions are needed: summaries tables present, reported valid, and a watermark
    // that has reached the last row.
    return status.Present && status.Valid && status.Covered >= status.Last;
}


// The summaries file: a copy of the generated file whose summaries `trafcap --build-summaries` builds
// from nothing, kept for the next run once complete (delete it, or pass --rebuild, to time the
// build again).
void MakeSummaryFile(const std::string& month, const std::string& path, const monthdb::TMonthOptions& options, bool rebuild,
                     const std::string& trafcap)
{
    // Reuse skips the build and its timing entirely. --rebuild forces a new build even over a
    // complete file.
    if (!rebuild && CompleteCopy(path, options)) {
        std::printf("summaries: %s is complete, reused (%.0f MB); delete it or pass --rebuild to time the build\n",
                    path.c_str(), Megabytes(path));
        return;
    }
    // The build works on a ".partial" copy and only replaces `path` after trafcap succeeds. Until
    // then `path` never holds a half-built file.
    const std::string partial = path + ".partial";
    CopyDatabase(month, partial);
    const double before = Megabytes(partial);
    std::printf("summaries: trafcap --build-summaries on a copy of the generated file, %s (%.0f MB), in steps of whole days of a "
                "second or two\n",
                partial.c_str(), before);
    // A scratch directory per process holds trafcap's log and the settings path given to it.
    const fs::path work = fs::temp_directory_path() / ("summaries-" + std::to_string(getpid()));
    fs::create_directories(work);
    const std::string log = (work / "trafcap.log").string();
    const TProgramRun run =
        RunProgram(trafcap.c_str(), {"--build-summaries", "--db", partial, "--settings", (work / "settings").string()}, log);
    std::ifstream output(log);
    std::string last;
    // Only the last non-empty line of the log is kept. It serves as the error text on failure and
    // as trafcap's closing report on success.
    for (std::string line; std::getline(output, line);)
        if (!line.empty()) last = line;
    if (run.Status != 0) Fail("trafcap --build-summaries failed (" + std::to_string(run.Status) + "): " + last);
    // The scratch directory is removed only on success. On failure, Fail has already exited and
    // the log stays.
    fs::remove_all(work);
    // The old file and its sidecar files go before the rename, so nothing stale sits beside the
    // new one.
    RemoveDatabaseFiles(path);
    std::error_code error;
    fs::rename(partial, path, error);
    if (error) Fail("cannot rename " + partial + ": " + error.message());
    // The base file has already moved. This only clears any -wal, -shm or journal left under the
    // partial name.
    RemoveDatabaseFiles(partial);
    const double after = Megabytes(path);
    std::printf("  trafcap: %s\n", last.c_str());
    std::printf("summaries of the whole range built from nothing: %.1f s wall, %.1f s CPU (trafcap's own, with its pauses "
                "between transactions that leave the write lock to a flush)\n",
                run.Seconds, run.CpuSeconds);
    // The growth in percent, e.g. 1,000 MB before and 1,100 MB after prints +10.0%. An unreadable
    // size gives 0.
    std::printf("file size: %.0f MB before, %.0f MB after (+%.1f%%)\n", before, after, before > 0 ? 100.0 * (after - before) / before : 0.0);
}

void PrintSummaryRows(TTrafficStore& database)
{
    QString line;
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        // Counts the rows of each summary table. A failed or empty count prints -1 so the line
        // still lists every layout.
        const TQueryResult count = database.Query({std::string("select count(*) from ") + layout.Name, {}});
        line += QStringLiteral(" %1 %2,").arg(QLatin1String(layout.Name)).arg(count.Ok && !count.Rows.empty() ? count.Rows.front().front().toLongLong() : -1);
    }
    // Drops the comma after the last entry.
    line.chop(1);
    std::printf("summary rows:%s\n", qPrintable(line));
}

// ---- 2. The views



const char* ModeName(TTrafficMode mode)
{
    return mode == TTrafficMode::Send ? "sent" : "received";
}

// A view made of one statistics query. The shell runs the same statement, and Run fills model 0
// and reports its row count.
TView SingleQueryView(std::string name, std::shared_ptr<const TTrafficViewQuery> query)
{
    TView view{std::move(name), ShellStatement(*query), {query->View()}, query, {}};
    // The shared_ptr capture keeps the query alive for as long as the view's Run does.
    view.Run = [query](TTrafficStore& database, TShown& shown) { shown.Rows = RunAndFill(database, *query, shown.Model(0)); };
    return view;
}

// The user interval window: the protocol pie's query, then every user, both grids filled.
TView IntervalView(const QString& start, const QString& end, TTrafficMode mode)
{
    const auto shares = std::make_shared<const TProtocolShareQuery>(start, end);
    const auto users = std::make_shared<const TUsersQuery>(TUsersRequest{start, end, mode});
    // The shell script has the two statements in the same order as Run below. Only the users
    // grid's rows are reported.
    TView view{std::string("user interval window, ") + ModeName(mode) + " (users + protocol pie)",
               Script({PlainStatement(shares->View()), PlainStatement(users->View())}),
               {shares->View(), users->View()},
               {},
               {}};
    view.Run = [shares, users](TTrafficStore& database, TShown& shown) {
        RunAndFill(database, *shares, shown.Model(0));
        shown.Rows = RunAndFill(database, *users, shown.Model(1));
    };
    return view;
}

// A drill-down's first page as its window opens it: how many rows all pages hold, the user's
// total, the page.
TView DrillDownView(std::string name, std::shared_ptr<const TUserPageQuery> page)
{
    const auto total = std::make_shared<const TUserTotalQuery>(page->Request());
    // The count, the user's total and the page are issued in that order both to the shell and in
    // Run below, so the two do the same work.
    TView view{std::move(name),
               Script({PlainStatement(page->CountView()), PlainStatement(total->View()),
                              PlainStatement(page->View())}),
               {page->CountView(), total->View(), page->View()},
               {},
               {}};
    view.Run = [page, total](TTrafficStore& database, TShown& shown) {
        const TRowCount count = page->Count(database);
        // A failed count is printed, but the total and the page still run and are timed.
        if (!count.Ok) std::printf("  count failed: %s\n", count.Error.c_str());
        // The count's result goes into Listed, which TimeView prints as "rows of Listed" when it
        // is not negative.
        shown.Listed = count.Rows;
        RunAndFill(database, *total, shown.Model(0));
        shown.Rows = RunAndFill(database, *page, shown.Model(1));
    };
    return view;
}

// The first row of the users' grid in a mode: the user with the most traffic.
std::pair<QString, QString> HeaviestUser(TTrafficStore& database, const QString& start, const QString& end, TTrafficMode mode)
{
    const TStatisticsResult users = TUsersQuery({start, end, mode}).Run(database);
    // An empty range leaves no user to drill into, so the benchmark stops.
    if (!users.Ok || users.Table.RowCount() == 0) Fail("no users in the range: " + users.Error);
    return {users.Table.Value(0, QStringLiteral("u_localip")).toString(), users.Table.Value(0, QStringLiteral("u_lmac")).toString()};
}

// Gives 20 views in all: 12 ranking views (two modes × top 10 and 100 × three rankings), two
// interval windows, four drill-downs (two per mode, on that mode's heaviest user), and two service
// windows.
std::vector<TView> RangeViews(TTrafficStore& database, const QString& start, const QString& end)
{
    std::vector<TView> views;
    for (const TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive}) {
        for (const int count : {10, 100}) {
            const TTopRequest request{start, end, count, mode};
            const std::string suffix = std::string(", ") + ModeName(mode) + ", top " + std::to_string(count);
            views.push_back(SingleQueryView("Top User" + suffix, std::make_shared<const TTopUserQuery>(request)));
            views.push_back(SingleQueryView("Top Service" + suffix, std::make_shared<const TTopServiceQuery>(request)));
            views.push_back(SingleQueryView("Top Dest" + suffix, std::make_shared<const TTopDestQuery>(request)));
        }
    }
    for (const TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive}) views.push_back(IntervalView(start, end, mode));
    for (const TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive}) {
        // The heaviest user is looked up through `database` once per mode, so the sent and
        // received drill-downs may follow different users.
        const auto [ip, mac] = HeaviestUser(database, start, end, mode);
        const TUserDetailRequest request{start, end, ip, mac, mode, 0};
        const std::string who = std::string(", ") + ModeName(mode) + ", " + ip.toStdString() + " " + mac.toStdString();
        views.push_back(DrillDownView("destinations page 1" + who, std::make_shared<const TUserDestsQuery>(request)));
        views.push_back(DrillDownView("services page 1" + who, std::make_shared<const TUserServicesQuery>(request)));
    }
    for (const TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive})
        views.push_back(SingleQueryView(std::string("service window, ") + ModeName(mode),
                                        std::make_shared<const TServiceTrafficQuery>(TServiceRequest{start, end, mode})));
    return views;
}

std::vector<TView> DayViews(TTrafficStore& database, const QString& middleDay)
{
    // The busiest day by volume sent, read from the senders' summary.
    const TQueryResult busiest = database.Query(
        {"select u_date from ov_sum_local where u_dir in ('out','inout') group by u_date order by sum(u_sendlen) desc limit 1", {}});
    if (!busiest.Ok || busiest.Rows.empty()) Fail("no busiest day: " + busiest.Error);
    const QString day = busiest.Rows.front().front().toString();
    std::vector<TView> views;
    // Five views: a top-10 on the middle day, the busiest day's user list in both modes, and two
    // views on a fixed day used as the empty range.
    views.push_back(SingleQueryView("Top User, sent, top 10, " + middleDay.toStdString(),
                                    std::make_shared<const TTopUserQuery>(TTopRequest{middleDay, middleDay, 10, TTrafficMode::Send})));
    for (const TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive})
        views.push_back(SingleQueryView("daily window's users, " + day.toStdString() + ", " + ModeName(mode),
                                        std::make_shared<const TUserDayQuery>(day, mode)));
    const QString empty = QStringLiteral("2027/01/01");
    views.push_back(SingleQueryView("Top User, sent, top 10, an empty range (" + empty.toStdString() + ")",
                                    std::make_shared<const TTopUserQuery>(TTopRequest{empty, empty, 10, TTrafficMode::Send})));
    views.push_back(SingleQueryView("service window, received, an empty range",
                                    std::make_shared<const TServiceTrafficQuery>(TServiceRequest{empty, empty, TTrafficMode::Receive})));
    return views;
}

bool ReadsSummaries(const TView& view)
{
    // True only when every statement of the view plans onto a summary table. A view with no
    // statements also counts as reading them.
    return std::all_of(view.Views.begin(), view.Views.end(), [](const TTrafficView& one) { return PlanView(one).Table.has_value(); });
}


// Where the time of a one-query view goes: the statement alone (through the summaries), with the
// calculated fields, and with the grid's model filled as well. Medians of `runs`.
void PrintBreakdown(const TStatisticsQuery& query, const TTrafficView& read, TTrafficStore& database, int runs)
{
    std::vector<TTiming> alone;
    std::vector<TTiming> calculated;
    std::vector<TTiming> filled;
    // Each stage runs once per run. The statement alone goes through ReadView, the calculated
    // fields through the query, and the full fill into a fresh model.
    for (int run = 0; run < runs; ++run) {
        TStopwatch stopwatch;
        database.ReadView(read);
        alone.push_back(stopwatch.Elapsed());
        // The stopwatch is restarted before each stage, so each timing holds that stage alone.
        stopwatch = TStopwatch();
        TStatisticsResult result = query.Run(database);
        calculated.push_back(stopwatch.Elapsed());
        stopwatch = TStopwatch();
        TStatisticsModel model;
        RunAndFill(database, query, model);
        filled.push_back(stopwatch.Elapsed());
    }
    const TTiming a = Medians(alone);
    const TTiming b = Medians(calculated);
    const TTiming c = Medians(filled);
    std::printf("  where its time goes: statement alone %.3f s (CPU %.3f s), with calculated fields %.3f s (CPU %.3f s), "
                "and the grid model %.3f s (CPU %.3f s)\n",
                a.WallSeconds, a.CpuSeconds, b.WallSeconds, b.CpuSeconds, c.WallSeconds, c.CpuSeconds);
}

// One view: a run on ov_traffic through our own layer (its rows are the yardstick, and it warms
// the page cache for the shell), then ours through the summaries alternating with the shell.
void TimeView(const TView& view, const std::string& path, TTrafficStore& summarized, TTrafficStore* plain, int runs,
              TViewTally& tally, int& status, bool withShell)
{
    TShown onTraffic;
    TShown throughSummaries;
    TTiming plainTime;
    // With `plain`, the view runs once on ov_traffic. That run gives the reference rows and warms
    // the page cache before the shell is timed.
    if (plain != nullptr) {
        const TStopwatch stopwatch;
        view.Run(*plain, onTraffic);
        plainTime = stopwatch.Elapsed();
    }
    // One untimed run through the summaries produces the rows that are compared with the
    // ov_traffic run.
    view.Run(summarized, throughSummaries);
    // Without `plain` there is no yardstick, so the rows count as the same.
    const bool same = plain == nullptr || onTraffic.Text() == throughSummaries.Text();
    TComparison comparison;
    if (plain != nullptr) {
        // With `plain`, the shell comparison times `runs` runs of ours against the shell on the
        // same statements.
        comparison = CompareWithShell(path, view.Shell, [&] { view.Run(summarized, throughSummaries); }, runs);
    } else {
        // Without `plain`, the shell runs at most once, only for a ratio. Our own medians come
        // from the separate loop below.
        if (withShell) comparison = CompareWithShell(path, view.Shell, [&] { view.Run(summarized, throughSummaries); }, 1);
        std::vector<TTiming> ours;
        for (int run = 0; run < runs; ++run) {
            const TStopwatch stopwatch;
            view.Run(summarized, throughSummaries);
            ours.push_back(stopwatch.Elapsed());
        }
        // When the shell was skipped, the comparison counts as successful, so only our own timings
        // decide the line.
        comparison.Ok = comparison.Ok || !withShell;
        comparison.Ours = Medians(ours);
    }
    // A view that fails against the shell sets status and is left out of the tally, so Views
    // counts only views that completed.
    if (!comparison.Ok) {
        std::printf("%s: %s\n", view.Name.c_str(), comparison.Error.c_str());
        status = 1;
        return;
    }
    const bool within = comparison.Ours.WallSeconds <= view.Budget;
    ++tally.Views;
    tally.WithinBudget += within ? 1 : 0;
    tally.Same += same ? 1 : 0;
    if (comparison.Ours.WallSeconds > tally.SlowestOurs) {
        tally.SlowestOurs = comparison.Ours.WallSeconds;
        tally.Slowest = view.Name;
    }
    if (!same) status = 1;
    const std::string rows = std::to_string(throughSummaries.Rows) +
                             (throughSummaries.Listed >= 0 ? " of " + std::to_string(throughSummaries.Listed) : std::string());
    std::printf("%s%s\n  %4s rows: ours %.3f s (CPU %.3f s), within %.0f ms: %s", view.Name.c_str(),
                ReadsSummaries(view) ? "" : "  [does NOT read the summaries]", rows.c_str(), comparison.Ours.WallSeconds,
                comparison.Ours.CpuSeconds, view.Budget * 1e3, within ? "yes" : "NO");
    if (plain == nullptr && withShell) {
        std::printf("; sqlite3 once %.2f s (CPU %.2f s), ratio %.4f (CPU %.4f)", comparison.Shell.WallSeconds,
                    comparison.Shell.CpuSeconds, comparison.WallRatio(), comparison.CpuRatio());
    } else if (plain != nullptr) {
        // A zero shell time gives a ratio of 0 instead of a division by zero.
        const double ratio = comparison.Shell.WallSeconds > 0 ? comparison.Ours.WallSeconds / comparison.Shell.WallSeconds : 0.0;
        const double cpuRatio = comparison.Shell.CpuSeconds > 0 ? comparison.Ours.CpuSeconds / comparison.Shell.CpuSeconds : 0.0;
        std::printf("; sqlite3 %.2f s (CPU %.2f s), ratio %.4f (CPU %.4f); ours on ov_traffic %.2f s (CPU %.2f s), same rows: %s",
                    comparison.Shell.WallSeconds, comparison.Shell.CpuSeconds, ratio, cpuRatio, plainTime.WallSeconds,
                    plainTime.CpuSeconds, same ? "yes" : "NO");
    }
    std::printf("\n");
    // A view over its budget gets a closer look.
    if (!within && view.Single) PrintBreakdown(*view.Single, view.Views.front(), summarized, runs);
    std::fflush(stdout);
}

} // namespace bench
