// Speed of the user interval window's queries over the whole month and of the heaviest user's
// drill-down pages, against the sqlite3 shell running the same statements on the same file.
#include "bench/month_database.h"
#include "bench/sqlite_shell_time.h"
#include "bench/view_timing.h"
#include "storage/traffic_store.h"
#include "viewer/query/statistics_model.h"
#include "viewer/user/user_detail_queries.h"
#include "viewer/user/user_queries.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

// Times the interval window over the whole month in each mode, then the heaviest sender's two
// drill-down pages, each against the shell; a failed comparison does not stop the later ones, but
// the exit status is then 1.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const std::optional<monthdb::TBenchArguments> arguments = monthdb::BenchArguments("user_statistics_bench", argc, argv);
    if (!arguments) return 0;
    const std::string& path = arguments->Path;
    const int runs = arguments->Runs;
    const monthdb::TMonthOptions* options = &arguments->Options;
    const QDate first = QDate::fromString(QString::fromStdString(options->FirstDay), QStringLiteral("yyyy/MM/dd"));
    const QString start = first.toString(QStringLiteral("yyyy/MM/dd"));
    // The range is inclusive: with Days 30 the end is 29 days after the first day, so both sides
    // read exactly Days dates.
    const QString end = first.addDays(options->Days - 1).toString(QStringLiteral("yyyy/MM/dd"));

    // The statements on ov_traffic itself, as the shell runs them, whether or not the file has
    // daily summaries (summary_bench times the views through them).
    TTrafficStore database(path, {.Mode = TStoreMode::Viewer, .UseSummaries = false});
    if (const TStoreResult opened = database.Open(); !opened.Ok) {
        std::printf("user_statistics_bench: %s\n", opened.Error.c_str());
        return 1;
    }
    int status = 0;
    // Prints one aligned line per timing; on a failed comparison it also prints the error and sets
    // status, which main returns at the end.
    const auto report = [&](const char* what, std::size_t rows, const bench::TComparison& comparison) {
        std::printf("%-34s %6zu rows: %s\n", what, rows, comparison.Text().c_str());
        if (!comparison.Ok) {
            std::printf("  %s\n", comparison.Error.c_str());
            status = 1;
        }
        std::fflush(stdout);
    };

    // The interval window's query button: the protocol pie's query, then every user, the grid filled.
    QString heaviestIp;
    QString heaviestMac;
    // Send runs first because only that pass records the heaviest sender for the drill-downs
    // below; if it lists no rows, the IP and MAC stay empty and the drill-downs query an empty
    // user.
    for (const TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive}) {
        const TProtocolShareQuery shares(start, end);
        const TUsersQuery users({start, end, mode});
        TStatisticsModel model;
        std::size_t rows = 0;
        // Does what the query button does (pie query, users list, grid filled), so the timed
        // figure includes filling the model, not only the statements.
        const auto ours = [&] {
            const TStatisticsResult pie = shares.Run(database);
            TStatisticsResult list = users.Run(database);
            if (!pie.Ok || !list.Ok) std::printf("  query failed: %s%s\n", pie.Error.c_str(), list.Error.c_str());
            // The row count and the first row's keys are read before the table is moved into the
            // model, which leaves the result's table emptied.
            rows = list.Table.RowCount();
            if (mode == TTrafficMode::Send && rows > 0) {
                heaviestIp = list.Table.Value(0, QStringLiteral("u_localip")).toString();
                heaviestMac = list.Table.Value(0, QStringLiteral("u_lmac")).toString();
            }
            model.SetTable(std::move(list.Table));
        };
        // The untimed first call also sets rows and the heaviest sender before the comparison
        // runs.
        ours();   // warms the page cache for both sides
        // One shell runs both plain statements in the same order as ours, so the two figures cover
        // the same work.
        const std::string script = bench::Script({bench::PlainStatement(shares.View()), bench::PlainStatement(users.View())});
        report(mode == TTrafficMode::Send ? "interval, 30 days, sent" : "interval, 30 days, received", rows,
               bench::CompareWithShell(path, script, ours, runs));
    }

    // The heaviest sender's drill-downs, first page: the count, the total and the page.
    std::printf("heaviest sender: %s %s\n", qPrintable(heaviestIp), qPrintable(heaviestMac));
    const TUserDetailRequest request{start, end, heaviestIp, heaviestMac, TTrafficMode::Send, 0};
    // Each entry builds its own page query from the shared request, so both drill-downs use the
    // same range, user and mode.
    const struct {
        const char* Name;
        std::function<std::unique_ptr<TUserPageQuery>()> Make;
    } drillDowns[] = {
        {"destinations page, 30 days", [&] { return std::make_unique<TUserDestsQuery>(request); }},
        {"services page, 30 days", [&] { return std::make_unique<TUserServicesQuery>(request); }},
    };
    for (const auto& drill : drillDowns) {
        // Made once per drill-down, outside the timed lambda, so only the queries and the model
        // fill are timed.
        const std::unique_ptr<TUserPageQuery> page = drill.Make();
        const TUserTotalQuery total(request);
        TStatisticsModel model;
        std::size_t rows = 0;
        int64_t listed = 0;
        // Like the window: the count of rows over all pages, the total, then the shown page;
        // listed is the count over every page, rows only those on the first page.
        const auto ours = [&] {
            const TRowCount count = page->Count(database);
            const TStatisticsResult sum = total.Run(database);
            TStatisticsResult shown = page->Run(database);
            if (!count.Ok || !sum.Ok || !shown.Ok) std::printf("  query failed: %s%s%s\n", count.Error.c_str(), sum.Error.c_str(), shown.Error.c_str());
            listed = count.Rows;
            rows = shown.Table.RowCount();
            model.SetTable(std::move(shown.Table));
        };
        ours();
        // The script keeps ours' order: count, total, page.
        const std::string script = bench::Script(
            {bench::PlainStatement(page->CountView()), bench::PlainStatement(total.View()), bench::PlainStatement(page->View())});
        std::printf("  (%lld rows in all pages)\n", static_cast<long long>(listed));
        report(drill.Name, rows, bench::CompareWithShell(path, script, ours, runs));
    }
    return status;
}
