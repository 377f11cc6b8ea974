// PostgreSQL's summaries kept outside the flush: the catch-up against writers that commit out of
// order, changes by other writers below the watermark, one collector at a time, the weeks and
// months, and the plans the views' statements get.
#include "storage/database_name.h"
#include "storage/postgres/postgres_connect.h"
#include "storage/traffic_store.h"

#include "capture/date_time.h"
#include "storage/postgres/postgres_session.h"
#include "storage/summaries/summary_spans.h"
#include "support/postgres_server.h"
#include "support/summary_check.h"
#include "support/wait_until.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

using TDay = std::array<int, 3>;

// Rows of a few senders, receivers, services and the days given, in every direction; seed varies
// the keys and sums between batches.
std::vector<TTrafficRow> BatchOn(int seed, int count, const std::vector<TDay>& days)
{
    std::vector<TTrafficRow> rows;
    for (int i = 0; i < count; ++i) {
        TTrafficRow row;
        const TDay& day = days[static_cast<std::size_t>(seed + i) % days.size()];
        row.FlushTime = EncodeDateTime({day[0], day[1], day[2], 10 + seed % 8, i % 60, 0, 0});
        row.Record.LocalIp = 10u | uint32_t(1 + (i * 7 + seed) % 5) << 24;
        row.Record.RemoteIp = 8u | uint32_t(1 + (i * 3 + seed) % 4) << 24;
        row.Record.ServiceProto = i % 4 == 0 ? 17 : 6;
        row.Record.ServicePort = uint16_t(i % 3 == 0 ? 53 : 80 + i % 2);
        row.Record.SentBytes = 100 + 17 * i + seed;
        row.Record.SentPackets = 1 + i % 5;
        row.Record.ReceivedBytes = 40 * i;
        row.Record.ReceivedPackets = i % 2;
        row.Record.FirstSeen = row.FlushTime - 50.0 / kSecondsPerDay;
        row.Record.LastSeen = row.FlushTime - 1.0 / kSecondsPerDay;
        row.Record.LocalMac = {0x02, 0, 0, 0, 0, uint8_t(1 + (i * 7 + seed) % 5)};
        row.Record.RemoteMac = {0x00, 0x1A, 0x8C, 0, 0, uint8_t(seed % 2)};
        row.Direction = i % 3 == 0 ? "in" : i % 3 == 1 ? "out" : "inout";
        rows.push_back(row);
    }
    return rows;
}

// Rows of a whole month and days on both sides of it.
std::vector<TTrafficRow> Batch(int seed, int count)
{
    return BatchOn(seed, count, {{2026, 11, 30}, {2026, 12, 1}, {2026, 12, 9}, {2026, 12, 31}, {2027, 1, 1}});
}

// One view of each shape the windows read, in both modes, over the dates given; per mode, users
// on both sides of the traffic.
std::vector<TTrafficView> Views(const std::string& first, const std::string& last)
{
    const TViewSum bytes{TViewMeasure::Bytes, "sendlen"}, packets{TViewMeasure::Packets, "sendpacket"};
    const TViewKey userIp{TViewField::UserIp, "u_localip"}, userMac{TViewField::UserMac, "u_lmac"};
    const TViewKey peerIp{TViewField::PeerIp, "u_remoteip"}, peerMac{TViewField::PeerMac, "u_rmac"};
    const TViewKey type{TViewField::Type, "u_type"}, service{TViewField::Service, "u_service"}, day{TViewField::Day, "u_date"};
    const TViewUser users[] = {{"10.0.0.2", "02-00-00-00-00-02"}, {"8.0.0.3", "00-1A-8C-00-00-01"}};
    std::vector<TTrafficView> views;
    for (const TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive}) {
        const auto add = [&](std::vector<TViewKey> keys, std::vector<TViewSum> sums, std::optional<TViewUser> user = {}) {
            TTrafficView view;
            view.Keys = std::move(keys);
            view.Sums = std::move(sums);
            view.Mode = mode;
            view.First = first;
            view.Last = last;
            view.User = std::move(user);
            views.push_back(view);
        };
        add({userIp, userMac}, {bytes, packets});
        add({peerIp, peerMac}, {bytes});
        add({type, service}, {bytes, packets});
        add({type}, {bytes});
        add({day}, {bytes, packets});
        for (const TViewUser& user : users) {
            add({peerIp}, {packets, bytes}, user);
            add({type, service}, {bytes}, user);
            add({}, {bytes, packets}, user);
            views.back().Limit = 3;
            add({peerIp}, {bytes}, user);
            views.back().CountGroups = true;
        }
    }
    // Every direction: the protocols of the pies.
    TTrafficView protocols;
    protocols.Keys = {type};
    protocols.Sums = {bytes};
    protocols.First = first;
    protocols.Last = last;
    views.push_back(protocols);
    return views;
}

std::vector<std::string> Texts(const TQueryResult& result)
{
    std::vector<std::string> texts;
    if (!result.Ok) texts.push_back("error: " + result.Error);
    for (const QVariantList& row : result.Rows) {
        std::string line;
        for (const QVariant& value : row) line += value.toString().toStdString() + "|";
        texts.push_back(line);
    }
    return texts;
}

