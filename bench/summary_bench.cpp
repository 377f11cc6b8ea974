// The daily summaries on the generated month database: the time to build them, every month view read
// through them against the sqlite3 shell on ov_traffic, and what keeping them up to date adds to the flush.
#include "bench/capture_files.h"
#include "bench/cpu_time.h"
#include "bench/month_database.h"
#include "bench/sqlite_shell_time.h"
#include "bench/stress_batch.h"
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
using bench::Medians;
using bench::TTiming;

// Rows per catch-up transaction after each flush: the collector's maintenance worker's step.
constexpr int64_t kCatchUpRows = kDefaultSummaryStepRows;
// The month workload: minutes of about this many rows, as many minutes as this.
constexpr int kRowsPerMinute = 350;
constexpr int kMinutes = 240;
constexpr int kStressMinutes = 5;

// Wall and CPU time of this process since it was made.
class TStopwatch {
public:
    TTiming Elapsed() const
    {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(), bench::ProcessCpuSeconds() - cpu_};
    }

private:
    std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
    double cpu_ = bench::ProcessCpuSeconds();
};

void RemoveDatabaseFiles(const std::string& path)
{
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix, ignored);
}

double Megabytes(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0.0 : static_cast<double>(size) / 1e6;
}

[[noreturn]] void Fail(const std::string& text)
{
    std::printf("summary_bench: %s\n", text.c_str());
    std::exit(1);
}

// A byte-for-byte copy of a database file. A file whose write-ahead log still holds pages is not
// copied: the copy would miss them.
void CopyDatabase(const std::string& from, const std::string& to)
{
    std::error_code error;
    if (fs::exists(from + "-wal", error) && fs::file_size(from + "-wal", error) > 0)
        Fail(from + "-wal is not empty; open and close the file once with sqlite3 to checkpoint it");
    RemoveDatabaseFiles(to);
    if (!fs::copy_file(from, to, error)) Fail("cannot copy " + from + " to " + to + ": " + error.message());
}

// The summaries file beside the month file: "month.sqlite" -> "month-summaries.sqlite", unless
// $TRAF_SUMMARY_DB names it.
std::string SummaryFilePath(const std::string& month)
{
    if (const char* named = std::getenv("TRAF_SUMMARY_DB")) return named;
    const fs::path path(month);
    return (path.parent_path() / (path.stem().string() + "-summaries" + path.extension().string())).string();
}

// Summaries that cover every row of a copy of the month made with the same options.
bool CompleteCopy(const std::string& path, const monthdb::TMonthOptions& options)
{
    if (monthdb::RecordedOptions(path) != options) return false;
    TTrafficStore database(path, {.Mode = TStoreMode::Viewer});
    const TSummaryStatus status = database.SummaryStatus();
    return status.Present && status.Valid && status.Covered >= status.Last;
}

// Brings the summaries of an open collector connection up to date, a transaction at a time, as the
// collector's maintenance worker does (without its pauses between steps). Adds the wall time of
// each transaction, the time it holds the write lock, to `transactions`.
void CatchUp(TTrafficStore& database, std::vector<double>& transactions)
{
    while (true) {
        const auto started = std::chrono::steady_clock::now();
        // The collector's checks of a day's sums against its rows run at most once a minute
        // between steps; their cost is timed on its own below.
        const TSummaryProgress progress = database.AddToSummaries(kCatchUpRows, false, false);
        if (!progress.Ok) Fail(progress.Error);
        transactions.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (progress.Complete()) return;
    }
}

