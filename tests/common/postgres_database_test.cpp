// The PostgreSQL side of the traffic database: URIs, the dialect of the viewer's statements,
// refusals at start, several writers at once, the advisory locks and a server that goes away.
#include "storage/database_name.h"
#include "storage/postgres/postgres_connect.h"
#include "storage/traffic_store.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "support/postgres_server.h"
#include "support/store_views.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TTrafficRow Row(uint32_t source, uint32_t destination, uint16_t port, int64_t bytes, const char* direction, int minute)
{
    TTrafficRow row;
    row.FlushTime = EncodeDateTime({2026, 12, 10, 14, minute, 0, 0});
    row.Record.LocalIp = source;
    row.Record.RemoteIp = destination;
    row.Record.ServiceProto = 6;
    row.Record.ServicePort = port;
    row.Record.SentBytes = bytes;
    row.Record.SentPackets = 1;
    row.Record.FirstSeen = row.FlushTime - 30.0 / kSecondsPerDay;
    row.Record.LastSeen = row.FlushTime - 1.0 / kSecondsPerDay;
    row.Record.LocalMac = {0x02, 0, 0, 0, uint8_t(source >> 24), uint8_t(source >> 16)};
    row.Direction = direction;
    return row;
}

TEST(PostgresUriTest, OnlyPostgresSchemesNameADatabaseServer)
{
    const struct {
        const char* Path;
        bool Postgres;
    } cases[] = {
        {"postgresql://traf@db.lan/traffic", true},
        {"postgres://traf@db.lan/traffic", true},
        {"/var/lib/traf/ovethpacket.sqlite", false},
        {"postgresql.sqlite", false},
        {"file:postgresql://x", false},
        {"", false},
    };
    for (const auto& test : cases) EXPECT_EQ(IsPostgresUri(test.Path), test.Postgres) << test.Path;
}

TEST(PostgresUriTest, ConnectOptionsCarryTheUriAndRefusePasswords)
{
    const struct {
        const char* Uri;
        bool Ok;
        const char* Expected;   // in the options, or in the error
    } cases[] = {
        {"postgresql://collector@db.lan:5433/traffic?sslmode=require", true, "sslmode='require'"},
        {"postgresql://collector@db.lan:5433/traffic?sslmode=require", true, "port='5433'"},
        {"postgresql://collector@db.lan:5433/traffic?sslmode=require", true, "dbname='traffic'"},
        {"postgresql://collector@db.lan/traffic", true, "connect_timeout='10'"},
        {"postgresql://collector@db.lan/traffic?connect_timeout=3", true, "connect_timeout='3'"},
        {"postgresql:///traffic?host=/tmp/it's", true, "host='/tmp/it\\'s'"},
        {"postgresql://collector:secret@db.lan/traffic", false, "a password in the URI is refused"},
        {"postgresql://collector@db.lan/traffic?password=secret", false, "a password in the URI is refused"},
        {"postgresql://collector@db.lan/traffic?application_name=a;b", true, "application_name='a;b'"},
        {"postgresql://collector@db.lan/traffic?nosuchoption=1", false, "the URI is not valid"},
        {"postgresql://[::1/traffic", false, "the URI is not valid"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Uri);
        const TPostgresConnectOptions options = PostgresConnectOptions(test.Uri);
        EXPECT_EQ(options.Ok, test.Ok) << options.Error;
        const std::string seen = test.Ok ? options.Options : options.Error;
        EXPECT_NE(seen.find(test.Expected), std::string::npos) << seen;
    }
}

