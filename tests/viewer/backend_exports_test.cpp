// Every export view gives the same output on an SQLite file and on a PostgreSQL database that
// hold the same traffic, written by the collector's own batch writer into both.
#include "capture/date_time.h"
#include "capture/naming.h"
#include "storage/traffic_store.h"
#include "support/postgres_server.h"
#include "support/raw_connection.h"
#include "support/temp_folder.h"
#include "viewer/export_catalog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// 11/30 to 12/01 crosses a month boundary and 12/05 leaves a gap after 12/02. The command lines
// below pick their --from and --to dates from these days.
const char* const kDays[] = {"2026/11/30", "2026/12/01", "2026/12/02", "2026/12/05"};

// Random minutes of an office: five local hosts (one with two hardware addresses), outside
// addresses, local-to-local traffic, a handful of services; with equalSums many groups tie, so
// that only the ordering by the grouping columns tells them apart.
std::vector<std::vector<TTrafficRow>> RandomBatches(unsigned seed, bool equalSums)
{
    // A fixed seed makes the batches the same on every run and for both backends; the tests use
    // seeds 3, 7 and 11.
    std::mt19937 random(seed);
    const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Pairs of {protocol, service port}, including one high port (49152).
    const uint16_t services[][2] = {{6, 80}, {6, 443}, {17, 53}, {1, 8}, {6, 49152}, {17, 123}};
    std::vector<std::vector<TTrafficRow>> batches;
    for (const char* day : kDays) {
        int year = 0, month = 0, date = 0;
        std::sscanf(day, "%d/%d/%d", &year, &month, &date);
        // Three batches a day at hours 9, 14 and 23 give twelve batches, each flushed at second 1
        // of a random minute.
        for (const int hour : {9, 14, 23}) {
            std::vector<TTrafficRow>& rows = batches.emplace_back();
            const double flush = EncodeDateTime({year, month, date, hour, between(0, 58), 1, 0});
            for (int i = between(5, 40); i > 0; --i) {
                TTrafficRow row;
                // kind 0 is local to outside ("out"). kind 1 stores the outside address as local
                // and the local one as remote ("in"). kind 2 is local to a local peer ("inout"),
                // which may be the same host.
                const int local = between(1, 5), kind = between(0, 2);
                const uint32_t localIp = TextToIp(("10.0.0." + std::to_string(local)).c_str());
                const uint32_t outside = TextToIp(("192.0.2." + std::to_string(between(1, 12))).c_str());
                const uint32_t peer = TextToIp(("10.0.0." + std::to_string(between(1, 5))).c_str());
                row.FlushTime = flush;
                row.Record.LocalIp = kind == 1 ? outside : localIp;
                row.Record.RemoteIp = kind == 0 ? outside : kind == 1 ? localIp : peer;
                const auto& service = services[between(0, 5)];
                row.Record.ServiceProto = service[0];
                row.Record.ServicePort = service[1];
                // With equalSums, bytes are 1000 or 2000 and packets 1 or 2, so many groups tie
                // and only the ordering columns separate them.
                row.Record.SentBytes = equalSums ? 1000 * between(1, 2) : std::uniform_int_distribution<int64_t>(60, int64_t{1} << 36)(random);
                row.Record.SentPackets = equalSums ? between(1, 2) : between(1, 1'000'000);
                row.Record.FirstSeen = flush - between(1, 60) / kSecondsPerDay;
                row.Record.LastSeen = flush;
                // Only host 3 draws its fifth MAC byte from 0 or 1; this gives the host with two
                // hardware addresses, 02-00-00-00-00-03 and 02-00-00-00-01-03.
                row.Record.LocalMac = {0x02, 0, 0, 0, uint8_t(local == 3 ? between(0, 1) : 0), uint8_t(local)};
                row.Record.RemoteMac = {0x00, 0x1A, 0x8C, 0x44, 0x21, uint8_t(between(1, 2))};
                // For kind 1, the MACs follow the swapped addresses, so LocalMac stays with
                // whatever address is stored as LocalIp.
                if (kind == 1) std::swap(row.Record.LocalMac, row.Record.RemoteMac);
                row.Direction = kind == 0 ? "out" : kind == 1 ? "in" : "inout";
                rows.push_back(row);
            }
        }
    }
    return batches;
}