// Every view's rows through the summaries equal those read from ov_traffic alone (and there are
// some); each is read through a summary table while they are usable.
void ExpectViewsAsPlain(const postgres_test::TDatabase& database)
{
    TTrafficStore summarized(database.Uri(), TStoreOptions{.Mode = TStoreMode::Viewer, .UseSummaries = true});
    TTrafficStore plain(database.Uri(), TStoreOptions{.Mode = TStoreMode::Viewer, .UseSummaries = false});
    const bool usable = summarized.SummaryStatus().Usable();
    // A whole month alone, with days around it, days of one month, one day.
    const char* const ranges[][2] = {
        {"2026/12/01", "2026/12/31"}, {"2026/11/30", "2027/01/01"}, {"2026/12/02", "2026/12/31"}, {"2026/12/09", "2026/12/09"}};
    int withRows = 0;
    for (const auto& [first, last] : ranges) {
        const std::vector<TTrafficView> views = Views(first, last);
        for (std::size_t i = 0; i < views.size(); ++i) {
            SCOPED_TRACE(std::string(first) + " to " + last + ": view " + std::to_string(i));
            const std::vector<std::string> expected = Texts(plain.ReadView(views[i]));
            EXPECT_EQ(Texts(summarized.ReadView(views[i])), expected);
            if (usable) {
                EXPECT_TRUE(summarized.LastViewReading().Table.has_value()) << summarized.LastViewReading().Refusal;
            }
            withRows += expected.empty() ? 0 : 1;
        }
    }
    // The comparison is of real rows (a truncated table aside).
    if (database.Connect().Scalar("select count(*) from ov_traffic") != "0") {
        EXPECT_GE(withRows, 40);
    }
}

// Every summary table holds exactly the groups of the ov_traffic rows up to the watermark: no row
// missing, none counted twice.
void ExpectSummariesMatchTheWatermark(const postgres_test::TDatabase& database)
{
    postgres_test::TConnection raw = database.Connect();
    EXPECT_EQ(SummaryDifferences(raw, SummaryCheckSql(true)), "");
}

void CatchUp(TTrafficStore& collector, int64_t stepRows = 1000)
{
    TSummaryProgress progress;
    for (int step = 0; step < 1000 && !progress.Complete(); ++step) {
        progress = collector.AddToSummaries(stepRows);
        ASSERT_TRUE(progress.Ok) << progress.Error;
    }
    EXPECT_TRUE(progress.Complete());
}

std::string Covered(const postgres_test::TDatabase& database)
{
    return database.Connect().Scalar("select u_covered from ov_sum_state");
}

constexpr const char* kInsertColumns =
    "insert into ov_traffic (u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_reclen, "
    "u_recpacket, u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost, u_dir) ";

