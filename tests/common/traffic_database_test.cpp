// The traffic database layer on SQLite and PostgreSQL: layout, stored forms, batches, locking, bad
// files, viewer mode.
#include "storage/collector_lock.h"
#include "storage/traffic_store.h"

#include "capture/date_time.h"
#include "capture/ip_address.h"
#include "capture/naming.h"
#include "support/backend_database.h"
#include "support/raw_connection.h"
#include "support/store_views.h"
#include "support/traffic_row.h"
#include "support/without_file_override.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TMacAddress Mac(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f)
{
    return {a, b, c, d, e, f};
}

std::string ReadFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The layer's behaviour on both backends, each test on a fresh database of its own. What is about
// SQLite files themselves (their declared layout, WAL and its files, older files, file locks and
// permissions, bad files, query plans) is in TrafficDatabaseTest below.
class TrafficDatabaseOnEachBackend : public BackendTest {
protected:
    std::string Count(const char* table) { return Database().Scalar(std::string("select count(*) from ") + table); }
    // The stored texts of the fifteen columns every backend shares, in insertion order.
    TTextRows StoredTraffic()
    {
        return Database().Rows("select " + std::string(kTrafficColumns) + " from ov_traffic order by " +
                               Database().TrafficOrder());
    }

    static constexpr const char* kTrafficColumns =
        "u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_reclen, u_recpacket, u_firsttime, "
        "u_lasttime, u_inside, u_lmac, u_rhost, u_dir";
};

INSTANTIATE_TEST_SUITE_P(Backends, TrafficDatabaseOnEachBackend, BothBackends(), BackendName);

TEST_P(TrafficDatabaseOnEachBackend, NewServiceTableHoldsTheWellKnownServicesInOrder)
{
    TTrafficStore database(Path());
    ASSERT_TRUE(database.Open().Ok);
    const TTextRows stored =
        Database().Rows("select u_service, u_sname from ov_service order by " + Database().InsertionOrder());
    const auto services = WellKnownServices();
    ASSERT_EQ(stored.size(), services.size() + Icmpv6NamedTypes().size());
    for (std::size_t i = 0; i < services.size(); ++i)
        EXPECT_EQ(stored[i], (std::vector<std::string>{std::to_string(services[i].Port), std::string(services[i].Name)}));
    // Then the common ICMPv6 types, under keys no port takes.
    for (std::size_t i = 0; i < Icmpv6NamedTypes().size(); ++i) {
        const uint16_t type = Icmpv6NamedTypes()[i];
        EXPECT_EQ(stored[services.size() + i], (std::vector<std::string>{Icmpv6ServiceKey(type), std::string(*Icmpv6TypeName(type))}));
    }
    // SQLite keeps what it is given: the numbers must go in as text for the viewers' comparisons.
    if (!Postgres()) {
        EXPECT_EQ(Database().Rows("select distinct typeof(u_service) from ov_service"), (TTextRows{{"text"}}));
    }
    EXPECT_EQ(database.ServiceName(Icmpv6ServiceKey(135)), "NEIGHBOR-SOLICIT");
    EXPECT_EQ(database.ServiceName("80"), "HTTP");
    EXPECT_EQ(database.ServiceName("0"), "LOOPBACK");
    EXPECT_EQ(database.ServiceName("8080"), std::nullopt);

    // A later start uses the table as it is and adds nothing.
    TTrafficStore second(Path());
    ASSERT_TRUE(second.Open().Ok);
    EXPECT_EQ(Count("ov_service"), std::to_string(stored.size()));
}

// The collector opens a new database from its writer, maintenance and main threads at once, and
// several collectors may start on one server together: every open succeeds and the tables are
// created and filled once.
TEST_P(TrafficDatabaseOnEachBackend, ConnectionsOpeningANewDatabaseTogetherCreateItOnce)
{
    std::vector<TStoreResult> results(3);
    std::vector<std::thread> threads;
    for (TStoreResult& result : results)
        threads.emplace_back([this, &result] { result = TTrafficStore(Path()).Open(); });
    for (std::thread& thread : threads) thread.join();
    for (const TStoreResult& result : results) EXPECT_TRUE(result.Ok) << result.Error;
    const std::string tables = Database().Tables();
    for (const char* table : {"ov_localip", "ov_remoteip", "ov_service", "ov_traffic", "ov_flushes"})
        EXPECT_NE(tables.find(table), std::string::npos) << table << " in " << tables;
    EXPECT_EQ(Count("ov_service"), std::to_string(WellKnownServices().size() + Icmpv6NamedTypes().size()));
    EXPECT_EQ(Database().Indexes("ov_traffic"), (TTextRows{{"ov_traffic_u_date"}}));
    EXPECT_EQ(Database().Indexes("ov_localip"), (TTextRows{{"ov_localip_u_lip_u_lmac"}}));
    if (!Postgres()) {
        // The four tables with the date index and the local hosts' index, the flushes stored with
        // their key, the nine summary tables and their nine span tables, each per-user one with
        // its day index, the list of spans, the summaries' state with its one row, the stale days
        // with their key, and the three triggers on ov_traffic.
        EXPECT_EQ(Database().Scalar("select count(*) from sqlite_master"), "41");
        EXPECT_EQ(Database().Scalar("select count(*) from ov_sum_state"), "1");
    }
}

TEST_P(TrafficDatabaseOnEachBackend, AnExistingDateIndexOfAnotherNameIsEnough)
{
    {
        TTrafficStore database(Path());
        ASSERT_TRUE(database.Open().Ok);
    }
    ASSERT_EQ(Database().Exec("drop index ov_traffic_u_date"), "");
    ASSERT_EQ(Database().Exec("create index by_day on ov_traffic (u_date, u_localip)"), "");
    TTrafficStore database(Path());
    ASSERT_TRUE(database.Open().Ok);
    EXPECT_EQ(Database().Indexes("ov_traffic"), (TTextRows{{"by_day"}}));
}