// 1. The summaries file: a copy of the month whose summaries `trafcap --build-summaries` builds
// from nothing, kept for the next run once complete (delete it, or pass --rebuild, to time the
// build again).
void MakeSummaryFile(const std::string& month, const std::string& path, const monthdb::TMonthOptions& options, bool rebuild)
{
    if (!rebuild && CompleteCopy(path, options)) {
        std::printf("summaries: %s is complete, reused (%.0f MB); delete it or pass --rebuild to time the build\n",
                    path.c_str(), Megabytes(path));
        return;
    }
    const std::string partial = path + ".partial";
    CopyDatabase(month, partial);
    const double before = Megabytes(partial);
    std::printf("summaries: trafcap --build-summaries on a copy of the month, %s (%.0f MB), in steps of whole days of a "
                "second or two\n",
                partial.c_str(), before);
    const fs::path work = fs::temp_directory_path() / ("summary_bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    const std::string log = (work / "trafcap.log").string();
    const bench::TProgramRun run =
        bench::RunProgram(TRAFCAP_PROGRAM, {"--build-summaries", "--db", partial, "--settings", (work / "settings").string()}, log);
    std::ifstream output(log);
    std::string last;
    for (std::string line; std::getline(output, line);)
        if (!line.empty()) last = line;
    if (run.Status != 0) Fail("trafcap --build-summaries failed (" + std::to_string(run.Status) + "): " + last);
    fs::remove_all(work);
    RemoveDatabaseFiles(path);
    std::error_code error;
    fs::rename(partial, path, error);
    if (error) Fail("cannot rename " + partial + ": " + error.message());
    RemoveDatabaseFiles(partial);
    const double after = Megabytes(path);
    std::printf("  trafcap: %s\n", last.c_str());
    std::printf("summaries of the whole month built from nothing: %.1f s wall, %.1f s CPU (trafcap's own, with its pauses "
                "between transactions that leave the write lock to a flush)\n",
                run.Seconds, run.CpuSeconds);
    std::printf("file size: %.0f MB before, %.0f MB after (+%.1f%%)\n", before, after, before > 0 ? 100.0 * (after - before) / before : 0.0);
}

void PrintSummaryRows(TTrafficStore& database)
{
    QString line;
    for (const TSummaryLayout& layout : kSummaryLayouts) {
        const TQueryResult count = database.Query({std::string("select count(*) from ") + layout.Name, {}});
        line += QStringLiteral(" %1 %2,").arg(QLatin1String(layout.Name)).arg(count.Ok && !count.Rows.empty() ? count.Rows.front().front().toLongLong() : -1);
    }
    line.chop(1);
    std::printf("summary rows:%s\n", qPrintable(line));
}

// ---- 2. The views

// What a view showed after its latest run: its grids' models and the page count.
struct TShown {
    std::vector<std::unique_ptr<TStatisticsModel>> Models;
    int64_t Listed = -1;
    std::size_t Rows = 0;   // rows of the main grid

    TStatisticsModel& Model(std::size_t index)
    {
        while (Models.size() <= index) Models.push_back(std::make_unique<TStatisticsModel>());
        return *Models[index];
    }
    // Every cell of every grid, for comparing two runs.
    std::string Text() const
    {
        QString text = QString::number(Listed) + QLatin1Char('\n');
        for (const auto& model : Models) {
            const TStatisticsTable& table = model->Table();
            for (std::size_t row = 0; row < table.RowCount(); ++row) {
                for (int field = 0; field < table.Fields().size(); ++field)
                    text += table.Value(row, field).toString() + QLatin1Char('\t');
                text += QLatin1Char('\n');
            }
            text += QStringLiteral("--\n");
        }
        return text.toStdString();
    }
};

struct TView {
    std::string Name;
    std::string Shell;   // the view's statements on ov_traffic, values written in
    // Each traffic view the window reads, to tell whether a summary answers it; the query of a
    // window that reads one view.
    std::vector<TTrafficView> Views;
    std::shared_ptr<const TStatisticsQuery> Single;
    std::function<void(TTrafficStore&, TShown&)> Run;   // the window's query button
    double Budget = 0.1;   // seconds: 100 ms for a month's view, 20 ms for a day's or an empty range
};

const char* ModeName(TTrafficMode mode)
{
    return mode == TTrafficMode::Send ? "sent" : "received";
}

TView SingleQueryView(std::string name, std::shared_ptr<const TTrafficViewQuery> query)
{
    TView view{std::move(name), bench::ShellStatement(*query), {query->View()}, query, {}};
    view.Run = [query](TTrafficStore& database, TShown& shown) { shown.Rows = bench::RunAndFill(database, *query, shown.Model(0)); };
    return view;
}

// The user interval window: the protocol pie's query, then every user, both grids filled.
TView IntervalView(const QString& start, const QString& end, TTrafficMode mode)
{
    const auto shares = std::make_shared<const TProtocolShareQuery>(start, end);
    const auto users = std::make_shared<const TUsersQuery>(TUsersRequest{start, end, mode});
    TView view{std::string("user interval window, ") + ModeName(mode) + " (users + protocol pie)",
               bench::Script({bench::PlainStatement(shares->View()), bench::PlainStatement(users->View())}),
               {shares->View(), users->View()},
               {},
               {}};
    view.Run = [shares, users](TTrafficStore& database, TShown& shown) {
        bench::RunAndFill(database, *shares, shown.Model(0));
        shown.Rows = bench::RunAndFill(database, *users, shown.Model(1));
    };
    return view;
}

// A drill-down's first page as its window opens it: how many rows all pages hold, the user's
// total, the page.
TView DrillDownView(std::string name, std::shared_ptr<const TUserPageQuery> page)
{
    const auto total = std::make_shared<const TUserTotalQuery>(page->Request());
    TView view{std::move(name),
               bench::Script({bench::PlainStatement(page->CountView()), bench::PlainStatement(total->View()),
                              bench::PlainStatement(page->View())}),
               {page->CountView(), total->View(), page->View()},
               {},
               {}};
    view.Run = [page, total](TTrafficStore& database, TShown& shown) {
        const TRowCount count = page->Count(database);
        if (!count.Ok) std::printf("  count failed: %s\n", count.Error.c_str());
        shown.Listed = count.Rows;
        bench::RunAndFill(database, *total, shown.Model(0));
        shown.Rows = bench::RunAndFill(database, *page, shown.Model(1));
    };
    return view;
}

// The first row of the users' grid in a mode: the user with the most traffic.
std::pair<QString, QString> HeaviestUser(TTrafficStore& database, const QString& start, const QString& end, TTrafficMode mode)
{
    const TStatisticsResult users = TUsersQuery({start, end, mode}).Run(database);
    if (!users.Ok || users.Table.RowCount() == 0) Fail("no users in the month: " + users.Error);
    return {users.Table.Value(0, QStringLiteral("u_localip")).toString(), users.Table.Value(0, QStringLiteral("u_lmac")).toString()};
}

std::vector<TView> MonthViews(TTrafficStore& database, const QString& start, const QString& end)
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
    return std::all_of(view.Views.begin(), view.Views.end(), [](const TTrafficView& one) { return PlanView(one).Table.has_value(); });
}