TEST(PostgresStartTest, RefusedLoginAndUnreachableServerFailAtOnceWithOneLine)
{
    postgres_test::TDatabase database;
    const struct {
        std::string Uri;
        const char* Expected;
    } cases[] = {
        // Any role but the superuser must give a password, and the test gives none.
        {database.Uri("intruder"), "no password supplied"},
        {"postgresql://traf@/" + database.Name() + "?host=/nonexistent-traf-socket-folder", "No such file or directory"},
        {"postgresql://traf@/no_such_database?host=" + database.Folder(), "does not exist"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Uri);
        for (const TStoreMode mode : {TStoreMode::Collector, TStoreMode::Viewer}) {
            TTrafficStore traffic(test.Uri, TStoreOptions{mode});
            const auto started = std::chrono::steady_clock::now();
            const TStoreResult opened = traffic.Open();
            EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
            EXPECT_FALSE(opened.Ok);
            EXPECT_FALSE(opened.Busy);
            EXPECT_NE(opened.Error.find("Cannot connect to the traffic database " + test.Uri + ": "), std::string::npos)
                << opened.Error;
            EXPECT_NE(opened.Error.find(test.Expected), std::string::npos) << opened.Error;
            EXPECT_EQ(opened.Error.find('\n'), std::string::npos) << opened.Error;
        }
    }
    EXPECT_EQ(database.Connect().Scalar("select count(*) from information_schema.tables where table_schema = 'public'"), "0");
}