TEST_P(TrafficDatabaseOnEachBackend, BatchStoresEveryColumnInItsStoredForm)
{
    std::vector<TTrafficRow> rows;
    rows.push_back(MakeRow("192.168.1.7", "8.8.8.8", 6, 49152, "out"));
    rows.back().Record.SentBytes = 5'000'000'000;
    rows.back().Record.SentPackets = 123456;
    rows.push_back(MakeRow("8.8.8.8", "192.168.1.7", 1, 8, "in"));
    rows.back().Record.LocalMac = Mac(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF);
    rows.back().Record.RemoteMac = Mac(0, 0, 0, 0, 0, 0);
    // Flushed just after midnight: the new day's date with a first time of the day before.
    rows.push_back(MakeRow("192.168.1.7", "192.168.1.9", 17, 65535, "inout", At(2026, 12, 11, 0, 0, 20)));
    rows.back().Record.FirstSeen = At(2026, 12, 10, 23, 59, 41);
    rows.back().Record.LastSeen = At(2026, 12, 11, 0, 0, 2);
    // IPv6 addresses in the same columns, as RFC 5952 writes them, up to the longest.
    rows.push_back(MakeRow("2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff", "2001:DB8:0:0:0:0:0:1", 58, 128, "out"));

    TTrafficStore database(Path());
    const TStoreResult written = database.WriteTrafficBatch(rows);
    ASSERT_TRUE(written.Ok) << written.Error;

    const TTextRows expected = {
        {"2026/12/10", "192.168.1.7", "8.8.8.8", "6", "49152", "5000000000", "123456", "0", "0", "14:30:05",
         "14:30:59", "1", "00-0C-29-AB-CD-EF", "00-50-56-01-02-03", "out"},
        {"2026/12/10", "8.8.8.8", "192.168.1.7", "1", "8", "1500", "1", "0", "0", "14:30:05", "14:30:59", "1",
         "FF-FF-FF-FF-FF-FF", "00-00-00-00-00-00", "in"},
        {"2026/12/11", "192.168.1.7", "192.168.1.9", "17", "65535", "1500", "1", "0", "0", "23:59:41", "00:00:02",
         "1", "00-0C-29-AB-CD-EF", "00-50-56-01-02-03", "inout"},
        {"2026/12/10", "2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff", "2001:db8::1", "58", "128", "1500", "1", "0", "0",
         "14:30:05", "14:30:59", "1", "00-0C-29-AB-CD-EF", "00-50-56-01-02-03", "out"},
    };
    EXPECT_EQ(StoredTraffic(), expected);
    // SQLite keeps what it is given: numbers of the text columns must be stored as text.
    if (!Postgres()) {
        EXPECT_EQ(Database().Rows("select distinct typeof(u_type), typeof(u_service), typeof(u_sendlen) from ov_traffic"),
                  (TTextRows{{"text", "text", "integer"}}));
    }

    // The readers' text comparisons work on what was stored, and sums come back as 64-bit.
    TTrafficView services;
    services.Keys = {{TViewField::Type, "u_type"}, {TViewField::Service, "u_service"}};
    services.Sums = {{TViewMeasure::Bytes, "sendlen"}, {TViewMeasure::Packets, "sendpacket"}};
    services.First = kFirstDay;
    services.Last = kLastDay;
    const TQueryResult sums = database.ReadView(services);
    ASSERT_TRUE(sums.Ok) << sums.Error;
    const auto found = std::find_if(sums.Rows.begin(), sums.Rows.end(), [](const QVariantList& row) {
        return row.value(0).toString() == QStringLiteral("6") && row.value(1).toString() == QStringLiteral("49152");
    });
    ASSERT_NE(found, sums.Rows.end());
    EXPECT_EQ(found->value(2).toLongLong(), 5'000'000'000);
}

TEST_P(TrafficDatabaseOnEachBackend, RecentTrafficReadsTheStoredFormsBackLatestFirst)
{
    std::vector<TTrafficRow> rows = {MakeRow("192.168.1.7", "8.8.8.8", 6, 49152, "out"),
                                     MakeRow("192.168.1.8", "8.8.4.4", 1, 8, "out"),
                                     MakeRow("192.168.1.9", "1.1.1.1", 17, 53, "out")};
    rows[0].Record.SentBytes = 5'000'000'000;
    rows[1].Record.FirstSeen = At(2026, 12, 10, 14, 30, 40);
    rows[2].Record.FirstSeen = At(2026, 12, 10, 14, 28, 0);   // outside the minute asked for
    TTrafficStore database(Path());
    ASSERT_TRUE(database.WriteTrafficBatch(rows).Ok);

    const auto recent = database.SelectRecentTraffic("2026/12/10", "14:31:00", "14:30:00");
    ASSERT_TRUE(recent.Ok) << recent.Error;
    ASSERT_EQ(recent.Rows.size(), 2u);
    const TStoredTrafficRow& icmp = recent.Rows[0];
    EXPECT_EQ(icmp.u_localip, "192.168.1.8");
    EXPECT_EQ(icmp.u_firsttime, "14:30:40");
    EXPECT_EQ(icmp.u_type, "1");
    EXPECT_EQ(icmp.u_service, "8");
    const TStoredTrafficRow& tcp = recent.Rows[1];
    EXPECT_EQ(tcp.u_date, "2026/12/10");
    EXPECT_EQ(tcp.u_remoteip, "8.8.8.8");
    EXPECT_EQ(tcp.u_type, "6");
    EXPECT_EQ(tcp.u_service, "49152");
    EXPECT_EQ(tcp.u_sendlen, 5'000'000'000);
    EXPECT_EQ(tcp.u_sendpacket, 1);
    EXPECT_EQ(tcp.u_reclen, 0);
    EXPECT_EQ(tcp.u_recpacket, 0);
    EXPECT_EQ(tcp.u_lasttime, "14:30:59");
    EXPECT_EQ(tcp.u_inside, "1");
    EXPECT_EQ(tcp.u_lmac, "00-0C-29-AB-CD-EF");
    EXPECT_EQ(tcp.u_rhost, "00-50-56-01-02-03");
    EXPECT_EQ(tcp.u_dir, "out");
}

TEST_P(TrafficDatabaseOnEachBackend, SendersOfOutgoingRowsAreRegisteredOncePerAddressPair)
{
    std::vector<TTrafficRow> rows = {MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out"),
                                     MakeRow("192.168.1.7", "8.8.4.4", 6, 80, "out"),
                                     MakeRow("192.168.1.7", "1.1.1.1", 17, 53, "out"),
                                     MakeRow("8.8.8.8", "192.168.1.20", 6, 443, "in"),
                                     MakeRow("192.168.1.30", "192.168.1.31", 6, 445, "inout"),
                                     MakeRow("2001:db8:10::7", "2a00:1450::200e", 6, 443, "out"),
                                     MakeRow("2001:db8:10::7", "2a00:1450::200f", 6, 443, "out")};
    rows[2].Record.LocalMac = Mac(0x02, 0, 0, 0, 0, 0x07);   // the same address behind a second card
    TTrafficStore database(Path());
    ASSERT_TRUE(database.WriteTrafficBatch(rows).Ok);
    ASSERT_TRUE(database.WriteTrafficBatch(std::span(rows).first(1)).Ok);
    ASSERT_TRUE(database.RegisterLocalHost("192.168.1.7", "00-0C-29-AB-CD-EF").Ok);
    ASSERT_TRUE(database.RegisterLocalHost("192.168.1.40", "00-11-22-33-44-55").Ok);

    // SQLite registers a batch's senders in the order of their first rows; PostgreSQL in one
    // statement, in an order of its own, so there only the set of the batch is compared.
    TTextRows hosts = Database().Rows("select u_lip, u_lmac, u_lhost from ov_localip order by u_lid");
    ASSERT_EQ(hosts.size(), 4u);
    if (Postgres()) std::sort(hosts.begin(), hosts.end() - 1);
    EXPECT_EQ(hosts, (TTextRows{{"192.168.1.7", "00-0C-29-AB-CD-EF", ""},
                                {"192.168.1.7", "02-00-00-00-00-07", ""},
                                {"2001:db8:10::7", "00-0C-29-AB-CD-EF", ""},
                                {"192.168.1.40", "00-11-22-33-44-55", ""}}));
    EXPECT_EQ(Count("ov_traffic"), "8");
}

// Rows go in by chunks of many rows with a single-row insert for the rest (SQLite), or by one
// stream sent in pieces (PostgreSQL): batches just below, at and past a chunk's size keep every
// row, in order, with the date of its own flush time.
TEST_P(TrafficDatabaseOnEachBackend, BatchesOfEverySizeKeepEveryRowInOrder)
{
    TTrafficStore database(Path());
    for (const int size : {1, 63, 64, 65, 129, 200}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(database.DeleteTrafficUpTo("2099/12/31").Ok);
        std::vector<TTrafficRow> rows;
        TTextRows expected;
        for (int i = 0; i < size; ++i) {
            const int day = 10 + i * 3 / size;   // the date changes within a chunk
            rows.push_back(MakeRow("192.168.1.7", "8.8.8.8", 6, static_cast<uint16_t>(i), i % 2 ? "in" : "out",
                                   At(2026, 12, day, 14, 31, 0)));
            rows.back().Record.SentBytes = 1000 + i;
            expected.push_back({"2026/12/" + std::to_string(day), std::to_string(i), std::to_string(1000 + i), i % 2 ? "in" : "out"});
        }
        ASSERT_TRUE(database.WriteTrafficBatch(rows).Ok);
        EXPECT_EQ(Database().Rows("select u_date, u_service, u_sendlen, u_dir from ov_traffic order by " + Database().TrafficOrder()),
                  expected);
    }
}

TEST_P(TrafficDatabaseOnEachBackend, AFailingRowLeavesNothingOfItsBatch)
{
    TTrafficStore database(Path());
    ASSERT_TRUE(database.Open().Ok);
    ASSERT_EQ(Database().Exec(Postgres() ? "create function refuse() returns trigger language plpgsql as $$ begin "
                                           "if new.u_localip = '10.9.9.9' then raise exception 'refused by the test'; end if; "
                                           "return new; end $$; create trigger refuse before insert on ov_traffic "
                                           "for each row execute function refuse()"
                                         : "create trigger refuse before insert on ov_traffic when new.u_localip = '10.9.9.9' "
                                           "begin select raise(abort, 'refused by the test'); end"),
              "");
    // The error names the row: SQLite's by its number in the batch, PostgreSQL's by its line of the copy.
    const auto rowNamed = [this](int row) {
        return Postgres() ? "line " + std::to_string(row) : "refused by the test (row " + std::to_string(row) + ")";
    };
    const std::vector<TTrafficRow> rows = {MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out"),
                                           MakeRow("192.168.1.8", "8.8.8.8", 6, 443, "out"),
                                           MakeRow("10.9.9.9", "8.8.8.8", 6, 443, "out")};
    const TStoreResult result = database.WriteTrafficBatch(rows);
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("refused by the test"), std::string::npos) << result.Error;
    EXPECT_NE(result.Error.find(rowNamed(3)), std::string::npos) << result.Error;
    EXPECT_NE(result.Error.find("not stored"), std::string::npos) << result.Error;
    EXPECT_EQ(Count("ov_traffic"), "0");
    EXPECT_EQ(Count("ov_localip"), "0");
    // In the second of two chunks: the error still names the row.
    std::vector<TTrafficRow> many(150, rows[0]);
    many[100] = rows[2];
    const TStoreResult chunked = database.WriteTrafficBatch(many);
    EXPECT_FALSE(chunked.Ok);
    EXPECT_NE(chunked.Error.find(rowNamed(101)), std::string::npos) << chunked.Error;
    EXPECT_EQ(Count("ov_traffic"), "0");
    // The connection is usable afterwards: the same rows without the refused one land.
    EXPECT_TRUE(database.WriteTrafficBatch(std::span(rows).first(2)).Ok);
    EXPECT_EQ(Count("ov_traffic"), "2");
}

TEST_P(TrafficDatabaseOnEachBackend, AWriteLockHeldPastTheBusyTimeoutFailsTheWholeBatch)
{
    TTrafficStore database(Path(), {TStoreMode::Collector, 100ms});
    ASSERT_TRUE(database.Open().Ok);
    TTrafficWriteLock lock(Database());

    const std::vector<TTrafficRow> rows = {MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out"),
                                           MakeRow("192.168.1.8", "8.8.8.8", 6, 443, "out")};
    const TStoreResult result = database.WriteTrafficBatch(rows);
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find(lock.Refusal()), std::string::npos) << result.Error;
    EXPECT_EQ(database.TakeProblemToReport(), result.Error);

    lock.Release();
    EXPECT_EQ(Count("ov_traffic"), "0");
    EXPECT_EQ(Count("ov_localip"), "0");
    // The same batch, kept by the caller, lands once the lock is gone.
    EXPECT_TRUE(database.WriteTrafficBatch(rows).Ok);
    EXPECT_EQ(Count("ov_traffic"), "2");
    EXPECT_EQ(database.TakeProblemToReport(), std::nullopt);
}