// Writes the batches through the collector's writer and names two local hosts.
void Fill(const std::string& path, const std::vector<std::vector<TTrafficRow>>& batches)
{
    // path is an SQLite file or a PostgreSQL URI, so both backends are filled by the same
    // collector code from the same batches.
    TTrafficStore collector(path);
    for (std::size_t batch = 0; batch < batches.size(); ++batch) {
        // The summaries are caught up before the last batch: the views read sums and rows past
        // the watermark both.
        if (batch + 1 == batches.size()) {
            // The summaries are brought up to date in steps of 1000 until Complete. ASSERT_TRUE
            // here returns from Fill only, not from the test.
            TSummaryProgress progress;
            while (!progress.Complete()) {
                progress = collector.AddToSummaries(1000);
                ASSERT_TRUE(progress.Ok) << progress.Error;
            }
        }
        const TStoreResult written = collector.WriteTrafficBatch(batches[batch]);
        ASSERT_TRUE(written.Ok) << written.Error;
    }
    const TStoreRows<TLocalHostRow> hosts = collector.SelectLocalHostsWithoutName();
    ASSERT_TRUE(hosts.Ok) << hosts.Error;
    for (const TLocalHostRow& host : hosts.Rows) {
        if (host.u_lip == "10.0.0.1" || host.u_lip == "10.0.0.3") {
            ASSERT_TRUE(collector.SetLocalHostName(host.u_lid, "pc-" + host.u_lip).Ok);
        }
    }
}

struct TOutput {
    int Status = -1;
    std::string Out;
    std::string Errors;
};

// The export runs in this process against the given database, with its output and errors gathered
// in strings so they can be compared.
TOutput Export(QStringList arguments, const std::string& database)
{
    arguments << QStringLiteral("--db") << QString::fromStdString(database);
    std::ostringstream out, errors;
    TOutput output;
    output.Status = RunExport(arguments, ExportViews(), out, errors);
    output.Out = out.str();
    output.Errors = errors.str();
    return output;
}

// Every command line of every view: both modes, ranges of one and of several days, Top counts,
// users of both sides, hours and pages where the view takes them.
std::vector<QStringList> EveryExport()
{
    // Host 1, host 3 with its second MAC, and an outside address with its MAC cover users on both
    // sides.
    const std::vector<std::pair<QString, QString>> users = {
        {"10.0.0.1", "02-00-00-00-00-01"}, {"10.0.0.3", "02-00-00-00-01-03"}, {"192.0.2.4", "00-1A-8C-44-21-01"}};
    std::vector<QStringList> commands;
    for (const TExportView& view : ExportViews()) {
        // expand multiplies the lines by each option's choices. A view taking a day and a mode
        // gives 1 × 2 days × 2 modes × 2 formats = 8 command lines.
        std::vector<QStringList> lines{{QStringLiteral("--export"), view.Name}};
        const auto expand = [&lines](const std::vector<QStringList>& choices) {
            std::vector<QStringList> expanded;
            for (const QStringList& line : lines)
                for (const QStringList& choice : choices) expanded.push_back(line + choice);
            lines = std::move(expanded);
        };
        if (view.Options & kExportDay) expand({{"--from", "2026/12/01"}, {"--from", "2026/12/05"}});
        if (view.Options & kExportDates)
            expand({{"--from", "2026/11/30", "--to", "2026/12/05"}, {"--from", "2026/12/02"}, {"--from", "2027/01/01"}});
        if (view.Options & kExportMode) expand({{"--mode", "send"}, {"--mode", "rec"}});
        if (view.Options & kExportTop) expand({{"--top", "3"}, {"--top", "100"}});
        if (view.Options & kExportUser) {
            std::vector<QStringList> choices;
            for (const auto& [ip, mac] : users) choices.push_back({"--user", ip + "," + mac});
            expand(choices);
        }
        if (view.Options & kExportHour) expand({{"--hour", "09"}, {"--hour", "14"}});
        if (view.Options & kExportPage) expand({{"--page", "1"}, {"--page", "2"}});
        expand({{"--format", "json"}, {"--format", "csv"}});
        commands.insert(commands.end(), lines.begin(), lines.end());
    }
    return commands;
}