// A transaction that inserts and commits after a later flush and after a catch-up began: the
// catch-up waits for it, and no row is left out of the sums or counted twice.
TEST(PostgresCatchUpTest, WritersCommittingOutOfOrderLeaveNoRowUnsummedOrSummedTwice)
{
    postgres_test::TDatabase database;
    TTrafficStore collector(database.Uri());
    ASSERT_TRUE(collector.WriteTrafficBatch(Batch(1, 50)).Ok);
    CatchUp(collector);
    ExpectSummariesMatchTheWatermark(database);

    postgres_test::TConnection early = database.Connect();
    ASSERT_EQ(early.Exec("begin"), "");
    ASSERT_EQ(early.Exec(std::string(kInsertColumns) +
                         "select '2026/12/09', '10.0.0.2', '8.0.0.3', '6', '80', 1000 + n, 1, 5, 1, '10:00:00', '10:00:30', "
                         "'1', '02-00-00-00-00-02', '00-1A-8C-00-00-01', 'out' from generate_series(1, 20) as n"),
              "");
    // A later flush takes larger ids and commits first.
    TTrafficStore other(database.Uri());
    ASSERT_TRUE(other.WriteTrafficBatch(Batch(2, 40)).Ok);
    std::future<TSummaryProgress> step = std::async(std::launch::async, [&] {
        TTrafficStore maintenance(database.Uri());
        return maintenance.AddToSummaries(100'000);
    });
    // The catch-up waits on the open transaction, which read the watermark in its trigger.
    postgres_test::TConnection watcher = database.Connect();
    EXPECT_TRUE(WaitUntil([&] {
        return watcher.Scalar("select count(*) from pg_stat_activity where wait_event_type = 'Lock' and query like "
                              "'%ov_sum_state for update%'") == "1";
    }, 10s));
    ASSERT_EQ(early.Exec("commit"), "");
    const TSummaryProgress progress = step.get();
    ASSERT_TRUE(progress.Ok) << progress.Error;
    EXPECT_EQ(progress.RowsAdded, 60);
    ExpectSummariesMatchTheWatermark(database);
    EXPECT_EQ(Covered(database), database.Connect().Scalar("select max(u_rowid) from ov_traffic"));
    ExpectViewsAsPlain(database);

    // A flush while the summaries are behind: views add the rows past the watermark themselves.
    ASSERT_TRUE(other.WriteTrafficBatch(Batch(3, 30)).Ok);
    ExpectViewsAsPlain(database);
    CatchUp(collector, 7);
    ExpectSummariesMatchTheWatermark(database);
    ExpectViewsAsPlain(database);
}

// A step holds the watermark's row for update while it sums. Another program's insert waits for
// it, since its rows might fall at or below the new watermark; a collector's flush goes on, since
// its rows lie past any watermark a step sets while it is open (the step read how far the
// flushes reach after those in flight had committed). Every row is summed once either way.
TEST(PostgresCatchUpTest, ACollectorsFlushGoesOnBesideAStepAnotherProgramsInsertWaits)
{
    postgres_test::TDatabase database;
    TTrafficStore collector(database.Uri());
    ASSERT_TRUE(collector.WriteTrafficBatch(Batch(1, 50)).Ok);
    CatchUp(collector);
    postgres_test::TConnection step = database.Connect();
    ASSERT_EQ(step.Exec("begin"), "");
    ASSERT_EQ(step.Exec("select 1 from ov_sum_state for update"), "");

    std::future<TStoreResult> flush = std::async(std::launch::async, [&] {
        TTrafficStore writer(database.Uri());
        return writer.WriteTrafficBatch(Batch(2, 40));
    });
    ASSERT_EQ(flush.wait_for(20s), std::future_status::ready);
    const TStoreResult flushed = flush.get();
    EXPECT_TRUE(flushed.Ok) << flushed.Error;

    postgres_test::TConnection other = database.Connect();
    std::future<std::string> insert = std::async(std::launch::async, [&] {
        return other.Exec(std::string(kInsertColumns) +
                          "values ('2026/12/09', '10.0.0.2', '8.0.0.3', '6', '80', 77, 1, 5, 1, '10:00:00', '10:00:30', '1', "
                          "'02-00-00-00-00-02', '00-1A-8C-00-00-01', 'out')");
    });
    postgres_test::TConnection watcher = database.Connect();
    EXPECT_TRUE(WaitUntil([&] {
        return watcher.Scalar("select count(*) from pg_stat_activity where wait_event_type = 'Lock' and query like "
                              "'insert into ov_traffic%'") == "1";
    }, 10s));
    EXPECT_NE(insert.wait_for(200ms), std::future_status::ready);
    ASSERT_EQ(step.Exec("commit"), "");
    EXPECT_EQ(insert.get(), "");
    CatchUp(collector);
    ExpectSummariesMatchTheWatermark(database);
    EXPECT_EQ(Covered(database), database.Connect().Scalar("select max(u_rowid) from ov_traffic"));
    ExpectViewsAsPlain(database);
}

// Another program changes rows the catch-up has summed; the triggers keep every view exact.
TEST(PostgresCatchUpTest, ChangesBelowTheWatermarkByAnotherWriterKeepEveryViewExact)
{
    const struct {
        const char* Name;
        const char* Change;
    } changes[] = {
        {"a day deleted", "delete from ov_traffic where u_date = '2026/12/09'"},
        {"one row deleted", "delete from ov_traffic where u_rowid = (select min(u_rowid) from ov_traffic)"},
        {"a sum updated", "update ov_traffic set u_sendlen = u_sendlen * 3 + 7 where u_localip = '10.0.0.2'"},
        {"key columns updated", "update ov_traffic set u_remoteip = '8.0.0.9', u_dir = 'in' where u_localip = '10.0.0.4'"},
        {"a day moved to another month", "update ov_traffic set u_date = '2026/11/30' where u_date = '2026/12/09' and u_dir = 'out'"},
        {"rows numbered again", "update ov_traffic set u_rowid = default where u_localip = '10.0.0.1'"},
        {"a row inserted with an id already passed",
         "insert into ov_traffic (u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_reclen, "
         "u_recpacket, u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost, u_dir, u_rowid) overriding system value values "
         "('2026/12/09', '10.0.0.2', '8.0.0.3', '6', '80', 5, 1, 0, 0, '09:00:01', '09:00:59', '1', '02-00-00-00-00-02', "
         "'00-1A-8C-00-00-01', 'out', -1)"},
        {"the watermark's row deleted", "delete from ov_traffic where u_rowid = (select u_covered from ov_sum_state)"},
        {"everything truncated", "truncate ov_traffic"},
    };
    postgres_test::TDatabase database;
    TTrafficStore collector(database.Uri());
    for (int seed = 0; seed < 4; ++seed) ASSERT_TRUE(collector.WriteTrafficBatch(Batch(seed, 60)).Ok);
    for (const auto& change : changes) {
        SCOPED_TRACE(change.Name);
        CatchUp(collector);
        // Some rows past the watermark too, which the change may also touch.
        ASSERT_TRUE(collector.WriteTrafficBatch(Batch(7, 15)).Ok);
        ASSERT_EQ(database.Connect().Exec(change.Change), "");
        ExpectSummariesMatchTheWatermark(database);
        ExpectViewsAsPlain(database);
        CatchUp(collector);
        ExpectSummariesMatchTheWatermark(database);
        ExpectViewsAsPlain(database);
    }
    // After the truncate the summaries are empty, and fill again from the next rows.
    EXPECT_EQ(database.Connect().Scalar("select count(*) from ov_sum_local"), "0");
    ASSERT_TRUE(collector.WriteTrafficBatch(Batch(8, 25)).Ok);
    CatchUp(collector);
    EXPECT_EQ(database.Connect().Scalar("select sum(u_sendpacket) from ov_sum_service"),
              database.Connect().Scalar("select sum(u_sendpacket) from ov_traffic"));
    ExpectSummariesMatchTheWatermark(database);
    ExpectViewsAsPlain(database);
}

// The purge of a collector deletes summed and unsummed days alike; the sums follow.
TEST(PostgresCatchUpTest, ThePurgeTakesItsDaysOutOfTheSums)
{
    postgres_test::TDatabase database;
    TTrafficStore collector(database.Uri());
    ASSERT_TRUE(collector.WriteTrafficBatch(Batch(1, 90)).Ok);
    CatchUp(collector);
    ASSERT_TRUE(collector.WriteTrafficBatch(Batch(2, 30)).Ok);
    const TDeleteResult purged = collector.DeleteTrafficUpTo("2026/12/01");
    ASSERT_TRUE(purged.Ok) << purged.Error;
    EXPECT_GT(purged.RowsDeleted, 0);
    ExpectSummariesMatchTheWatermark(database);
    EXPECT_EQ(database.Connect().Scalar("select count(*) from ov_sum_local where u_date <= '2026/12/01'"), "0");
    EXPECT_EQ(database.Connect().Scalar("select count(*) from ov_sum_local_span where u_date <= '2026/12/01'"), "0");
    EXPECT_EQ(database.Connect().Scalar("select count(*) from ov_sum_stale"), "0");
    ExpectViewsAsPlain(database);
}

// The server sums a step with its own grouping statements, into the days and the months holding them;
// a row the sums cannot hold (a null key, a total past 64 bits) fails them, and the step is
// summed in memory instead, which lists its day to be read from ov_traffic.
TEST(PostgresCatchUpTest, AStepIsSummedInTheServerUnlessARowCannotBeHeld)
{
    const std::string row = "'2026/12/09', '10.0.0.9', '8.0.0.9', '6', '80', %s, 1, 0, 0, '10:00:00', '10:00:30', '1', "
                            "'02-00-00-00-00-09', %s, 'out'";
    const auto rowOf = [&](const std::string& sendLength, const std::string& peerMac) {
        std::string text = row;
        text.replace(text.find("%s"), 2, sendLength);
        text.replace(text.find("%s"), 2, peerMac);
        return "(" + text + ")";
    };
    const struct {
        const char* name;
        std::string outsideRows;   // values of rows another program appends after the batch
        bool inServer;
    } cases[] = {
        {"the collector's rows alone", "", true},
        {"a null key", rowOf("5", "null"), false},
        {"a total past 64 bits", rowOf("9223372036854775000", "'00-1A-8C-00-00-09'") + ", " + rowOf("9000", "'00-1A-8C-00-00-09'"), false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        postgres_test::TDatabase database;
        TTrafficStore collector(database.Uri());
        // The first steps sum December whole, which the next one's rows then go into as well.
        ASSERT_TRUE(collector.WriteTrafficBatch(Batch(1, 60)).Ok);
        CatchUp(collector);
        ASSERT_TRUE(collector.WriteTrafficBatch(Batch(2, 60)).Ok);
        if (!each.outsideRows.empty()) {
            ASSERT_EQ(database.Connect().Exec(std::string(kInsertColumns) + "values " + each.outsideRows), "");
        }
        const TSummaryProgress step = collector.AddToSummaries(100'000);
        ASSERT_TRUE(step.Ok) << step.Error;
        EXPECT_GE(step.RowsAdded, 60);
        EXPECT_EQ(step.SummedInServer, each.inServer);
        EXPECT_EQ(database.Connect().Scalar("select count(*) from ov_sum_stale where u_date = '2026/12/09'"), each.inServer ? "0" : "1");
        // December's month of every table takes the step's rows, unless a day of it is read raw.
        EXPECT_EQ(database.Connect().Scalar("select count(*) from ov_sum_spans where u_date = '2026/12/01' and u_last = '2026/12/31'"),
                  each.inServer ? std::to_string(kSummaryLayouts.size()) : "0");
        ExpectSummariesMatchTheWatermark(database);
        ExpectViewsAsPlain(database);
    }
}

// Several collectors on one database: while one holds the maintenance lock the others' steps do
// nothing, and the summaries are theirs again once it is free.
TEST(PostgresCatchUpTest, OnlyTheCollectorHoldingTheMaintenanceLockCatchesUp)
{
    postgres_test::TDatabase database;
    TTrafficStore collector(database.Uri());
    ASSERT_TRUE(collector.WriteTrafficBatch(Batch(1, 40)).Ok);
    postgres_test::TConnection other = database.Connect();
    ASSERT_EQ(other.Exec("begin"), "");
    ASSERT_EQ(other.Scalar("select pg_try_advisory_xact_lock(" + std::to_string(0x74726166'0002LL) + ")"), "t");
    const TSummaryProgress skipped = collector.AddToSummaries(1000);
    EXPECT_TRUE(skipped.Ok) << skipped.Error;
    EXPECT_TRUE(skipped.Elsewhere);
    EXPECT_TRUE(skipped.Complete());
    EXPECT_EQ(skipped.RowsAdded, 0);
    EXPECT_EQ(Covered(database), "0");
    ASSERT_EQ(other.Exec("commit"), "");
    const TSummaryProgress stepped = collector.AddToSummaries(1000);
    EXPECT_TRUE(stepped.Ok) << stepped.Error;
    EXPECT_EQ(stepped.RowsAdded, 40);
    EXPECT_FALSE(stepped.Elsewhere);
    CatchUp(collector);   // the weeks and months follow in steps of their own
    ExpectSummariesMatchTheWatermark(database);
}

// Summaries whose triggers were switched off (a bulk load) or left by the earlier layout are made
// again by the next step, which then sums every row.
TEST(PostgresCatchUpTest, IncompleteSummariesAreMadeAgainAndSummedFromTheFirstRow)
{
    const char* const spoilers[] = {
        "alter table ov_traffic disable trigger ov_sum_inserted",
        "drop table ov_sum_state cascade",
        "delete from ov_sum_state",
        "drop trigger ov_sum_truncated on ov_traffic",
    };
    postgres_test::TDatabase database;
    TTrafficStore collector(database.Uri());
    ASSERT_TRUE(collector.WriteTrafficBatch(Batch(1, 40)).Ok);
    for (const char* spoiler : spoilers) {
        SCOPED_TRACE(spoiler);
        CatchUp(collector);
        ASSERT_EQ(database.Connect().Exec(spoiler), "");
        // Rows written meanwhile are not seen by a disabled trigger; a rebuild counts them.
        ASSERT_TRUE(collector.WriteTrafficBatch(Batch(2, 10)).Ok);
        ExpectViewsAsPlain(database);
        const TSummaryProgress rebuilt = collector.AddToSummaries(100'000);
        ASSERT_TRUE(rebuilt.Ok) << rebuilt.Error;
        EXPECT_TRUE(rebuilt.Rebuilt);
        EXPECT_EQ(rebuilt.RowsAdded, std::stoll(database.Connect().Scalar("select count(*) from ov_traffic")));
        ExpectSummariesMatchTheWatermark(database);
        ExpectViewsAsPlain(database);
    }
}

// PostgreSQL sums the weeks and months SQLite sums, and a view of many days reads them.
TEST(PostgresSpansTest, AViewReadsTheWeeksAndMonthsOfItsDaysFromTheSpans)
{
    postgres_test::TDatabase database;
    TTrafficStore collector(database.Uri());
    for (int seed = 0; seed < 3; ++seed) ASSERT_TRUE(collector.WriteTrafficBatch(Batch(seed, 80)).Ok);
    CatchUp(collector);
    postgres_test::TConnection raw = database.Connect();
    EXPECT_EQ(raw.Scalar("select count(*) from ov_sum_spans where u_table = 'ov_sum_service' and u_date = '2026/12/01' and "
                         "u_last = '2026/12/31'"),
              "1");
    ExpectSummariesMatchTheWatermark(database);
    std::unique_ptr<PGconn, decltype(&PQfinish)> handle(PQconnectdb(database.Uri().c_str()), &PQfinish);
    TPostgresSession session(handle.get(), false);
    std::string error;
    const std::optional<TSummarySpans> spans = SpansWithin(session, TSummaryTable::Service, "2026/11/30", "2027/01/01", error);
    ASSERT_TRUE(spans) << error;
    ASSERT_EQ(spans->Spans, (std::vector<TSummarySpan>{{"2026/12/01", "2026/12/31"}}));
    // The month's services, by mode, read from the span.
    TTrafficStore viewer(database.Uri(), TStoreOptions{TStoreMode::Viewer});
    const std::vector<TTrafficView> views = Views("2026/11/30", "2027/01/01");
    const std::optional<TBoundSql> statement = viewer.ViewStatement(views.at(2));
    ASSERT_TRUE(statement);
    EXPECT_EQ(viewer.LastViewReading().Table, TSummaryTable::Service);
    EXPECT_TRUE(viewer.LastViewReading().Spans);
    EXPECT_NE(statement->Sql.find("from ov_sum_service_span where"), std::string::npos) << statement->Sql;
    ExpectViewsAsPlain(database);
}

// The rows past the watermark are found through ov_traffic's key, u_rowid, not by reading the
// table whole: the plan of every view's summarized statement names the key and no scan of it.
TEST(PostgresCatchUpTest, ViewsFindTheRowsPastTheWatermarkThroughTheRowIdKey)
{
    postgres_test::TDatabase database;
    TTrafficStore collector(database.Uri());
    ASSERT_TRUE(collector.Open().Ok);
    postgres_test::TConnection raw = database.Connect();
    // A month of rows, enough that reading them all costs the planner more than the index.
    ASSERT_EQ(raw.Exec(std::string(kInsertColumns) +
                       "select '2026/12/' || lpad((1 + n % 28)::text, 2, '0'), '10.0.0.' || (n % 50), '8.0.' || (n % 200) || "
                       "'.1', '6', (n % 90)::text, n, 1, 0, 0, '10:00:00', '10:00:30', '1', '02-00-00-00-00-' || "
                       "lpad((n % 50)::text, 2, '0'), '00-1A-8C-00-00-01', case n % 3 when 0 then 'in' when 1 then 'out' "
                       "else 'inout' end from generate_series(1, 60000) as n"),
              "");
    CatchUp(collector, 100'000);
    ASSERT_TRUE(collector.WriteTrafficBatch(Batch(1, 20)).Ok);
    ASSERT_EQ(raw.Exec("analyze"), "");
    TTrafficStore viewer(database.Uri(), TStoreOptions{TStoreMode::Viewer});
    for (const TTrafficView& view : Views("2026/12/01", "2026/12/31")) {
        const std::optional<TBoundSql> statement = viewer.ViewStatement(view);
        ASSERT_TRUE(statement);
        SCOPED_TRACE(statement->Sql);
        ASSERT_TRUE(viewer.LastViewReading().Table.has_value()) << viewer.LastViewReading().Refusal;
        std::vector<std::string> values;
        for (const auto& value : statement->Values)
            values.push_back(std::holds_alternative<int64_t>(value) ? std::to_string(std::get<int64_t>(value)) : std::get<std::string>(value));
        std::string plan;
        for (const std::vector<std::string>& line : raw.Rows("explain " + PostgresParameters(statement->Sql), values)) plan += line.at(0) + "\n";
        EXPECT_NE(plan.find("Index Scan using ov_traffic_2026_12_u_rowid_idx on ov_traffic_2026_12"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("Seq Scan on ov_traffic"), std::string::npos) << plan;
    }
    // The catch-up reads the rows past the watermark in order through the month's part of the
    // index; no month is read whole.
    std::string plan;
    for (const std::vector<std::string>& line : raw.Rows("explain select u_date, u_rowid from ov_traffic where u_rowid > $1 and "
                                                         "u_rowid <= $2 order by u_rowid",
                                                         {"30000", "31000"}))
        plan += line.at(0) + "\n";
    EXPECT_NE(plan.find("Index Scan using ov_traffic_2026_12_u_rowid_idx on ov_traffic_2026_12"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("Sort  ("), std::string::npos) << plan;
}

// The partitions of ov_traffic, by name.
std::string PartitionsOf(postgres_test::TConnection& raw)
{
    return raw.Scalar("select string_agg(c.relname, ',' order by c.relname) from pg_inherits as i join pg_class as c on "
                      "c.oid = i.inhrelid where i.inhparent = cast('ov_traffic' as regclass)");
}

bool HasPartition(postgres_test::TConnection& raw, const std::string& name)
{
    return (PartitionsOf(raw) + ",").find(name + ",") != std::string::npos;
}

// Another writer's row of one day, which may be a text that is no date.
std::string OutsideRow(const std::string& date)
{
    return std::string(kInsertColumns) + "values ('" + date +
           "', '10.0.0.2', '8.0.0.3', '6', '80', 1234, 2, 10, 1, '09:00:01', '09:00:59', '1', '02-00-00-00-00-02', "
           "'00-1A-8C-00-00-01', 'out')";
}

// Rows in three months and rows the months do not take; each purge empties the months wholly at
// or before its cutoff, deletes in the month it ends in, and leaves exactly the later rows and
// exact summaries.
TEST(PostgresPartitionTest, APurgeEmptiesTheMonthsBeforeItsCutoffAndDeletesOnlyInTheMonthItEndsIn)
{
    postgres_test::TDatabase database;
    TTrafficStore collector(database.Uri());
    const std::vector<TDay> days{{2026, 10, 5},  {2026, 10, 31}, {2026, 11, 1}, {2026, 11, 15},
                                 {2026, 11, 16}, {2026, 11, 30}, {2026, 12, 1}, {2026, 12, 9}};
    for (int seed = 0; seed < 3; ++seed) ASSERT_TRUE(collector.WriteTrafficBatch(BatchOn(seed, 80, days)).Ok);
    postgres_test::TConnection raw = database.Connect();
    // A month nobody made a partition for, and a text that is no date: the default partition's.
    ASSERT_EQ(raw.Exec(OutsideRow("1999/01/01")), "");
    ASSERT_EQ(raw.Exec(OutsideRow("n/a")), "");
    EXPECT_EQ(raw.Scalar("select count(*) from ov_traffic_default"), "2");
    CatchUp(collector);
    // Rows past the watermark too.
    ASSERT_TRUE(collector.WriteTrafficBatch(BatchOn(5, 40, days)).Ok);
    const struct {
        const char* Cutoff;
        std::vector<std::string> Gone;
        std::vector<std::string> Kept;
    } purges[] = {
        {"2026/11/15", {"ov_traffic_2026_10"}, {"ov_traffic_2026_11", "ov_traffic_2026_12", "ov_traffic_default"}},
        {"2026/11/30", {"ov_traffic_2026_10"}, {"ov_traffic_2026_11", "ov_traffic_2026_12", "ov_traffic_default"}},
        {"2026/12/01", {"ov_traffic_2026_10", "ov_traffic_2026_11"}, {"ov_traffic_2026_12", "ov_traffic_default"}},
    };
    const std::string everything = "select count(*), sum(u_sendlen), min(u_rowid), max(u_rowid), min(u_date) from ov_traffic";
    for (const auto& purge : purges) {
        SCOPED_TRACE(purge.Cutoff);
        const postgres_test::TTextRows later = raw.Rows(everything + " where u_date > $1", {purge.Cutoff});
        const std::string older = raw.Rows("select count(*) from ov_traffic where u_date <= $1", {purge.Cutoff}).at(0).at(0);
        const TDeleteResult purged = collector.DeleteTrafficUpTo(purge.Cutoff);
        ASSERT_TRUE(purged.Ok) << purged.Error;
        EXPECT_EQ(std::to_string(purged.RowsDeleted), older);
        EXPECT_EQ(raw.Rows(everything), later);
        for (const std::string& name : purge.Gone) EXPECT_FALSE(HasPartition(raw, name)) << name << " in " << PartitionsOf(raw);
        for (const std::string& name : purge.Kept) EXPECT_TRUE(HasPartition(raw, name)) << name << " not in " << PartitionsOf(raw);
        EXPECT_EQ(raw.Scalar("select count(*) from ov_sum_stale"), "0");
        ExpectSummariesMatchTheWatermark(database);
        ExpectViewsAsPlain(database);
        // A month emptied and dropped is no change of the schema to the summaries.
        const TSummaryProgress step = collector.AddToSummaries(100'000);
        ASSERT_TRUE(step.Ok) << step.Error;
        EXPECT_FALSE(step.Rebuilt);
        EXPECT_EQ(step.DaysListed, 0);
        CatchUp(collector);
        ExpectSummariesMatchTheWatermark(database);
        ExpectViewsAsPlain(database);
    }
    EXPECT_EQ(raw.Scalar("select string_agg(u_date, ',') from ov_traffic_default"), "n/a");
}

// A traffic table of an earlier collector is left as it was: flushes, the summaries and the
// purge (row by row) work on it as before.
TEST(PostgresPartitionTest, AnEarlierPlainTrafficTableIsLeftAsItIsAndPurgedRowByRow)
{
    postgres_test::TDatabase database;
    postgres_test::TConnection raw = database.Connect();
    ASSERT_EQ(raw.Exec("create table ov_traffic (u_date varchar(10) collate \"C\", u_localip varchar(45) collate \"C\", "
                       "u_remoteip varchar(45) collate \"C\", u_type varchar(5) collate \"C\", u_service varchar(5) collate \"C\", "
                       "u_sendlen bigint, u_sendpacket bigint, u_reclen bigint, u_recpacket bigint, "
                       "u_firsttime varchar(12) collate \"C\", u_lasttime varchar(12) collate \"C\", u_inside varchar(1) collate \"C\", "
                       "u_lmac varchar(17) collate \"C\", u_rhost varchar(17) collate \"C\", u_dir varchar(5) collate \"C\", "
                       "u_rowid bigint generated always as identity primary key)"),
              "");
    ASSERT_EQ(raw.Exec(OutsideRow("2026/11/02")), "");
    TTrafficStore collector(database.Uri());
    for (int seed = 0; seed < 3; ++seed) ASSERT_TRUE(collector.WriteTrafficBatch(Batch(seed, 60)).Ok);
    CatchUp(collector);
    ASSERT_TRUE(collector.WriteTrafficBatch(Batch(4, 20)).Ok);
    const std::string older = raw.Scalar("select count(*) from ov_traffic where u_date <= '2026/12/01'");
    const TDeleteResult purged = collector.DeleteTrafficUpTo("2026/12/01");
    ASSERT_TRUE(purged.Ok) << purged.Error;
    EXPECT_EQ(std::to_string(purged.RowsDeleted), older);
    EXPECT_EQ(raw.Scalar("select count(*) from ov_traffic where u_date <= '2026/12/01'"), "0");
    EXPECT_EQ(raw.Scalar("select relkind from pg_class where relname = 'ov_traffic'"), "r");
    EXPECT_EQ(PartitionsOf(raw), "NULL");
    ExpectSummariesMatchTheWatermark(database);
    ExpectViewsAsPlain(database);
    CatchUp(collector);
    ExpectSummariesMatchTheWatermark(database);
    ExpectViewsAsPlain(database);
}

// A flush that reaches a month without a partition makes it (and the next), moving in the rows
// of that month the default partition caught; the summaries take the new partition for no change
// of the schema, so no day is listed and nothing is made again.
TEST(PostgresPartitionTest, AFlushIntoAMonthWithoutAPartitionMakesItAndTheSumsStayAsTheyAre)
{
    postgres_test::TDatabase database;
    TTrafficStore collector(database.Uri());
    ASSERT_TRUE(collector.WriteTrafficBatch(Batch(1, 40)).Ok);
    postgres_test::TConnection raw = database.Connect();
    ASSERT_FALSE(HasPartition(raw, "ov_traffic_2027_03"));
    ASSERT_EQ(raw.Exec(OutsideRow("2027/03/05")), "");
    ASSERT_EQ(raw.Exec(OutsideRow("n/a")), "");
    CatchUp(collector);
    const std::string schema = raw.Scalar("select u_schema from ov_sum_state");
    const std::string covered = Covered(database);

    ASSERT_TRUE(collector.WriteTrafficBatch(BatchOn(2, 30, {{2027, 3, 10}, {2027, 3, 31}})).Ok);
    EXPECT_TRUE(HasPartition(raw, "ov_traffic_2027_03")) << PartitionsOf(raw);
    EXPECT_TRUE(HasPartition(raw, "ov_traffic_2027_04")) << PartitionsOf(raw);
    // The month's row the default partition caught moved in with its id; the text that is no date stayed.
    EXPECT_EQ(raw.Scalar("select cast(tableoid as regclass) || ' ' || u_rowid from ov_traffic where u_date = '2027/03/05'"),
              "ov_traffic_2027_03 41");
    EXPECT_EQ(raw.Scalar("select string_agg(u_date, ',') from ov_traffic_default"), "n/a");
    const TSummaryProgress step = collector.AddToSummaries(100'000);
    ASSERT_TRUE(step.Ok) << step.Error;
    EXPECT_FALSE(step.Rebuilt);
    EXPECT_EQ(step.DaysListed, 0);
    EXPECT_EQ(step.RowsAdded, 30);
    EXPECT_EQ(raw.Scalar("select count(*) from ov_sum_stale"), "0");
    EXPECT_EQ(raw.Scalar("select u_schema from ov_sum_state"), schema);
    EXPECT_LT(std::stoll(covered), std::stoll(Covered(database)));
    CatchUp(collector);
    ExpectSummariesMatchTheWatermark(database);
    ExpectViewsAsPlain(database);
}

// The purge waits only a moment for the readers of a month it would empty, and gives up rather
// than hold the flushes behind it: a flush meanwhile waits and is stored, the reader goes on to
// its end, and the next purge empties the month.
TEST(PostgresPartitionTest, APurgeWaitsOnlyAMomentForAnOldMonthsReaderWhileAFlushWaitsForIt)
{
    postgres_test::TDatabase database;
    TTrafficStore collector(database.Uri());
    ASSERT_TRUE(collector.WriteTrafficBatch(BatchOn(1, 40, {{2026, 10, 5}, {2026, 12, 9}})).Ok);
    postgres_test::TConnection reader = database.Connect();
    ASSERT_EQ(reader.Exec("begin"), "");
    ASSERT_EQ(reader.Scalar("select count(*) from ov_traffic"), "40");
    std::future<TDeleteResult> purge = std::async(std::launch::async, [&] {
        TTrafficStore maintenance(database.Uri());
        return maintenance.DeleteTrafficUpTo("2026/11/01");
    });
    postgres_test::TConnection watcher = database.Connect();
    ASSERT_TRUE(WaitUntil([&] {
        return watcher.Scalar("select count(*) from pg_stat_activity where wait_event_type = 'Lock' and query like "
                              "'lock table ov_traffic_2026_10 %'") == "1";
    }, 10s));
    const TStoreResult flushed = collector.WriteTrafficBatch(BatchOn(2, 10, {{2026, 12, 10}}));
    EXPECT_TRUE(flushed.Ok) << flushed.Error;
    const TDeleteResult busy = purge.get();
    EXPECT_FALSE(busy.Ok);
    EXPECT_NE(busy.Error.find("lock timeout"), std::string::npos) << busy.Error;
    // The reader goes on, and the old month is as it was.
    EXPECT_EQ(reader.Scalar("select count(*) from ov_traffic where u_date < '2026/11/01'"), "20");
    EXPECT_EQ(reader.Exec("commit"), "");

    const TDeleteResult purged = collector.DeleteTrafficUpTo("2026/11/01");
    ASSERT_TRUE(purged.Ok) << purged.Error;
    EXPECT_EQ(purged.RowsDeleted, 20);
    EXPECT_FALSE(HasPartition(watcher, "ov_traffic_2026_10"));
    EXPECT_EQ(watcher.Scalar("select count(*) from ov_traffic"), "30");
}

} // namespace