struct TViewTally {
    int Views = 0;
    int WithinBudget = 0;   // within the view's budget
    int Same = 0;
    double SlowestOurs = 0.0;
    std::string Slowest;
};

// Where the time of a one-query view goes: the statement alone (through the summaries), with the
// calculated fields, and with the grid's model filled as well. Medians of `runs`.
void PrintBreakdown(const TStatisticsQuery& query, const TTrafficView& read, TTrafficStore& database, int runs)
{
    std::vector<TTiming> alone;
    std::vector<TTiming> calculated;
    std::vector<TTiming> filled;
    for (int run = 0; run < runs; ++run) {
        TStopwatch stopwatch;
        database.ReadView(read);
        alone.push_back(stopwatch.Elapsed());
        stopwatch = TStopwatch();
        TStatisticsResult result = query.Run(database);
        calculated.push_back(stopwatch.Elapsed());
        stopwatch = TStopwatch();
        TStatisticsModel model;
        bench::RunAndFill(database, query, model);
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
void TimeView(const TView& view, const std::string& path, TTrafficStore& summarized, TTrafficStore& plain, int runs,
              TViewTally& tally, int& status)
{
    TShown onTraffic;
    TShown throughSummaries;
    const TStopwatch stopwatch;
    view.Run(plain, onTraffic);
    const TTiming plainTime = stopwatch.Elapsed();
    view.Run(summarized, throughSummaries);
    const bool same = onTraffic.Text() == throughSummaries.Text();
    const bench::TComparison comparison =
        bench::CompareWithShell(path, view.Shell, [&] { view.Run(summarized, throughSummaries); }, runs);
    if (!comparison.Ok) {
        std::printf("%s: %s\n", view.Name.c_str(), comparison.Error.c_str());
        status = 1;
        return;
    }
    const bool within = comparison.Ours.WallSeconds <= view.Budget;
    const double ratio = comparison.Shell.WallSeconds > 0 ? comparison.Ours.WallSeconds / comparison.Shell.WallSeconds : 0.0;
    const double cpuRatio = comparison.Shell.CpuSeconds > 0 ? comparison.Ours.CpuSeconds / comparison.Shell.CpuSeconds : 0.0;
    ++tally.Views;
    tally.WithinBudget += within ? 1 : 0;
    tally.Same += same ? 1 : 0;
    if (comparison.Ours.WallSeconds > tally.SlowestOurs) {
        tally.SlowestOurs = comparison.Ours.WallSeconds;
        tally.Slowest = view.Name;
    }
    if (!same) status = 1;
    std::printf("%s%s\n  %4zu rows%s: ours %.3f s (CPU %.3f s), sqlite3 %.2f s (CPU %.2f s), ratio %.4f (CPU %.4f), "
                "within %.0f ms: %s; ours on ov_traffic %.2f s (CPU %.2f s), same rows: %s\n",
                view.Name.c_str(), ReadsSummaries(view) ? "" : "  [does NOT read the summaries]", throughSummaries.Rows,
                throughSummaries.Listed >= 0 ? (" of " + std::to_string(throughSummaries.Listed)).c_str() : "",
                comparison.Ours.WallSeconds, comparison.Ours.CpuSeconds, comparison.Shell.WallSeconds, comparison.Shell.CpuSeconds,
                ratio, cpuRatio, view.Budget * 1e3, within ? "yes" : "NO", plainTime.WallSeconds, plainTime.CpuSeconds,
                same ? "yes" : "NO");
    // A view over its budget gets a closer look.
    if (!within && view.Single) PrintBreakdown(*view.Single, view.Views.front(), summarized, runs);
    std::fflush(stdout);
}

void TimeViews(const std::string& path, const monthdb::TMonthOptions& options, int runs, const std::string& only, int& status)
{
    const QDate first = QDate::fromString(QString::fromStdString(options.FirstDay), QStringLiteral("yyyy/MM/dd"));
    const QString start = first.toString(QStringLiteral("yyyy/MM/dd"));
    const QString end = first.addDays(options.Days - 1).toString(QStringLiteral("yyyy/MM/dd"));
    const QString middle = first.addDays(options.Days / 2).toString(QStringLiteral("yyyy/MM/dd"));

    TTrafficStore summarized(path, {.Mode = TStoreMode::Viewer});
    TTrafficStore plain(path, {.Mode = TStoreMode::Viewer, .UseSummaries = false});
    if (const TStoreResult opened = summarized.Open(); !opened.Ok) Fail(opened.Error);
    if (const TStoreResult opened = plain.Open(); !opened.Ok) Fail(opened.Error);
    const TSummaryStatus summaries = summarized.SummaryStatus();
    if (!summaries.Usable()) Fail("the summaries of " + path + " are not usable");
    PrintSummaryRows(summarized);

    std::printf("\nviews of %s to %s through the summaries (ours: statement, calculated fields, grid models), medians of "
                "%d alternating runs beside the sqlite3 shell running the view's statements on ov_traffic of the same file:\n",
                qPrintable(start), qPrintable(end), runs);
    TViewTally month;
    for (const TView& view : MonthViews(summarized, start, end))
        if (view.Name.find(only) != std::string::npos) TimeView(view, path, summarized, plain, runs, month, status);
    std::printf("month views within 100 ms: %d of %d (slowest: %s, %.3f s); same rows as on ov_traffic: %d of %d\n", month.WithinBudget,
                month.Views, month.Slowest.c_str(), month.SlowestOurs, month.Same, month.Views);

    std::printf("\none-day views and an empty range:\n");
    TViewTally day;
    for (TView& view : DayViews(summarized, middle)) {
        view.Budget = 0.02;
        if (view.Name.find(only) != std::string::npos) TimeView(view, path, summarized, plain, runs, day, status);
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
        if (sqlite3_open(path.c_str(), &database_) != SQLITE_OK) Fail("cannot open " + path);
        sqlite3_busy_timeout(database_, 10000);
    }
    ~TRawWriter() { sqlite3_close(database_); }
    TRawWriter(const TRawWriter&) = delete;
    TRawWriter& operator=(const TRawWriter&) = delete;
    void Run(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message != nullptr ? message : "error";
            sqlite3_free(message);
            Fail(sql + ": " + text);
        }
    }

private:
    sqlite3* database_ = nullptr;
};

TMacAddress MacFromText(const QString& text)
{
    TMacAddress mac{};
    const QStringList parts = text.split(QLatin1Char('-'));
    for (int i = 0; i < 6 && i < parts.size(); ++i) mac[static_cast<std::size_t>(i)] = static_cast<uint8_t>(parts[i].toUInt(nullptr, 16));
    return mac;
}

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
    TTrafficStore database(month, {.Mode = TStoreMode::Viewer, .UseSummaries = false});
    const TQueryResult rows = database.Query(
        {"select u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_firsttime, u_lasttime, "
         "u_lmac, u_rhost, u_dir from ov_traffic where u_date = ?1 order by rowid limit ?2",
         {fromDay.toStdString(), static_cast<int64_t>(kRowsPerMinute) * kMinutes}});
    // A smaller generated month gives fewer minutes.
    const std::size_t count = rows.Rows.size() / kRowsPerMinute;
    if (!rows.Ok || count < 10) Fail("too few rows on " + fromDay.toStdString() + " for the flush workload " + rows.Error);
    std::vector<std::vector<TTrafficRow>> minutes(count);
    for (std::size_t i = 0; i < count * kRowsPerMinute; ++i) {
        const QVariantList& value = rows.Rows[i];
        const std::size_t minute = i / kRowsPerMinute;
        TTrafficRow row;
        row.FlushTime = day + static_cast<double>((minute + 1) * 61) / kSecondsPerDay;
        row.Record.LocalIp = TextToIp(value[0].toString().toStdString());
        row.Record.RemoteIp = TextToIp(value[1].toString().toStdString());
        row.Record.ServiceProto = static_cast<uint16_t>(value[2].toUInt());
        row.Record.ServicePort = static_cast<uint16_t>(value[3].toUInt());
        row.Record.SentBytes = value[4].toLongLong();
        row.Record.SentPackets = value[5].toLongLong();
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
    std::vector<TTiming> flushWithout;
    std::vector<TTiming> flushWith;
    std::vector<TTiming> catchUp;
    std::vector<TTiming> total;
    std::vector<double> transactions;
    std::size_t rows = 0;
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
        CatchUp(maintenance, transactions);
        catchUp.push_back(stopwatch.Elapsed());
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
            same += a.Text() == b.Text() && a.Rows > 0 ? 1 : 0;
        }
    }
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
    TTrafficStore collector(path);
    if (const TStoreResult opened = collector.Open(); !opened.Ok) Fail(opened.Error);
    {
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
    const TSummaryProgress checked = collector.VerifySummaryDayAfter(day.toStdString());
    const TTiming check = checkWatch.Elapsed();
    if (!checked.Ok) Fail(checked.Error);
    std::printf("one day's sums (%s) checked against its rows: %.2f s (CPU %.2f s)\n", checked.DayVerified.c_str(), check.WallSeconds,
                check.CpuSeconds);
    const TStopwatch purgeWatch;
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
    const std::string withPath = (folder / ("summary_bench-" + std::to_string(getpid()) + "-with.sqlite")).string();
    const std::string withoutPath = (folder / ("summary_bench-" + std::to_string(getpid()) + "-without.sqlite")).string();
    CopyDatabase(summaryFile, withPath);
    CopyDatabase(month, withoutPath);
    std::printf("\nflush cost: two copies of the month, one with complete summaries that a second connection brings up to "
                "date after each flush (as the collector's maintenance worker does, %lld rows a transaction), one opened by "
                "the collector without summaries: it makes the tables, which stay empty because nothing catches them up. "
                "The flush itself never touches the summaries.\n",
                static_cast<long long>(kCatchUpRows));
    const QDate first = QDate::fromString(QString::fromStdString(options.FirstDay), QStringLiteral("yyyy/MM/dd"));
    const QDate next = first.addDays(options.Days);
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
        for (int minute = 0; minute < kStressMinutes; ++minute) stress.push_back(TFlushWriter::RowsOf(bench::StressBatch(minute), prefixes));
        TimeFlushes("the stress load (100,000 keys a minute, 2026/12/10)", stress, without, with, maintenance);
    }
    CheckFlushedDays(withPath, next.toString(QStringLiteral("yyyy/MM/dd")), QStringLiteral("2026/12/10"), status);
    TimeOutsideChangeAndPurge(withPath, fromDay, first.toString(QStringLiteral("yyyy/MM/dd")));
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
    if (!arguments) return 0;
    const std::string summaryFile = SummaryFilePath(arguments->Path);
    std::printf("CPU is this process's user and system time (the shell's own for sqlite3); the machine's other load "
                "shows in wall time.\n");
    int status = 0;
    MakeSummaryFile(arguments->Path, summaryFile, arguments->Options, rebuild);
    TimeViews(summaryFile, arguments->Options, arguments->Runs, only, status);
    if (only.empty()) TimeFlush(arguments->Path, summaryFile, arguments->Options, status);
    return status;
}