// A collector that could not write is refused at start, with one line naming the role and what it
// may not do: a role without the rights the flush, the host-name fill and the purge use, or a
// session that is read-only. A role with those rights opens and writes.
TEST(PostgresStartTest, ARoleOrSessionThatCannotWriteIsRefusedNamingTheRoleAndTheTable)
{
    postgres_test::TRole role;   // made first, dropped after the databases that granted it rights
    const struct {
        const char* Name;
        std::string Grants;   // run by the owner once the tables are there; "%" is the role, "@" the database
        const char* Says;     // nullptr: it opens and writes
    } cases[] = {
        {"a reader", "grant select on ov_traffic, ov_localip, ov_service to %",
         "may not insert into ov_traffic, delete from ov_traffic, insert into ov_localip, update u_lhost of ov_localip"},
        {"no purge", "grant select, insert on ov_traffic, ov_localip, ov_service to %; grant update (u_lhost) on ov_localip to %",
         "may not delete from ov_traffic"},
        {"no right at all", "",
         "may not insert into ov_traffic, delete from ov_traffic, read ov_traffic, insert into ov_localip, update u_lhost of "
         "ov_localip, read ov_localip, read ov_service"},
        {"a read-only role", "grant all on all tables in schema public to %; alter role % set default_transaction_read_only = on",
         "is read-only (default_transaction_read_only is on)"},
        {"a read-only database",
         "grant all on all tables in schema public to %; alter database @ set default_transaction_read_only = on",
         "is read-only (default_transaction_read_only is on)"},
        {"no numbers for new rows", "grant all on all tables in schema public to %", "may not use the sequence public.ov_traffic_u_rowid_seq"},
        {"every right it uses", "grant all on all tables in schema public to %; grant usage on all sequences in schema public to %", nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        postgres_test::TDatabase database;
        {
            TTrafficStore owner(database.Uri());
            ASSERT_TRUE(owner.Open().Ok);
        }
        const std::string grants = QString::fromStdString(test.Grants)
                                       .replace(QLatin1Char('%'), QString::fromStdString(role.Name()))
                                       .replace(QLatin1Char('@'), QString::fromStdString(database.Name()))
                                       .toStdString();
        // A setting of the role stays with it from one case to the next unless reset.
        ASSERT_EQ(database.Connect().Exec("alter role " + role.Name() + " reset all"), "");
        if (!grants.empty()) {
            ASSERT_EQ(database.Connect().Exec(grants), "");
        }
        const std::string before = database.Connect().Scalar("select count(*) from pg_class");
        TTrafficStore traffic(database.Uri(role.Name()));
        const TStoreResult opened = traffic.Open();
        if (test.Says == nullptr) {
            ASSERT_TRUE(opened.Ok) << opened.Error;
            EXPECT_TRUE(traffic.WriteTrafficBatch(std::vector{Row(10u | 1u << 24, 8u, 80, 100, "out", 1)}).Ok);
            EXPECT_TRUE(traffic.SetLocalHostName(1, "named").Ok);
            EXPECT_TRUE(traffic.DeleteTrafficUpTo("2030/01/01").Ok);
            continue;
        }
        EXPECT_FALSE(opened.Ok);
        EXPECT_NE(opened.Error.find(role.Name()), std::string::npos) << opened.Error;
        EXPECT_NE(opened.Error.find(test.Says), std::string::npos) << opened.Error;
        EXPECT_NE(opened.Error.find("ov_traffic"), std::string::npos) << opened.Error;
        EXPECT_EQ(opened.Error.find('\n'), std::string::npos) << opened.Error;
        EXPECT_EQ(database.Connect().Scalar("select count(*) from pg_class"), before);
    }
}

// A viewer whose role may not read ov_traffic is told that, not that the table is missing (the
// tables are looked up in the catalog, which lists them whatever the role may do).
TEST(PostgresStartTest, AViewerWhoseRoleMayNotReadIsToldSoNotThatATableIsMissing)
{
    postgres_test::TRole role;
    postgres_test::TDatabase database;
    {
        TTrafficStore owner(database.Uri());
        ASSERT_TRUE(owner.Open().Ok);
    }
    ASSERT_EQ(database.Connect().Exec("grant select on ov_localip, ov_service to " + role.Name()), "");
    TTrafficStore viewer(database.Uri(role.Name()), TStoreOptions{TStoreMode::Viewer});
    const TStoreResult opened = viewer.Open();
    EXPECT_EQ(opened.Error.find("has no table"), std::string::npos) << opened.Error;
    EXPECT_EQ(viewer.HoldsTraffic(), std::nullopt);
    EXPECT_NE(viewer.LastError().find("permission denied for table ov_traffic"), std::string::npos) << viewer.LastError();
}

TEST(PostgresLayoutTest, TablesHaveWideAddressesSixtyFourBitSumsTheIndexesAndANumberedRowId)
{
    postgres_test::TDatabase database;
    TTrafficStore traffic(database.Uri());
    const TStoreResult opened = traffic.Open();
    ASSERT_TRUE(opened.Ok) << opened.Error;
    postgres_test::TConnection raw = database.Connect();
    const postgres_test::TTextRows columns = raw.Rows(
        "select column_name, data_type, coalesce(character_maximum_length, 0), is_identity from information_schema.columns "
        "where table_name = 'ov_traffic' order by ordinal_position");
    ASSERT_EQ(columns.size(), 16u);
    EXPECT_EQ(columns[1], (std::vector<std::string>{"u_localip", "character varying", "45", "NO"}));
    EXPECT_EQ(columns[2], (std::vector<std::string>{"u_remoteip", "character varying", "45", "NO"}));
    for (int sum : {5, 6, 7, 8}) EXPECT_EQ(columns[sum][1], "bigint") << columns[sum][0];
    EXPECT_EQ(columns[15], (std::vector<std::string>{"u_rowid", "bigint", "0", "NO"}));
    EXPECT_EQ(raw.Scalar("select column_default from information_schema.columns where table_name = 'ov_traffic' and "
                         "column_name = 'u_rowid'"),
              "nextval('ov_traffic_u_rowid_seq'::regclass)");
    EXPECT_EQ(raw.Scalar("select character_maximum_length from information_schema.columns where table_name = 'ov_localip' "
                         "and column_name = 'u_lip'"),
              "45");
    const postgres_test::TTextRows indexes =
        raw.Rows("select indexname, indexdef from pg_indexes where tablename in ('ov_traffic', 'ov_localip') and "
                 "indexname not like '%pkey' order by indexname");
    ASSERT_EQ(indexes.size(), 3u);
    EXPECT_EQ(indexes[0][0], "ov_localip_u_lip_u_lmac");
    EXPECT_NE(indexes[0][1].find("UNIQUE"), std::string::npos);
    EXPECT_EQ(indexes[1][0], "ov_traffic_u_date");
    // The summaries' catch-up and the views find the rows past the watermark by u_rowid.
    EXPECT_NE(indexes[2][1].find("ov_traffic_u_rowid ON ONLY public.ov_traffic USING btree (u_rowid)"), std::string::npos)
        << indexes[2][1];
    // ov_traffic is partitioned by month, with a default partition for any other u_date.
    EXPECT_EQ(raw.Scalar("select pg_get_partkeydef(cast('ov_traffic' as regclass))"), "RANGE (u_date)");
    EXPECT_EQ(raw.Scalar("select pg_get_expr(relpartbound, oid) from pg_class where relname = 'ov_traffic_default'"), "DEFAULT");
    // Taken away by hand, it is made again by the next collector to start.
    ASSERT_EQ(raw.Exec("drop table ov_traffic_default"), "");
    TTrafficStore again(database.Uri());
    ASSERT_TRUE(again.Open().Ok);
    EXPECT_EQ(raw.Scalar("select pg_get_expr(relpartbound, oid) from pg_class where relname = 'ov_traffic_default'"), "DEFAULT");
}

// A traffic table of an earlier collector, with the identity but without a key, gets u_rowid as
// its key; one with a key of its own gets a unique index on u_rowid beside it.
TEST(PostgresLayoutTest, AnEarlierTrafficTableGetsItsRowIdIndexed)
{
    const struct {
        const char* Key;        // the table's own primary key, if any
        const char* Expected;   // the index on u_rowid
    } cases[] = {{"", "ov_traffic_pkey"}, {", primary key (u_date, u_localip, u_remoteip, u_firsttime)", "ov_traffic_u_rowid"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Expected);
        postgres_test::TDatabase database;
        postgres_test::TConnection raw = database.Connect();
        ASSERT_EQ(raw.Exec(std::string("create table ov_traffic (u_date varchar(10), u_localip varchar(45), u_remoteip "
                                       "varchar(45), u_type varchar(5), u_service varchar(5), u_sendlen bigint, u_sendpacket "
                                       "bigint, u_reclen bigint, u_recpacket bigint, u_firsttime varchar(12), u_lasttime "
                                       "varchar(12), u_inside varchar(1), u_lmac varchar(17), u_rhost varchar(17), u_dir "
                                       "varchar(5), u_rowid bigint generated always as identity") +
                           test.Key + ")"),
                  "");
        TTrafficStore traffic(database.Uri());
        const TStoreResult opened = traffic.Open();
        ASSERT_TRUE(opened.Ok) << opened.Error;
        EXPECT_NE(raw.Scalar(std::string("select indexdef from pg_indexes where indexname = '") + test.Expected + "'")
                      .find("UNIQUE INDEX " + std::string(test.Expected) + " ON public.ov_traffic USING btree (u_rowid)"),
                  std::string::npos);
    }
}

TEST(PostgresLayoutTest, DuplicatePairsGetAPlainIndexAndRegistrationStillAddsNoneTwice)
{
    postgres_test::TDatabase database;
    postgres_test::TConnection raw = database.Connect();
    ASSERT_EQ(raw.Exec("create table ov_localip (u_lid bigint generated by default as identity primary key, "
                       "u_lip varchar(45), u_lmac varchar(20), u_lhost varchar(60) default '')"),
              "");
    ASSERT_EQ(raw.Exec("insert into ov_localip (u_lip, u_lmac) values ('10.0.0.1', 'AA'), ('10.0.0.1', 'AA')"), "");
    TTrafficStore traffic(database.Uri());
    ASSERT_TRUE(traffic.Open().Ok);
    EXPECT_EQ(raw.Scalar("select indexdef from pg_indexes where indexname = 'ov_localip_u_lip_u_lmac'").find("UNIQUE"),
              std::string::npos);
    ASSERT_TRUE(traffic.RegisterLocalHost("10.0.0.1", "AA").Ok);
    ASSERT_TRUE(traffic.RegisterLocalHost("10.0.0.2", "BB").Ok);
    ASSERT_TRUE(traffic.RegisterLocalHost("10.0.0.2", "BB").Ok);
    EXPECT_EQ(raw.Scalar("select count(*) from ov_localip"), "3");
}


// Several collectors, each with its own connection on its own thread, flush at once: every row
// lands once, and every sender is registered once although they all register the same ones.
TEST(PostgresConcurrencyTest, CollectorsWritingAtOnceStoreEveryRowAndRegisterEverySenderOnce)
{
    postgres_test::TDatabase database;
    for (const int collectors : {2, 4}) {
        SCOPED_TRACE(collectors);
        ASSERT_EQ(database.Connect().Exec("drop table if exists ov_traffic, ov_localip, ov_service, ov_remoteip"), "");
        constexpr int kBatches = 12;
        constexpr int kRowsPerBatch = 500;
        std::vector<std::thread> threads;
        std::vector<std::string> failures(collectors);
        for (int collector = 0; collector < collectors; ++collector) {
            threads.emplace_back([&, collector] {
                TTrafficStore traffic(database.Uri());
                for (int batch = 0; batch < kBatches; ++batch) {
                    std::vector<TTrafficRow> rows;
                    for (int i = 0; i < kRowsPerBatch; ++i) {
                        // 40 senders shared by every collector, met in a different order by each.
                        const uint32_t sender = 10u | uint32_t(1 + (i * (collector + 1) + batch) % 40) << 24;
                        rows.push_back(Row(sender, 8u | 8u << 24, uint16_t(1 + i), 1000 + collector, i % 3 ? "out" : "in", batch));
                    }
                    const TStoreResult written = traffic.WriteTrafficBatch(rows);
                    if (!written.Ok) failures[collector] += written.Error + "\n";
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (const std::string& failure : failures) EXPECT_EQ(failure, "");
        postgres_test::TConnection raw = database.Connect();
        EXPECT_EQ(raw.Scalar("select count(*) from ov_traffic"), std::to_string(collectors * kBatches * kRowsPerBatch));
        int64_t bytes = 0;
        for (int collector = 0; collector < collectors; ++collector) bytes += int64_t(1000 + collector) * kBatches * kRowsPerBatch;
        EXPECT_EQ(raw.Scalar("select sum(u_sendlen) from ov_traffic"), std::to_string(bytes));
        EXPECT_EQ(raw.Scalar("select count(*) from ov_localip"), "40");
        EXPECT_EQ(raw.Scalar("select count(distinct (u_lip, u_lmac)) from ov_localip"), "40");
        EXPECT_EQ(raw.Scalar("select count(*) from ov_service where u_service = '80'"), "1");
    }
}

TEST(PostgresMaintenanceTest, APurgeWhileAnotherCollectorHoldsTheLockIsLeftToIt)
{
    postgres_test::TDatabase database;
    TTrafficStore traffic(database.Uri());
    ASSERT_TRUE(traffic.WriteTrafficBatch(std::vector{Row(10u | 1u << 24, 8u, 80, 100, "out", 1)}).Ok);
    postgres_test::TConnection other = database.Connect();
    ASSERT_EQ(other.Exec("begin"), "");
    ASSERT_EQ(other.Scalar("select pg_try_advisory_xact_lock(" + std::to_string(0x74726166'0002LL) + ")"), "t");
    const TDeleteResult skipped = traffic.DeleteTrafficUpTo("2030/01/01");
    EXPECT_TRUE(skipped.Ok) << skipped.Error;
    EXPECT_TRUE(skipped.Elsewhere);
    EXPECT_EQ(skipped.RowsDeleted, 0);
    EXPECT_EQ(other.Scalar("select count(*) from ov_traffic"), "1");
    ASSERT_EQ(other.Exec("commit"), "");
    const TDeleteResult purged = traffic.DeleteTrafficUpTo("2030/01/01");
    EXPECT_TRUE(purged.Ok) << purged.Error;
    EXPECT_FALSE(purged.Elsewhere);
    EXPECT_EQ(purged.RowsDeleted, 1);
}

// A server that goes away fails the batch in flight with a text that says so; the next statement
// after it is back connects again by itself.
TEST(PostgresLostServerTest, ABatchFailsWhileTheServerIsGoneAndTheConnectionComesBackWithIt)
{
    postgres_test::TServer server;
    postgres_test::TDatabase database(server.Folder());
    TTrafficStore traffic(database.Uri());
    const std::vector<TTrafficRow> rows{Row(10u | 1u << 24, 8u, 80, 100, "out", 1)};
    ASSERT_TRUE(traffic.WriteTrafficBatch(rows).Ok);
    server.Stop();
    const TStoreResult lost = traffic.WriteTrafficBatch(rows);
    EXPECT_FALSE(lost.Ok);
    EXPECT_NE(lost.Error.find("was lost"), std::string::npos) << lost.Error;
    const TStoreResult down = traffic.WriteTrafficBatch(rows);
    EXPECT_FALSE(down.Ok);
    EXPECT_NE(down.Error.find("Cannot connect"), std::string::npos) << down.Error;
    server.Start();
    const TStoreResult back = traffic.WriteTrafficBatch(rows);
    EXPECT_TRUE(back.Ok) << back.Error;
    EXPECT_EQ(database.Connect().Scalar("select count(*) from ov_traffic"), "2");
}

// A superseded view's statement is cancelled on the server from another thread, as the viewer's
// query worker does, and the connection goes on.
TEST(PostgresCancelTest, AStatementIsCancelledFromAnotherThreadAndTheConnectionGoesOn)
{
    postgres_test::TDatabase database;
    TTrafficStore traffic(database.Uri());
    ASSERT_TRUE(traffic.Open().Ok);
    const std::function<void()> cancel = traffic.Canceller();
    ASSERT_TRUE(cancel);
    // Another session holds ov_traffic, so the view waits for it until cancelled.
    postgres_test::TConnection holder = database.Connect();
    ASSERT_EQ(holder.Exec("begin; lock table ov_traffic in access exclusive mode"), "");
    std::thread canceller([&] {
        postgres_test::TConnection watcher = database.Connect();
        WaitUntil([&] { return watcher.Scalar("select count(*) from pg_stat_activity where wait_event_type = 'Lock'") != "0"; }, 30s);
        cancel();
    });
    const TQueryResult waiting = traffic.ReadView(EverySender());
    canceller.join();
    EXPECT_FALSE(waiting.Ok);
    EXPECT_NE(waiting.Error.find("cancel"), std::string::npos) << waiting.Error;
    ASSERT_EQ(holder.Exec("rollback"), "");
    const TQueryResult next = traffic.ReadView(EverySender());
    EXPECT_TRUE(next.Ok) << next.Error;
    TTrafficStore file("never-opened.sqlite");
    EXPECT_FALSE(file.Canceller());
}

// A view that a summary answers really reads it: sums spoiled in a summary table by hand show
// in it (and in nothing read without the summaries), once the catch-up has summed the rows.
TEST(PostgresSummariesTest, AViewReadsTheSmallestSummaryThatHoldsItsColumns)
{
    postgres_test::TDatabase database;
    {
        TTrafficStore collector(database.Uri());
        ASSERT_TRUE(collector.WriteTrafficBatch(std::vector{Row(10u | 1u << 24, 8u, 80, 100, "out", 1),
                                                            Row(10u | 1u << 24, 9u, 443, 50, "out", 2),
                                                            Row(10u | 2u << 24, 8u, 80, 7, "out", 2)})
                        .Ok);
        TSummaryProgress progress;
        for (int step = 0; step < 100 && !progress.Complete(); ++step) {
            progress = collector.AddToSummaries(1000);
            ASSERT_TRUE(progress.Ok) << progress.Error;
        }
        ASSERT_TRUE(progress.Complete());
    }
    TTrafficView senders;
    senders.Keys = {{TViewField::UserIp, "u_localip"}};
    senders.Sums = {{TViewMeasure::Bytes, "sendlen"}};
    senders.Mode = TTrafficMode::Send;
    senders.First = "2026/12/01";
    senders.Last = "2026/12/31";
    const auto sums = [&](bool summaries) {
        TTrafficStore viewer(database.Uri(), TStoreOptions{.Mode = TStoreMode::Viewer, .UseSummaries = summaries});
        const TQueryResult result = viewer.ReadView(senders);
        EXPECT_EQ(viewer.LastViewReading().Table == TSummaryTable::Local, summaries) << viewer.LastViewReading().Refusal;
        std::vector<std::string> texts;
        if (!result.Ok) texts.push_back("error: " + result.Error);
        for (const QVariantList& row : result.Rows) texts.push_back(row[0].toString().toStdString() + "=" + row[1].toString().toStdString());
        return texts;
    };
    const std::vector<std::string> expected{"10.0.0.1=150", "10.0.0.2=7"};
    EXPECT_EQ(sums(true), expected);
    EXPECT_EQ(sums(false), expected);
    // Every sum spoiled, of the days and of the spans: what is read through them shows it.
    postgres_test::TConnection raw = database.Connect();
    ASSERT_EQ(raw.Exec("update ov_sum_local set u_sendlen = 1; update ov_sum_local_span set u_sendlen = 1"), "");
    EXPECT_NE(sums(true), expected);
    EXPECT_EQ(sums(false), expected);
}

} // namespace