// Runs every export on both and compares; returns how many gave rows and the views that did.
std::pair<int, std::set<QString>> CompareEveryExport(const std::string& sqlite, const std::string& postgres)
{
    int withRows = 0;
    std::set<QString> viewsWithRows;
    for (const QStringList& command : EveryExport()) {
        const std::string line = command.join(QLatin1Char(' ')).toStdString();
        const TOutput expected = Export(command, sqlite);
        const TOutput actual = Export(command, postgres);
        // SQLite must finish each export; PostgreSQL must then give the same status and
        // byte-for-byte the same output.
        EXPECT_EQ(expected.Status, kExportDone) << line << ": " << expected.Errors;
        EXPECT_EQ(actual.Status, expected.Status) << line << ": " << actual.Errors;
        EXPECT_EQ(actual.Out, expected.Out) << line;
        // Output counts as having rows when it is longer than four characters and holds at least
        // two newline characters.
        if (expected.Out.size() > 4 && expected.Out.find('\n') != expected.Out.rfind('\n')) {
            ++withRows;
            // Index 1 is the view's name, because every line starts with "--export" and the name.
            viewsWithRows.insert(command.at(1));
        }
    }
    return {withRows, viewsWithRows};
}

TEST(BackendExports, EveryExportViewGivesTheSameOutputOnSqliteAndPostgres)
{
    // Each pass builds a fresh folder and database, with random sums from seed 3 and tied sums
    // from seed 7.
    for (const bool equalSums : {false, true}) {
        SCOPED_TRACE(equalSums ? "equal sums" : "random sums");
        const std::vector<std::vector<TTrafficRow>> batches = RandomBatches(equalSums ? 7 : 3, equalSums);
        TTempFolder folder;
        const std::string sqlite = folder.File("traffic.sqlite");
        postgres_test::TDatabase postgres;
        Fill(sqlite, batches);
        Fill(postgres.Uri(), batches);
        const auto [withRows, viewsWithRows] = CompareEveryExport(sqlite, postgres.Uri());
        // The comparison is of real rows: every view gave some for some command line.
        EXPECT_GT(withRows, 100);
        EXPECT_EQ(viewsWithRows.size(), ExportViews().size());
    }
}

// Another writer changes ov_traffic by hand, the same way on both: PostgreSQL's views, read
// through its summaries, still give SQLite's rows.
TEST(BackendExports, ChangesByAnotherWriterShowAtOnceThroughThePostgresSummaries)
{
    // A null Postgres entry means the SQLite statement is run on both. Deleting every row uses
    // truncate on PostgreSQL.
    const struct {
        const char* Name;
        const char* Sqlite;
        const char* Postgres;
    } changes[] = {
        {"a day deleted", "delete from ov_traffic where u_date = '2026/12/01'", nullptr},
        {"sums updated", "update ov_traffic set u_sendlen = u_sendlen * 3 + 7 where u_localip = '10.0.0.2'", nullptr},
        {"a key column updated", "update ov_traffic set u_remoteip = '198.51.100.9', u_dir = 'in' where u_localip = '10.0.0.4'",
         nullptr},
        {"a row inserted",
         "insert into ov_traffic (u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_reclen, "
         "u_recpacket, u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost, u_dir) values ('2026/12/02', '10.0.0.9', "
         "'192.0.2.1', '6', '80', 5, 1, 0, 0, '09:00:01', '09:00:59', '1', '02-00-00-00-00-09', '00-1A-8C-44-21-01', 'out')",
         nullptr},
        {"every row deleted", "delete from ov_traffic", "truncate ov_traffic"},
    };
    const std::vector<std::vector<TTrafficRow>> batches = RandomBatches(11, false);
    TTempFolder folder;
    const std::string sqlite = folder.File("traffic.sqlite");
    postgres_test::TDatabase postgres;
    Fill(sqlite, batches);
    Fill(postgres.Uri(), batches);
    // The changes add up in order, so each comparison also sees all earlier changes; the last one
    // leaves ov_traffic empty.
    for (const auto& change : changes) {
        SCOPED_TRACE(change.Name);
        ASSERT_EQ(TRawConnection(sqlite).Exec(change.Sqlite), "");
        ASSERT_EQ(postgres.Connect().Exec(change.Postgres != nullptr ? change.Postgres : change.Sqlite), "");
        CompareEveryExport(sqlite, postgres.Uri());
    }
    // After the truncate, the PostgreSQL summary table ov_sum_local_peer must be empty as well.
    EXPECT_EQ(postgres.Connect().Scalar("select count(*) from ov_sum_local_peer"), "0");
}

} // namespace
