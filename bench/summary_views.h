// The viewer benchmarks' shared pieces: the copy of a generated file with its summaries, and the
// windows' views timed through them (statement, calculated fields and grid models) beside the shell.
#pragma once

#include "bench/cpu_time.h"
#include "bench/month_database.h"
#include "bench/sqlite_shell_time.h"
#include "storage/traffic_store.h"
#include "viewer/query/statistics_model.h"
#include "viewer/query/statistics_query.h"
#include "viewer/user/user_detail_queries.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bench {

[[noreturn]] void Fail(const std::string& text);

// Wall and CPU time of this process since it was made.
class TStopwatch {
public:
    TTiming Elapsed() const
    {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(), ProcessCpuSeconds() - cpu_};
    }

private:
    std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
    double cpu_ = ProcessCpuSeconds();
};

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

struct TViewTally {
    int Views = 0;
    int WithinBudget = 0;   // within the view's budget
    int Same = 0;
    double SlowestOurs = 0.0;
    std::string Slowest;
};

void RemoveDatabaseFiles(const std::string& path);

double Megabytes(const std::string& path);

// A byte-for-byte copy of a database file. A file whose write-ahead log still holds pages is not
// copied: the copy would miss them.
void CopyDatabase(const std::string& from, const std::string& to);

// The summaries file beside the month file: "month.sqlite" -> "month-summaries.sqlite", unless
// $TRAF_SUMMARY_DB names it.
std::string SummaryFilePath(const std::string& month);

// Summaries that cover every row of a copy of the month made with the same options.
bool CompleteCopy(const std::string& path, const monthdb::TMonthOptions& options);

// The summaries file: a copy of the generated file whose summaries `trafcap --build-summaries` builds
// from nothing, kept for the next run once complete (delete it, or pass --rebuild, to time the
// build again).
void MakeSummaryFile(const std::string& month, const std::string& path, const monthdb::TMonthOptions& options, bool rebuild,
                     const std::string& trafcap);

void PrintSummaryRows(TTrafficStore& database);

const char* ModeName(TTrafficMode mode);

TView SingleQueryView(std::string name, std::shared_ptr<const TTrafficViewQuery> query);

// The user interval window: the protocol pie's query, then every user, both grids filled.
TView IntervalView(const QString& start, const QString& end, TTrafficMode mode);

// A drill-down's first page as its window opens it: how many rows all pages hold, the user's
// total, the page.
TView DrillDownView(std::string name, std::shared_ptr<const TUserPageQuery> page);

// The first row of the users' grid in a mode: the user with the most traffic.
std::pair<QString, QString> HeaviestUser(TTrafficStore& database, const QString& start, const QString& end, TTrafficMode mode);

// The views of the windows over a range: the rankings (top 10 and 100), the user interval window,
// the heaviest users' drill-downs and the service window, in both modes.
std::vector<TView> RangeViews(TTrafficStore& database, const QString& start, const QString& end);
// One day's views (the busiest day's user daily window, the day's top users) and an empty range.
std::vector<TView> DayViews(TTrafficStore& database, const QString& middleDay);
// Whether every statement of the view is read through a summary table.
bool ReadsSummaries(const TView& view);

// Where the time of a one-query view goes: the statement alone (through the summaries), with the
// calculated fields, and with the grid's model filled as well. Medians of `runs`.
void PrintBreakdown(const TStatisticsQuery& query, const TTrafficView& read, TTrafficStore& database, int runs);

// One view: a run on ov_traffic through our own layer (its rows are the yardstick, and it warms
// the page cache for the shell), then ours through the summaries alternating with the shell.
// Without plain, ours alone, `runs` times (for a file so large that a statement on ov_traffic
// takes minutes), and with withShell the shell's statement once.
void TimeView(const TView& view, const std::string& path, TTrafficStore& summarized, TTrafficStore* plain, int runs,
              TViewTally& tally, int& status, bool withShell = true);

} // namespace bench
