// Speed of the user daily window on the generated month database: the users of the busiest day and
// the hour-by-hour rows of its heaviest user, against the sqlite3 shell running the same statements.
#include "bench/month_database.h"
#include "bench/sqlite_shell_time.h"
#include "bench/view_timing.h"
#include "storage/traffic_store.h"
#include "viewer/daily_service/user_daily_queries.h"
#include "viewer/query/statistics_model.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// What the window does with a query's rows: run it, calculate, fill a model.
std::function<void()> Ours(TTrafficStore& database, const TStatisticsQuery& query, std::size_t& rows)
{
    return [&database, &query, &rows] {
        TStatisticsModel model;
        rows = bench::RunAndFill(database, query, model);
    };
}

}

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const std::optional<monthdb::TBenchArguments> arguments = monthdb::BenchArguments("user_daily_bench", argc, argv);
    if (!arguments) return 0;
    const std::string& path = arguments->Path;
    const int runs = arguments->Runs;

    // The statements on ov_traffic itself, as the shell runs them, whether or not the file has
    // daily summaries (summary_bench times the views through them).
    TTrafficStore database(path, {.Mode = TStoreMode::Viewer, .UseSummaries = false});
    if (const TStoreResult opened = database.Open(); !opened.Ok) {
        std::printf("user_daily_bench: %s\n", opened.Error.c_str());
        return 1;
    }
    // The busiest day by volume sent (one pass over the month, not timed).
    const TQueryResult busiest = database.Query(
        {"select u_date from ov_traffic where u_dir='out' or u_dir='inout' group by u_date order by sum(u_sendlen) desc limit 1", {}});
    if (!busiest.Ok || busiest.Rows.empty()) {
        std::printf("user_daily_bench: no busiest day: %s\n", busiest.Error.c_str());
        return 1;
    }
    const QString day = busiest.Rows.front().front().toString();

    int status = 0;
    std::size_t rows = 0;
    const TUserDayQuery users(day, TTrafficMode::Send);
    Ours(database, users, rows)();   // warms the page cache for both sides
    bench::TComparison comparison = bench::CompareWithShell(path, bench::ShellStatement(users), Ours(database, users, rows), runs);
    std::printf("users of %s        %4zu rows: %s\n", day.toStdString().c_str(), rows, comparison.Text().c_str());
    if (!comparison.Ok) status = 1;
    std::fflush(stdout);
    // The statement alone through the database layer, without host names and model, for the
    // share of the per-row lookups in the figure above.
    const std::string userStatement = bench::ShellStatement(users);
    comparison = bench::CompareWithShell(path, userStatement, [&] { rows = database.ReadView(users.View()).Rows.size(); }, runs);
    std::printf("  statement alone        %4zu rows: %s\n", rows, comparison.Text().c_str());
    std::fflush(stdout);

    // The heaviest user of that day: the first row the window shows, whose hours it shows first.
    const TStatisticsResult first = users.Run(database);
    if (!first.Ok || first.Table.RowCount() == 0) {
        std::printf("user_daily_bench: the day has no users\n");
        return 1;
    }
    const QString ip = first.Table.Value(0, QStringLiteral("u_localip")).toString();
    const QString mac = first.Table.Value(0, QStringLiteral("u_lmac")).toString();
    const TUserHoursQuery hours(day, ip, mac, TTrafficMode::Send);
    Ours(database, hours, rows)();
    comparison = bench::CompareWithShell(path, bench::ShellStatement(hours), Ours(database, hours, rows), runs);
    std::printf("hours of %-15s %4zu rows: %s\n", ip.toStdString().c_str(), rows, comparison.Text().c_str());
    if (!comparison.Ok) status = 1;
    return status;
}