TEST_P(TrafficDatabaseOnEachBackend, AWriteLockReleasedWithinTheBusyTimeoutIsWaitedFor)
{
    TTrafficStore database(Path(), {TStoreMode::Collector, 5000ms});
    ASSERT_TRUE(database.Open().Ok);
    TTrafficWriteLock lock(Database());
    std::thread release([&lock] {
        std::this_thread::sleep_for(200ms);
        lock.Release();
    });
    const TStoreResult result = database.WriteTrafficBatch(std::vector{MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out")});
    release.join();
    EXPECT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(Count("ov_traffic"), "1");
}

TEST_P(TrafficDatabaseOnEachBackend, HostNameFillSelectsEmptyNamesAndUpdatesOneRow)
{
    TTrafficStore database(Path());
    ASSERT_TRUE(database.RegisterLocalHost("192.168.1.7", "00-0C-29-AB-CD-EF").Ok);
    ASSERT_TRUE(database.RegisterLocalHost("192.168.1.8", "00-0C-29-AB-CD-F0").Ok);
    const auto unnamed = database.SelectLocalHostsWithoutName();
    ASSERT_TRUE(unnamed.Ok);
    ASSERT_EQ(unnamed.Rows.size(), 2u);
    EXPECT_EQ(unnamed.Rows[0].u_lip, "192.168.1.7");
    EXPECT_EQ(unnamed.Rows[0].u_lmac, "00-0C-29-AB-CD-EF");
    EXPECT_EQ(unnamed.Rows[0].u_lhost, "");

    ASSERT_TRUE(database.SetLocalHostName(unnamed.Rows[0].u_lid, "printer.lan").Ok);
    const auto still = database.SelectLocalHostsWithoutName();
    ASSERT_EQ(still.Rows.size(), 1u);
    EXPECT_EQ(still.Rows[0].u_lip, "192.168.1.8");
    EXPECT_EQ(Database().Scalar("select u_lhost from ov_localip where u_lip = '192.168.1.7'"), "printer.lan");
}

TEST_P(TrafficDatabaseOnEachBackend, RetentionDeletesTheCutoffDayAndEarlierAndCountsEachDay)
{
    std::vector<TTrafficRow> rows;
    for (int day : {2, 3, 3, 4, 10}) rows.push_back(MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out", At(2026, 12, day, 9, 0, 0)));
    TTrafficStore database(Path());
    ASSERT_TRUE(database.WriteTrafficBatch(rows).Ok);
    const TDeleteResult deleted = database.DeleteTrafficUpTo("2026/12/03");
    ASSERT_TRUE(deleted.Ok) << deleted.Error;
    EXPECT_FALSE(deleted.Elsewhere);
    EXPECT_EQ(deleted.RowsDeleted, 3);
    const std::vector<std::pair<std::string, int64_t>> perDay = {{"2026/12/02", 1}, {"2026/12/03", 2}};
    EXPECT_EQ(deleted.RowsPerDay, perDay);
    EXPECT_EQ(Database().Rows("select u_date from ov_traffic order by " + Database().TrafficOrder()),
              (TTextRows{{"2026/12/04"}, {"2026/12/10"}}));
}

// A flush tried again is stored once: its writer's number is recorded in its own transaction, and
// a try of a number already recorded (or below it) stores nothing and says so. The purge forgets
// writers whose last flush it deletes.
TEST_P(TrafficDatabaseOnEachBackend, AFlushTriedAgainIsStoredOnce)
{
    TTrafficStore database(Path());
    const auto flush = [&](const char* writer, int64_t number, int day) {
        const TFlushIdentity identity{writer, number};
        return database.WriteTrafficBatch(std::vector{MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out", At(2026, 12, day, 9, 0, 0)),
                                                      MakeRow("192.168.1.8", "8.8.8.8", 6, 443, "out", At(2026, 12, day, 9, 0, 0))},
                                          &identity);
    };
    const struct {
        const char* writer;
        int64_t number;
        int day;
        bool stored;   // else found stored already
    } tries[] = {
        {"a", 1, 2, true},  {"a", 1, 2, false}, {"b", 1, 3, true},  {"a", 2, 3, true},
        {"a", 1, 2, false}, {"a", 2, 3, false}, {"b", 2, 4, true},  {"b", 2, 4, false},
    };
    int64_t rows = 0;
    for (const auto& t : tries) {
        const TStoreResult result = flush(t.writer, t.number, t.day);
        ASSERT_TRUE(result.Ok) << result.Error;
        EXPECT_EQ(result.AlreadyStored, !t.stored) << t.writer << t.number;
        rows += t.stored ? 2 : 0;
        EXPECT_EQ(Database().Scalar("select count(*) from ov_traffic"), std::to_string(rows)) << t.writer << t.number;
    }
    EXPECT_EQ(Database().Rows("select u_writer, u_flush, u_date from ov_flushes order by u_writer"),
              (TTextRows{{"a", "2", "2026/12/03"}, {"b", "2", "2026/12/04"}}));
    ASSERT_TRUE(database.DeleteTrafficUpTo("2026/12/03").Ok);
    EXPECT_EQ(Database().Rows("select u_writer from ov_flushes"), (TTextRows{{"b"}}));
}

// A viewer on a database without the tables it reads says which are missing, once, and creates none.
TEST_P(TrafficDatabaseOnEachBackend, ViewerReportsMissingTablesOnceAndCreatesNone)
{
    const struct {
        const char* name;
        const char* setup;
        const char* missing;
        const char* tablesAfter;
    } cases[] = {
        {"no table at all", "create table other (x integer)", "ov_traffic, ov_localip, ov_service", ""},
        {"only ov_traffic", "create table ov_traffic (u_date text)", "ov_localip, ov_service", "ov_traffic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Database().Exec(c.setup), "");
        TTrafficStore viewer(Path(), {TStoreMode::Viewer});
        const TStoreResult opened = viewer.Open();
        EXPECT_FALSE(opened.Ok);
        EXPECT_EQ(opened.Error, "The traffic database " + Path() + " has no table " + c.missing);
        EXPECT_FALSE(viewer.ReadView(EverySender()).Ok);
        EXPECT_EQ(viewer.TakeProblemToReport(), opened.Error);
        EXPECT_FALSE(viewer.ReadView(EverySender()).Ok);
        EXPECT_FALSE(viewer.SelectLocalHostsWithoutName().Ok);
        EXPECT_EQ(viewer.TakeProblemToReport(), std::nullopt);
        EXPECT_EQ(Database().Tables(), c.tablesAfter);
        if (!Postgres()) {
            EXPECT_EQ(Database().Scalar("select count(*) from sqlite_master"), "1");   // no index, no trigger either
        }
        viewer.Close();
        ASSERT_EQ(Database().Exec(std::string("drop table ") + (std::string(c.setup).find("other") != std::string::npos ? "other" : "ov_traffic")), "");
    }
}

TEST_P(TrafficDatabaseOnEachBackend, ViewerNeverWrites)
{
    {
        TTrafficStore collector(Path());
        ASSERT_TRUE(collector.WriteTrafficBatch(std::vector{MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out")}).Ok);
    }
    const std::string before = Postgres() ? std::string() : ReadFileBytes(Path());
    const TTextRows hostsBefore = Database().Rows("select * from ov_localip");
    TTrafficStore viewer(Path(), {TStoreMode::Viewer});
    ASSERT_TRUE(viewer.Open().Ok);
    EXPECT_FALSE(viewer.WriteTrafficBatch(std::vector{MakeRow("192.168.1.8", "8.8.8.8", 6, 443, "out")}).Ok);
    EXPECT_FALSE(viewer.RegisterLocalHost("192.168.1.9", "00-00-00-00-00-01").Ok);
    EXPECT_FALSE(viewer.SetLocalHostName(1, "name").Ok);
    EXPECT_FALSE(viewer.DeleteTrafficUpTo("2999/12/31").Ok);
    // Not even a statement of its own gets through.
    const TQueryResult sneaky = viewer.Query({"delete from ov_traffic", {}});
    EXPECT_FALSE(sneaky.Ok);
    EXPECT_NE(sneaky.Error.find(Postgres() ? "read-only transaction" : "readonly"), std::string::npos) << sneaky.Error;
    const TQueryResult rows = viewer.ReadView(EverySender());
    ASSERT_TRUE(rows.Ok) << rows.Error;
    ASSERT_EQ(rows.Rows.size(), 1u);
    EXPECT_EQ(rows.Rows[0][0].toString(), QStringLiteral("192.168.1.7"));
    viewer.Close();
    EXPECT_EQ(Count("ov_traffic"), "1");
    EXPECT_EQ(Database().Rows("select * from ov_localip"), hostsBefore);
    if (!Postgres()) {
        EXPECT_EQ(ReadFileBytes(Path()), before);
    }
}

TEST_P(TrafficDatabaseOnEachBackend, UseFromAnotherThreadIsRefused)
{
    TTrafficStore database(Path());
    ASSERT_TRUE(database.Open().Ok);
    TStoreResult elsewhere;
    std::thread([&] {
        elsewhere = database.WriteTrafficBatch(std::vector{MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out")});
    }).join();
    EXPECT_FALSE(elsewhere.Ok);
    EXPECT_NE(elsewhere.Error.find("thread"), std::string::npos) << elsewhere.Error;
    EXPECT_EQ(Count("ov_traffic"), "0");
}

// A layout the collector cannot write is refused at start with one line naming the difference, and
// nothing is created beside it.
TEST_P(TrafficDatabaseOnEachBackend, WrongLayoutsAreRefusedWithOneLineAndNothingCreated)
{
    const struct {
        const char* setup;
        const char* teardown;
        const char* expected;
    } cases[] = {
        {"create table ov_traffic (u_date varchar(10), u_localip varchar(17))", "drop table ov_traffic",
         "ov_traffic has the columns (u_date, u_localip) instead of (u_date, u_localip, u_remoteip"},
        {"create table ov_localip (u_lid integer primary key, u_lip varchar(20))", "drop table ov_localip",
         "ov_localip has no column u_lmac, u_lhost"},
        {"create view ov_traffic as select 1 as u_date", "drop view ov_traffic", "ov_traffic is a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        ASSERT_EQ(Database().Exec(c.setup), "");
        const std::string before = Database().Tables();
        TTrafficStore database(Path());
        const TStoreResult opened = database.Open();
        EXPECT_FALSE(opened.Ok);
        EXPECT_NE(opened.Error.find(c.expected), std::string::npos) << opened.Error;
        EXPECT_NE(opened.Error.find(Path()), std::string::npos) << opened.Error;
        EXPECT_EQ(opened.Error.find('\n'), std::string::npos) << opened.Error;
        EXPECT_EQ(Database().Tables(), before);
        database.Close();
        ASSERT_EQ(Database().Exec(c.teardown), "");
    }
}

// What a column can hold is checked at start as well as its name. On PostgreSQL a column must take
// every value the collector writes and give it back as written: a varchar at least as wide, or
// text, for a text column; bigint for a count. On SQLite, whose types are only affinities, a count
// may not be declared text or floating point. On both, ov_localip must give each new host an id
// and an empty name. A refused table is left as it was; an accepted one takes IPv4 and IPv6 rows.
TEST_P(TrafficDatabaseOnEachBackend, ColumnsThatCannotHoldWhatTheCollectorWritesAreRefused)
{
    // The layout's columns with their PostgreSQL types, which SQLite takes as declared types.
    const std::vector<std::pair<std::string, std::string>> traffic{
        {"u_date", "varchar(10)"},   {"u_localip", "varchar(45)"}, {"u_remoteip", "varchar(45)"}, {"u_type", "varchar(5)"},
        {"u_service", "varchar(5)"}, {"u_sendlen", "bigint"},      {"u_sendpacket", "bigint"},    {"u_reclen", "bigint"},
        {"u_recpacket", "bigint"},   {"u_firsttime", "varchar(12)"}, {"u_lasttime", "varchar(12)"}, {"u_inside", "varchar(1)"},
        {"u_lmac", "varchar(17)"},   {"u_rhost", "varchar(17)"},   {"u_dir", "varchar(5)"}};
    const auto trafficTable = [&](const std::string& column, const std::string& type) {
        std::string list;
        for (const auto& [name, layoutType] : traffic) list += (list.empty() ? "" : ", ") + name + " " + (name == column ? type : layoutType);
        // PostgreSQL's table ends with the identity that numbers its rows.
        return "create table ov_traffic (" + list + (Postgres() ? ", u_rowid bigint generated always as identity" : "") + ")";
    };
    const std::string localId = Postgres() ? "u_lid bigint generated by default as identity primary key" : "u_lid integer primary key";
    const auto localHostTable = [&](const std::string& id, const std::string& mac, const std::string& host) {
        return "create table ov_localip (" + id + ", u_lip varchar(45), u_lmac " + mac + ", u_lhost " + host + ")";
    };
    const struct {
        const char* Name;
        std::string Setup;
        const char* Sqlite;     // in the refusal on SQLite; nullptr: the table is accepted there
        const char* Postgres;   // the same on PostgreSQL
    } cases[] = {
        {"a volume as text", trafficTable("u_sendlen", "text"), "ov_traffic.u_sendlen is declared text (needs a whole-number type",
         "ov_traffic.u_sendlen is text (needs bigint)"},
        {"a volume as 32-bit integer", trafficTable("u_sendlen", "integer"), nullptr, "ov_traffic.u_sendlen is integer (needs bigint)"},
        {"a count as floating point", trafficTable("u_sendpacket", "double precision"),
         "ov_traffic.u_sendpacket is declared double precision (needs a whole-number type",
         "ov_traffic.u_sendpacket is double precision (needs bigint)"},
        {"an address too narrow for IPv6", trafficTable("u_localip", "varchar(15)"), nullptr,
         "ov_traffic.u_localip is character varying(15) (needs varchar(45) or wider, or text)"},
        {"a blank-padded type", trafficTable("u_type", "char(5)"), nullptr, "ov_traffic.u_type is character(5)"},
        {"a hardware address too narrow", localHostTable(localId, "varchar(12)", "varchar(60) default ''"), nullptr,
         "ov_localip.u_lmac is character varying(12)"},
        {"a host name without its default", localHostTable(localId, "varchar(20)", "varchar(60)"),
         "ov_localip.u_lhost has no default (needs the default ''", "ov_localip.u_lhost has no default (needs the default ''"},
        {"an id nobody assigns", localHostTable("u_lid bigint", "varchar(20)", "varchar(60) default ''"),
         "ov_localip.u_lid is not the table's integer primary key", "ov_localip.u_lid is bigint without a default"},
        {"an address as text", trafficTable("u_localip", "text"), nullptr, nullptr},
        {"a wider address", trafficTable("u_remoteip", "varchar(100)"), nullptr, nullptr},
        {"a varchar without a limit", trafficTable("u_dir", "varchar"), nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBackendDatabase database(GetParam());
        ASSERT_EQ(database.Exec(c.Setup), "");
        const std::string before = database.Tables();
        const char* refusal = Postgres() ? c.Postgres : c.Sqlite;
        TTrafficStore traffic(database.Path());
        const TStoreResult opened = traffic.Open();
        if (refusal != nullptr) {
            EXPECT_FALSE(opened.Ok);
            EXPECT_NE(opened.Error.find(refusal), std::string::npos) << opened.Error;
            EXPECT_NE(opened.Error.find("The traffic database " + database.Path() + " cannot be used: "), std::string::npos)
                << opened.Error;
            EXPECT_EQ(opened.Error.find('\n'), std::string::npos) << opened.Error;
            traffic.Close();
            EXPECT_EQ(database.Tables(), before);
            continue;
        }
        ASSERT_TRUE(opened.Ok) << opened.Error;
        const std::vector<TTrafficRow> rows{MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out"),
                                            MakeRow("2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff", "2001:db8::1", 58, 128, "out")};
        const TStoreResult written = traffic.WriteTrafficBatch(rows);
        EXPECT_TRUE(written.Ok) << written.Error;
        EXPECT_EQ(database.Scalar("select count(*) from ov_traffic"), "2");
    }
}

// SQLite files only: their declared layout, WAL and the files beside them, files of older
// collectors, the one-collector lock, permissions, bad files and query plans.
class TrafficDatabaseTest : public ::testing::Test {
protected:
    std::string DatabasePath() const { return folder_.filePath("ovethpacket.sqlite").toStdString(); }
    std::string FolderPath() const { return folder_.path().toStdString(); }

    std::string Count(const char* table)
    {
        TRawConnection raw(DatabasePath());
        return raw.Scalar(std::string("select count(*) from ") + table);
    }

    QTemporaryDir folder_;
};

TEST_F(TrafficDatabaseTest, CollectorCreatesTheTablesWithTheirLayout)
{
    TTrafficStore database(DatabasePath());
    ASSERT_TRUE(database.Open().Ok) << database.Open().Error;

    const struct {
        const char* table;
        TTextRows columns;   // name, declared type (lower case), default, primary key
    } cases[] = {
        {"ov_traffic",
         {{"u_date", "varchar(10)", "<null>", "0"},     {"u_localip", "varchar(17)", "<null>", "0"},
          {"u_remoteip", "varchar(17)", "<null>", "0"}, {"u_type", "varchar(5)", "<null>", "0"},
          {"u_service", "varchar(5)", "<null>", "0"},   {"u_sendlen", "bigint", "<null>", "0"},
          {"u_sendpacket", "integer", "<null>", "0"},   {"u_reclen", "bigint", "<null>", "0"},
          {"u_recpacket", "integer", "<null>", "0"},    {"u_firsttime", "varchar(12)", "<null>", "0"},
          {"u_lasttime", "varchar(12)", "<null>", "0"}, {"u_inside", "varchar(1)", "<null>", "0"},
          {"u_lmac", "varchar(17)", "<null>", "0"},     {"u_rhost", "varchar(17)", "<null>", "0"},
          {"u_dir", "varchar(5)", "<null>", "0"}}},
        {"ov_localip",
         {{"u_lid", "integer", "<null>", "1"},
          {"u_lip", "varchar(20)", "<null>", "0"},
          {"u_lmac", "varchar(20)", "<null>", "0"},
          {"u_lhost", "varchar(60)", "''", "0"}}},
        {"ov_service", {{"u_service", "varchar(5)", "<null>", "0"}, {"u_sname", "varchar(20)", "<null>", "0"}}},
        {"ov_remoteip",
         {{"u_rid", "integer", "<null>", "1"},
          {"u_rdate", "text", "<null>", "0"},
          {"u_ip", "text", "<null>", "0"},
          {"u_rhost", "varchar(60)", "<null>", "0"}}},
    };
    TRawConnection raw(DatabasePath());
    for (const auto& c : cases) {
        const TTextRows columns = raw.Rows(std::string("select name, lower(type), coalesce(dflt_value, '<null>'), pk "
                                                       "from pragma_table_info('") + c.table + "') order by cid");
        EXPECT_EQ(columns, c.columns) << c.table;
    }
    EXPECT_EQ(raw.Scalar("pragma journal_mode"), "wal");
    EXPECT_EQ(raw.Scalar("select count(*) from pragma_index_list('ov_traffic')"), "1");
    EXPECT_EQ(raw.Scalar("select name from pragma_index_info('ov_traffic_u_date')"), "u_date");
}

TEST_F(TrafficDatabaseTest, ExistingTablesAreUsedAsTheyAre)
{
    const std::string ownService = "create table ov_service (u_service integer, u_sname text, u_note text)";
    {
        TRawConnection raw(DatabasePath());
        ASSERT_EQ(raw.Exec(ownService + "; insert into ov_service values(80, 'WEB', 'x');"), "");
        ASSERT_EQ(raw.Exec("create table ov_traffic (u_date text, u_localip text, u_remoteip text, u_type char(5), "
                           "u_service char(5), u_sendlen integer, u_sendpacket integer, u_reclen integer, "
                           "u_recpacket integer, u_firsttime text, u_lasttime text, u_inside text, u_lmac text, "
                           "u_rhost text, u_dir text)"),
                  "");
    }
    const std::string serviceLayout =
        TRawConnection(DatabasePath()).Scalar("select sql from sqlite_master where name='ov_service'");
    for (int opening = 0; opening < 2; ++opening) {
        TTrafficStore database(DatabasePath());
        ASSERT_TRUE(database.Open().Ok) << opening;
        EXPECT_EQ(database.ServiceName("80"), "WEB");
    }
    TRawConnection raw(DatabasePath());
    EXPECT_EQ(raw.Scalar("select sql from sqlite_master where name='ov_service'"), serviceLayout);
    EXPECT_EQ(raw.Scalar("select count(*) from ov_service"), "1");
    // The flushes stored is the only table added beside the four.
    EXPECT_EQ(raw.Scalar("select group_concat(name) from (select name from sqlite_master where type='table' and name not like "
                         "'ov_sum_%' order by name)"),
              "ov_flushes,ov_localip,ov_remoteip,ov_service,ov_traffic");
    EXPECT_EQ(raw.Scalar("select count(*) from pragma_index_list('ov_traffic')"), "1");
}

// Local hosts are found through an index on their pair: a unique one on new files and on older
// files that hold no pair twice, where registering a known pair adds nothing; a plain one on a file
// that does hold a pair twice, whose rows stay, and where registering still adds no further copy.
// Files of either kind open for the collector and the viewer.
TEST_F(TrafficDatabaseTest, LocalHostsAreFoundThroughAnIndexOnTheirPair)
{
    const struct {
        const char* name;
        const char* olderRows;   // ov_localip of a file made before the index; null: a new file
        const char* unique;      // the index's unique flag
        const char* copiesOfKnownPair;
    } cases[] = {
        {"new file", nullptr, "1", "1"},
        {"older file, every pair once",
         "('192.168.1.7', '00-0C-29-AB-CD-EF', 'pc7'), ('192.168.1.7', '02-00-00-00-00-07', '')", "1", "1"},
        {"older file, a pair twice",
         "('192.168.1.7', '00-0C-29-AB-CD-EF', 'pc7'), ('192.168.1.7', '00-0C-29-AB-CD-EF', '')", "0", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(DatabasePath());
        if (c.olderRows != nullptr) {
            {
                TTrafficStore made(DatabasePath());
                ASSERT_TRUE(made.Open().Ok);
            }
            TRawConnection older(DatabasePath());
            ASSERT_EQ(older.Exec(std::string("drop index ov_localip_u_lip_u_lmac; "
                                             "insert into ov_localip (u_lip, u_lmac, u_lhost) values ") +
                                 c.olderRows),
                      "");
        }
        {
            TTrafficStore database(DatabasePath());
            ASSERT_TRUE(database.Open().Ok) << database.Open().Error;
            ASSERT_TRUE(database.RegisterLocalHost("192.168.1.7", "00-0C-29-AB-CD-EF").Ok);
            ASSERT_TRUE(database.RegisterLocalHost("192.168.1.40", "00-11-22-33-44-55").Ok);
            ASSERT_TRUE(database.RegisterLocalHost("192.168.1.40", "00-11-22-33-44-55").Ok);
            ASSERT_TRUE(database.WriteTrafficBatch(std::vector{MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out")}).Ok);
        }
        TRawConnection raw(DatabasePath());
        EXPECT_EQ(raw.Rows("select \"unique\", partial from pragma_index_list('ov_localip') "
                           "where name = 'ov_localip_u_lip_u_lmac'"),
                  (TTextRows{{c.unique, "0"}}));
        EXPECT_EQ(raw.Scalar("select count(*) from ov_localip where u_lip = '192.168.1.7' and u_lmac = '00-0C-29-AB-CD-EF'"),
                  c.copiesOfKnownPair);
        EXPECT_EQ(raw.Scalar("select count(*) from ov_localip where u_lip = '192.168.1.40'"), "1");
        std::string plan;
        for (const auto& step : raw.Rows("explain query plan select u_lid from ov_localip "
                                         "where u_lip = '192.168.1.7' and u_lmac = '00-0C-29-AB-CD-EF'"))
            plan += step.back() + "; ";
        EXPECT_NE(plan.find("INDEX ov_localip_u_lip_u_lmac (u_lip=? AND u_lmac=?)"), std::string::npos) << plan;
        TTrafficStore viewer(DatabasePath(), {TStoreMode::Viewer});
        EXPECT_TRUE(viewer.Open().Ok);
    }
}

TEST_F(TrafficDatabaseTest, AnOpenReadTransactionElsewhereDoesNotBlockTheBatch)
{
    TTrafficStore database(DatabasePath(), {TStoreMode::Collector, 200ms});
    ASSERT_TRUE(database.WriteTrafficBatch(std::vector{MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out")}).Ok);
    TRawConnection reader(DatabasePath());
    ASSERT_EQ(reader.Exec("begin"), "");
    ASSERT_EQ(reader.Scalar("select count(*) from ov_traffic"), "1");   // the read transaction starts here

    const TStoreResult result =
        database.WriteTrafficBatch(std::vector{MakeRow("192.168.1.7", "8.8.4.4", 6, 443, "out"),
                                               MakeRow("192.168.1.8", "8.8.4.4", 6, 443, "out")});
    EXPECT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(reader.Scalar("select count(*) from ov_traffic"), "1");   // its snapshot stays as it was
    ASSERT_EQ(reader.Exec("commit"), "");
    EXPECT_EQ(reader.Scalar("select count(*) from ov_traffic"), "3");
}

// Files the collector cannot use: each gives a clear error naming the file, no crash, and the
// file keeps what it had. Runs on a thread without root's permission overrides.
TEST_F(TrafficDatabaseTest, UnusableFilesGiveAClearErrorAndAreLeftAlone)
{
    const fs::path folder = FolderPath();
    const struct {
        const char* name;
        std::function<fs::path()> prepare;   // returns the database path
        const char* engineText;
    } cases[] = {
        {"not a database",
         [&] {
             const fs::path path = folder / "garbage.sqlite";
             std::ofstream(path) << std::string(4096, 'x');
             return path;
         },
         "file is not a database"},
        {"read-only file",
         [&] {
             const fs::path path = folder / "readonly.sqlite";
             { TRawConnection(path.string()).Exec("create table t (x)"); }
             chmod(path.c_str(), 0444);
             return path;
         },
         "attempt to write a readonly database"},
        {"folder not writable, no file",
         [&] {
             fs::create_directory(folder / "locked-empty");
             chmod((folder / "locked-empty").c_str(), 0555);
             return folder / "locked-empty" / "ovethpacket.sqlite";
         },
         "unable to open database file"},
        {"folder not writable, file present",
         [&] {
             fs::create_directory(folder / "locked-full");
             { TRawConnection((folder / "locked-full" / "ovethpacket.sqlite").string()).Exec("create table t (x)"); }
             chmod((folder / "locked-full").c_str(), 0555);
             return folder / "locked-full" / "ovethpacket.sqlite";
         },
         "attempt to write a readonly database"},
    };
    for (const auto& c : cases) {
        const fs::path path = c.prepare();
        const std::string before = fs::exists(path) ? ReadFileBytes(path) : std::string();
        test_support::RunWithoutFileOverride([&] {
            TTrafficStore database(path.string(), {TStoreMode::Collector, 100ms});
            const TStoreResult opened = database.Open();
            EXPECT_FALSE(opened.Ok) << c.name;
            EXPECT_NE(opened.Error.find(path.string()), std::string::npos) << c.name << ": " << opened.Error;
            EXPECT_NE(opened.Error.find(c.engineText), std::string::npos) << c.name << ": " << opened.Error;
            const TStoreResult written =
                database.WriteTrafficBatch(std::vector{MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out")});
            EXPECT_FALSE(written.Ok) << c.name;
            EXPECT_FALSE(database.IsOpen()) << c.name;
        });
        EXPECT_EQ(fs::exists(path) ? ReadFileBytes(path) : std::string(), before) << c.name;
    }
}

TEST_F(TrafficDatabaseTest, AFailedOpenIsRetriedByTheNextStatement)
{
    const fs::path folder = fs::path(FolderPath()) / "later";
    TTrafficStore database((folder / "ovethpacket.sqlite").string());
    EXPECT_FALSE(database.Open().Ok);
    EXPECT_FALSE(database.WriteTrafficBatch(std::vector{MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out")}).Ok);

    fs::create_directory(folder);
    const TStoreResult written =
        database.WriteTrafficBatch(std::vector{MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out")});
    EXPECT_TRUE(written.Ok) << written.Error;
    EXPECT_TRUE(database.IsOpen());

    database.Close();
    const auto hosts = database.SelectLocalHostsWithoutName();
    EXPECT_TRUE(hosts.Ok) << hosts.Error;
    EXPECT_EQ(hosts.Rows.size(), 1u);
}

TEST_F(TrafficDatabaseTest, DateRangeStatementsUseTheDateIndex)
{
    {
        TTrafficStore collector(DatabasePath());
        ASSERT_TRUE(collector.Open().Ok);
    }
    TRawConnection raw(DatabasePath());
    const char* const statements[] = {
        "explain query plan select u_localip, sum(u_sendlen) from ov_traffic where u_date between '2026/12/01' and "
        "'2026/12/10' group by u_localip",
        "explain query plan delete from  ov_traffic where u_date <= '2026/12/01'",
        "explain query plan Select * from ov_traffic where u_date = '2026/12/01' and u_firsttime <= '2026/12/10' "
        "order by u_firsttime desc",
    };
    for (const char* statement : statements) {
        std::string details;
        for (const std::vector<std::string>& row : raw.Rows(statement)) details += row.back() + "; ";
        EXPECT_NE(details.find("INDEX ov_traffic_u_date"), std::string::npos) << details;
    }
}

TEST_F(TrafficDatabaseTest, ViewerNeverCreatesTheFileAndReportsItsAbsenceOnce)
{
    TTrafficStore viewer(DatabasePath(), {TStoreMode::Viewer});
    const TStoreResult opened = viewer.Open();
    EXPECT_FALSE(opened.Ok);
    EXPECT_EQ(opened.Error, "Traffic database not found: " + DatabasePath());
    EXPECT_EQ(viewer.TakeProblemToReport(), opened.Error);
    for (int statement = 0; statement < 3; ++statement) {
        EXPECT_FALSE(viewer.ReadView(EverySender()).Ok);
        EXPECT_FALSE(viewer.SelectRecentTraffic("2026/12/10", "23:59:59", "00:00:00").Ok);
        EXPECT_EQ(viewer.ServiceName("80"), std::nullopt);
    }
    EXPECT_EQ(viewer.TakeProblemToReport(), std::nullopt);
    EXPECT_FALSE(fs::exists(DatabasePath()));

    // Once the collector has made the file, the viewer's next statement opens it.
    { TTrafficStore collector(DatabasePath()); ASSERT_TRUE(collector.Open().Ok); }
    EXPECT_EQ(SenderCount(viewer), 0u);
    EXPECT_EQ(viewer.TakeProblemToReport(), std::nullopt);
}

} // namespace

namespace {

// Every refusal at start comes before the first change: the file keeps every byte, and nothing
// is made beside it (no -wal, no -shm).
TEST_F(TrafficDatabaseTest, StartUpRefusalsLeaveTheFileByteIdentical)
{
    const std::string fifteen = "u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_reclen, "
                                "u_recpacket, u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost, u_dir";
    TCollectorLock holder;
    const struct {
        const char* name;
        std::string schema;          // made with SQLite's own interface, in its default journal mode
        bool heldByAnother;          // another collector holds the file's lock
        std::function<std::string(TTrafficStore&)> check;   // the caller's own check
        std::string says;
    } cases[] = {
        {"a view named ov_traffic", "create table t (" + fifteen + "); create view ov_traffic as select * from t",
         false, nullptr, "ov_traffic is a view, not a table"},
        {"a table named like the date index", "create table ov_traffic_u_date (x)", false, nullptr,
         "ov_traffic_u_date is a table, not a index"},
        {"a view named like a summary table", "create view ov_sum_state as select 1", false, nullptr,
         "ov_sum_state is a view, not a table"},
        {"columns of another layout", "create table ov_traffic (a, b, c)", false, nullptr, "ov_traffic has the columns (a, b, c)"},
        {"a second collector", "create table ov_traffic (" + fifteen + ")", true, nullptr,
         "is in use by another collector (process " + std::to_string(getpid()) + ")"},
        {"the caller's check", "create table ov_traffic (" + fifteen + ")", false,
         [](TTrafficStore& database) { return "refused by the caller: " + database.Path(); }, "refused by the caller"},
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::string path = folder_.filePath(QStringLiteral("refused-%1.sqlite").arg(++number)).toStdString();
        { ASSERT_EQ(TRawConnection(path).Exec(c.schema), "") << c.name; }
        if (c.heldByAnother) {
            ASSERT_TRUE(holder.Acquire(path).Ok) << c.name;
        }
        const std::string before = ReadFileBytes(path);
        TCollectorLock lock;
        TStoreOptions options;
        options.Lock = &lock;
        options.CheckBeforeChanges = c.check;
        TTrafficStore database(path, options);
        const TStoreResult opened = database.Open();
        EXPECT_FALSE(opened.Ok) << c.name;
        EXPECT_NE(opened.Error.find(c.says), std::string::npos) << c.name << ": " << opened.Error;
        EXPECT_NE(opened.Error.find(path), std::string::npos) << c.name << ": " << opened.Error;
        database.Close();
        EXPECT_EQ(ReadFileBytes(path), before) << c.name;
        EXPECT_FALSE(fs::exists(path + "-wal")) << c.name;
        EXPECT_FALSE(fs::exists(path + "-shm")) << c.name;
    }
}

// The collector's connections leave an empty -wal and the -shm when they close, so that readers
// who may not write the folder can open the file while no collector runs; the log's rows are in
// the database itself by then.
TEST_F(TrafficDatabaseTest, ACollectorLeavesAnEmptyLogBehindForReaders)
{
    {
        TTrafficStore collector(DatabasePath());
        ASSERT_TRUE(collector.WriteTrafficBatch(std::vector{MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out")}).Ok);
    }
    ASSERT_TRUE(fs::exists(DatabasePath() + "-wal"));
    EXPECT_EQ(fs::file_size(DatabasePath() + "-wal"), 0u);
    EXPECT_TRUE(fs::exists(DatabasePath() + "-shm"));
    TRawConnection raw(DatabasePath());
    EXPECT_EQ(raw.Scalar("select count(*) from ov_traffic"), "1");
}

// A reader of a WAL file without its -wal (last closed by a program that removes it) opens it
// without making anything beside it, and sees what a collector writes once one starts.
TEST_F(TrafficDatabaseTest, AReaderOfAFileWithoutItsLogMakesNoneAndFollowsACollectorThatStarts)
{
    if (geteuid() != 0) GTEST_SKIP() << "reading as another user needs root";
    {
        TTrafficStore collector(DatabasePath());
        ASSERT_TRUE(collector.WriteTrafficBatch(std::vector{MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out")}).Ok);
    }
    fs::remove(DatabasePath() + "-wal");
    fs::remove(DatabasePath() + "-shm");
    // Another user's reader: root or the file's owner may let SQLite make the files, for they
    // would be the owner's; anyone else must not.
    ASSERT_EQ(chmod(FolderPath().c_str(), 0755), 0);
    ASSERT_EQ(chown(DatabasePath().c_str(), 4344, 4344), 0);
    ASSERT_EQ(chmod(DatabasePath().c_str(), 0644), 0);
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(4343) != 0 || setuid(4343) != 0) _exit(3);
        TTrafficStore viewer(DatabasePath(), {TStoreMode::Viewer});
        // The two rows come from two senders.
        const auto count = [&viewer] { return SenderCount(viewer).value_or(0); };
        char result = count() == 1 && !fs::exists(DatabasePath() + "-wal") && !fs::exists(DatabasePath() + "-shm") ? 'y' : 'n';
        if (write(toParent[1], &result, 1) != 1 || read(toChild[0], &result, 1) != 1) _exit(4);
        _exit(count() == 2 ? 0 : 5);
    }
    char alone = 0;
    ASSERT_EQ(read(toParent[0], &alone, 1), 1);
    EXPECT_EQ(alone, 'y') << "the first read found the wrong count or left files beside the database";
    {
        TTrafficStore collector(DatabasePath());
        EXPECT_TRUE(collector.WriteTrafficBatch(std::vector{MakeRow("192.168.1.8", "8.8.8.8", 6, 443, "out")}).Ok);
    }
    ASSERT_EQ(write(toChild[1], &alone, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "after the collector wrote, the reader did not see its row";
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

} // namespace
