// Speed of the three ranking windows' query (statement, calculated fields, model fill) on the
// generated month database, against the sqlite3 shell running the same statement on the same file.
#include "bench/month_database.h"
#include "bench/sqlite_shell_time.h"
#include "bench/view_timing.h"
#include "storage/traffic_store.h"
#include "viewer/rankings/top_queries.h"
#include "viewer/query/statistics_model.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

struct TCase {
    const char* Window;
    std::function<std::unique_ptr<TTopQuery>(TTopRequest)> Make;
};

}

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const std::optional<monthdb::TBenchArguments> arguments = monthdb::BenchArguments("top_rankings_bench", argc, argv);
    if (!arguments) return 0;
    const std::string& path = arguments->Path;
    const int runs = arguments->Runs;
    const monthdb::TMonthOptions* options = &arguments->Options;

    const QDate first = QDate::fromString(QString::fromStdString(options->FirstDay), QStringLiteral("yyyy/MM/dd"));
    const QString firstDay = first.toString(QStringLiteral("yyyy/MM/dd"));
    const QString middleDay = first.addDays(options->Days / 2).toString(QStringLiteral("yyyy/MM/dd"));
    const QString lastDay = first.addDays(options->Days - 1).toString(QStringLiteral("yyyy/MM/dd"));

    const TCase cases[] = {
        {"Top User", [](TTopRequest r) { return std::make_unique<TTopUserQuery>(std::move(r)); }},
        {"Top Service", [](TTopRequest r) { return std::make_unique<TTopServiceQuery>(std::move(r)); }},
        {"Top Dest", [](TTopRequest r) { return std::make_unique<TTopDestQuery>(std::move(r)); }},
    };
    const struct {
        const char* Name;
        QString Start;
        QString End;
    } ranges[] = {{"one day", middleDay, middleDay}, {"all days", firstDay, lastDay}};

    // The statements on ov_traffic itself, as the shell runs them, whether or not the file has
    // daily summaries (summary_bench times the views through them).
    TTrafficStore database(path, {.Mode = TStoreMode::Viewer, .UseSummaries = false});
    if (const TStoreResult opened = database.Open(); !opened.Ok) {
        std::printf("top_rankings_bench: %s\n", opened.Error.c_str());
        return 1;
    }
    int status = 0;
    for (const auto& range : ranges) {
        for (const TCase& c : cases) {
            const std::unique_ptr<TTopQuery> query = c.Make({range.Start, range.End, 10, TTrafficMode::Send});
            TStatisticsModel model;
            std::size_t rows = 0;
            // What the window does on its query button: run, calculate, fill the grid's model.
            const auto ours = [&] { rows = bench::RunAndFill(database, *query, model); };
            ours();   // warms the page cache for both sides
            const bench::TComparison comparison = bench::CompareWithShell(path, bench::ShellStatement(*query), ours, runs);
            std::printf("%-12s %-9s %zu rows: %s\n", c.Window, range.Name, rows, comparison.Text().c_str());
            if (!comparison.Ok) status = 1;
            std::fflush(stdout);
        }
    }
    return status;
}
