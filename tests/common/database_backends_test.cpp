// The traffic database layer on both backends, an SQLite file and a PostgreSQL database: layout,
// stored forms, batches, registration, purge, viewer mode, and the refusals at start.
#include "common/traffic_database.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "support/postgres_server.h"
#include "support/raw_connection.h"
#include "support/traffic_row.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

enum class TBackend { Sqlite, Postgres };

std::string BackendName(const ::testing::TestParamInfo<TBackend>& info)
{
    return info.param == TBackend::Sqlite ? "Sqlite" : "Postgres";
}

// One empty database of the test's backend, and a connection beside the code under test.
class DatabaseBackendTest : public ::testing::TestWithParam<TBackend> {
protected:
    // Prepares a fresh database for each test. On PostgreSQL a new database is made and its URI
    // becomes the path. On SQLite the path is a file name in the temporary folder, not created
    // here, so the layer under test meets a missing file.
    void SetUp() override
    {
        if (GetParam() == TBackend::Postgres) {
            postgres_ = std::make_unique<postgres_test::TDatabase>();
            path_ = postgres_->Uri();
        } else {
            path_ = folder_.File("traffic.sqlite");
        }
    }

    bool Postgres() const { return GetParam() == TBackend::Postgres; }
    const std::string& Path() const { return path_; }

    // Opens a new raw connection for every statement, apart from the TTrafficDatabase under test,
    // so checks see what the layer left in the database rather than its own connection. The result
    // is the statement's error text, empty on success, which is why setup steps compare it with
    // "".
    std::string Exec(const std::string& statement)
    {
        if (Postgres()) return postgres_->Connect().Exec(statement);
        return TRawConnection(path_).Exec(statement);
    }
    std::vector<std::vector<std::string>> Rows(const std::string& statement)
    {
        if (Postgres()) return postgres_->Connect().Rows(statement);
        return TRawConnection(path_).Rows(statement);
    }
    std::string Scalar(const std::string& statement)
    {
        const auto rows = Rows(statement);
        // No row and a first row without columns both give the empty string, so an empty result
        // reads like an empty value.
        return rows.empty() || rows.front().empty() ? std::string() : rows.front().front();
    }
    // The tables of the database, by name.
    std::string Tables()
    {
        // Both lists are sorted by name and give "" when there is no table, so two listings can be
        // compared as plain strings. The SQLite query keeps only names starting with "ov_" (the
        // underscore escaped, since it is a LIKE wildcard) and only entries of type 'table',
        // leaving out SQLite's own tables.
        const std::string list = Postgres() ? "select coalesce(string_agg(table_name, ',' order by table_name), '') from "
                                              "information_schema.tables where table_schema = current_schema()"
                                            : "select ifnull(group_concat(name, ','), '') from (select name from sqlite_master where "
                                              "type = 'table' and name like 'ov\\_%' escape '\\' order by name)";
        return Scalar(list);
    }

    TTempFolder folder_;
    // Stays null on the SQLite backend; only SetUp and the Postgres branches touch it.
    std::unique_ptr<postgres_test::TDatabase> postgres_;
    std::string path_;
};

// Each TEST_P runs twice, once per backend, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, DatabaseBackendTest, ::testing::Values(TBackend::Sqlite, TBackend::Postgres),
                         BackendName);

TEST_P(DatabaseBackendTest, BatchStoresEveryColumnInItsStoredFormAndReadsBackThroughSelect)
{
    std::vector<TTrafficRow> rows;
    rows.push_back(MakeRow("192.168.1.7", "8.8.8.8", 6, 49152, "out"));
    // Five billion does not fit in 32 bits, so this row checks 64-bit storage and, below, a 64-bit
    // sum.
    rows.back().Record.SentBytes = 5'000'000'000;
    rows.back().Record.SentPackets = 123456;
    rows.push_back(MakeRow("8.8.8.8", "192.168.1.7", 1, 8, "in"));
    rows.back().Record.LocalMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The row's own time falls on 2026/12/11 while FirstSeen is on the 10th. The expected third
    // row shows u_date taken from the row's time ("2026/12/11") and u_firsttime/u_lasttime from
    // FirstSeen/LastSeen ("23:59:41", "00:00:02").
    rows.push_back(MakeRow("192.168.1.7", "192.168.1.9", 17, 65535, "inout", At(2026, 12, 11, 0, 0, 20)));
    rows.back().Record.FirstSeen = At(2026, 12, 10, 23, 59, 41);
    rows.back().Record.LastSeen = At(2026, 12, 11, 0, 0, 2);

    TTrafficDatabase database(Path());
    const TDatabaseResult written = database.WriteTrafficBatch(rows);
    ASSERT_TRUE(written.Ok) << written.Error;

    // The stored forms are dates as yyyy/mm/dd, times as hh:mm:ss, MACs as upper-case hex joined
    // by dashes, and counts as decimal text. Rows left unchanged show the byte and packet values
    // MakeRow gives, "1500" and "1".
    const std::vector<std::vector<std::string>> expected = {
        {"2026/12/10", "192.168.1.7", "8.8.8.8", "6", "49152", "5000000000", "123456", "0", "0", "14:30:05",
         "14:30:59", "1", "00-0C-29-AB-CD-EF", "00-50-56-01-02-03", "out"},
        {"2026/12/10", "8.8.8.8", "192.168.1.7", "1", "8", "1500", "1", "0", "0", "14:30:05", "14:30:59", "1",
         "FF-FF-FF-FF-FF-FF", "00-50-56-01-02-03", "in"},
        {"2026/12/11", "192.168.1.7", "192.168.1.9", "17", "65535", "1500", "1", "0", "0", "23:59:41", "00:00:02",
         "1", "00-0C-29-AB-CD-EF", "00-50-56-01-02-03", "inout"},
    };
    const std::string columns = "u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_reclen, "
                                "u_recpacket, u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost, u_dir";
    // Insertion order. PostgreSQL tables carry an explicit u_rowid column, while SQLite uses its
    // implicit rowid.
    EXPECT_EQ(Rows("select " + columns + " from ov_traffic order by " + (Postgres() ? "u_rowid" : "rowid")), expected);

    // The layer's own reading: text comparisons on the stored forms, sums read as 64-bit.
    const TQueryParameter parameters[] = {{QStringLiteral(":type"), QStringLiteral("6")},
                                          {QStringLiteral(":service"), QStringLiteral("49152")}};
    // The named parameters are bound as the text "6" and "49152" and match the stored text forms.
    // The sum comes back as 5000000000, so no 32-bit truncation happens on the way out.
    const TQueryResult sums = database.Select(
        QStringLiteral("select sum(u_sendlen) as sendlen, count(*) as n from ov_traffic where u_type = :type and u_service = :service"),
        parameters);
    ASSERT_TRUE(sums.Ok) << sums.Error;
    ASSERT_EQ(sums.Rows.size(), 1u);
    EXPECT_EQ(sums.Rows[0][0].toLongLong(), 5'000'000'000);
    EXPECT_EQ(sums.Rows[0][1].toLongLong(), 1);
    // Of the three rows written, the two dated 2026/12/10 come back in write order: first the
    // 5000000000-byte row, then the one with the broadcast MAC. The row dated 2026/12/11 is not
    // among them.
    const TDatabaseRows<TStoredTrafficRow> recent = database.SelectRecentTraffic("2026/12/10", "23:59:59", "00:00:00");
    ASSERT_TRUE(recent.Ok) << recent.Error;
    ASSERT_EQ(recent.Rows.size(), 2u);
    EXPECT_EQ(recent.Rows[0].u_sendlen, 5'000'000'000);
    EXPECT_EQ(recent.Rows[1].u_lmac, "FF-FF-FF-FF-FF-FF");
}

TEST_P(DatabaseBackendTest, CollectorCreatesEveryTableAndFillsTheServices)
{
    TTrafficDatabase database(Path());
    // Open in the default (collector) mode creates the tables and fills ov_service, for example
    // "80" named "HTTP".
    const TDatabaseResult opened = database.Open();
    ASSERT_TRUE(opened.Ok) << opened.Error;
    const std::string tables = Tables();
    for (const char* table : {"ov_localip", "ov_remoteip", "ov_service", "ov_traffic"})
        EXPECT_NE(tables.find(table), std::string::npos) << table << " in " << tables;
    EXPECT_EQ(database.ServiceName("80"), "HTTP");
    EXPECT_EQ(Scalar("select count(*) from ov_service where u_service = '53'"), "1");
    // A second collector's start uses what is there and adds nothing.
    const std::string services = Scalar("select count(*) from ov_service");
    TTrafficDatabase second(Path());
    ASSERT_TRUE(second.Open().Ok);
    EXPECT_EQ(Scalar("select count(*) from ov_service"), services);
}

TEST_P(DatabaseBackendTest, SendersAreRegisteredOncePerPairAcrossBatchesAndCalls)
{
    TTrafficDatabase database(Path());
    std::vector<TTrafficRow> rows = {MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out"),
                                     MakeRow("192.168.1.7", "1.1.1.1", 6, 443, "out"),
                                     MakeRow("192.168.1.8", "8.8.8.8", 6, 443, "in"),
                                     MakeRow("192.168.1.9", "8.8.8.8", 6, 443, "inout")};
    ASSERT_TRUE(database.WriteTrafficBatch(rows).Ok);
    // The same four rows are written twice to show that repeating a batch registers nothing twice.
    ASSERT_TRUE(database.WriteTrafficBatch(rows).Ok);
    ASSERT_TRUE(database.RegisterLocalHost("192.168.1.7", "00-0C-29-AB-CD-EF").Ok);
    ASSERT_TRUE(database.RegisterLocalHost("192.168.1.20", "00-0C-29-AB-CD-01").Ok);
    const std::vector<std::vector<std::string>> expected = {{"192.168.1.20", "00-0C-29-AB-CD-01", ""},
                                                            {"192.168.1.7", "00-0C-29-AB-CD-EF", ""}};
    EXPECT_EQ(Rows("select u_lip, u_lmac, u_lhost from ov_localip order by u_lip"), expected);

    // The host-name fill finds the empty names and sets one.
    const TDatabaseRows<TLocalHostRow> unnamed = database.SelectLocalHostsWithoutName();
    ASSERT_TRUE(unnamed.Ok) << unnamed.Error;
    ASSERT_EQ(unnamed.Rows.size(), 2u);
    // Naming the first unnamed host leaves exactly one without a name.
    ASSERT_TRUE(database.SetLocalHostName(unnamed.Rows[0].u_lid, "printer.lan").Ok);
    EXPECT_EQ(database.SelectLocalHostsWithoutName().Rows.size(), 1u);
}

TEST_P(DatabaseBackendTest, AFailingRowLeavesNothingOfItsBatch)
{
    TTrafficDatabase database(Path());
    ASSERT_TRUE(database.Open().Ok);
    // Makes the database itself refuse one local address: a check constraint on PostgreSQL, a
    // trigger raising abort on SQLite. The layer meets a genuine failure in the middle of a batch.
    ASSERT_EQ(Exec(Postgres() ? "alter table ov_traffic add constraint refused check (u_localip <> '10.9.9.9')"
                              : "create trigger refuse before insert on ov_traffic when new.u_localip = '10.9.9.9' "
                                "begin select raise(abort, 'refused by the test'); end"),
              "");
    std::vector<TTrafficRow> rows(150, MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out"));
    // The refused row sits at index 100 of 150, so it fails after 100 good rows have already been
    // sent.
    rows[100] = MakeRow("10.9.9.9", "8.8.8.8", 6, 443, "out");
    const TDatabaseResult result = database.WriteTrafficBatch(rows);
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("not stored"), std::string::npos) << result.Error;
    EXPECT_EQ(Scalar("select count(*) from ov_traffic"), "0");
    // ov_localip is empty too, so the registration done by a batch is undone with its traffic
    // rows.
    EXPECT_EQ(Scalar("select count(*) from ov_localip"), "0");
    // The connection is usable afterwards.
    rows.erase(rows.begin() + 100);
    // With the bad row removed, 149 rows go in on the same object. The earlier failure left no
    // half-open transaction behind.
    EXPECT_TRUE(database.WriteTrafficBatch(rows).Ok);
    EXPECT_EQ(Scalar("select count(*) from ov_traffic"), "149");
}

TEST_P(DatabaseBackendTest, RetentionDeletesTheCutoffDayAndEarlierAndCountsEachDay)
{
    TTrafficDatabase database(Path());
    std::vector<TTrafficRow> rows;
    for (int day = 8; day <= 11; ++day)
        for (int i = 0; i < day - 7; ++i) rows.push_back(MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out", At(2026, 12, day, 10, 0, 0)));
    ASSERT_TRUE(database.WriteTrafficBatch(rows).Ok);
    // The cutoff day is included: days 8 and 9 go, 1 + 2 = 3 rows, listed per day in date order,
    // and 10 - 3 = 7 rows remain.
    const TDeleteResult purged = database.DeleteTrafficUpTo("2026/12/09");
    ASSERT_TRUE(purged.Ok) << purged.Error;
    EXPECT_FALSE(purged.Skipped);
    EXPECT_EQ(purged.RowsDeleted, 3);
    const std::vector<std::pair<std::string, int64_t>> perDay = {{"2026/12/08", 1}, {"2026/12/09", 2}};
    EXPECT_EQ(purged.RowsPerDay, perDay);
    EXPECT_EQ(Scalar("select count(*) from ov_traffic"), "7");
}

TEST_P(DatabaseBackendTest, ViewerReportsMissingTablesCreatesNothingAndNeverWrites)
{
    {
        TTrafficDatabase viewer(Path(), TDatabaseOptions{TDatabaseMode::Viewer});
        const TDatabaseResult opened = viewer.Open();
        EXPECT_FALSE(opened.Ok);
        if (Postgres()) {
            EXPECT_NE(opened.Error.find("has no table ov_traffic, ov_localip, ov_service"), std::string::npos) << opened.Error;
            // On PostgreSQL the failed viewer Open leaves the database without any table. On
            // SQLite only the refusal is checked.
            EXPECT_EQ(Tables(), "");
        }
    }
    TTrafficDatabase collector(Path());
    // Written without an explicit Open, so WriteTrafficBatch prepares the database on its own.
    ASSERT_TRUE(collector.WriteTrafficBatch(std::vector{MakeRow("192.168.1.7", "8.8.8.8", 6, 443, "out")}).Ok);

    TTrafficDatabase viewer(Path(), TDatabaseOptions{TDatabaseMode::Viewer});
    ASSERT_TRUE(viewer.Open().Ok);
    EXPECT_FALSE(viewer.WriteTrafficBatch(std::vector{MakeRow("192.168.1.8", "8.8.8.8", 6, 443, "out")}).Ok);
    EXPECT_FALSE(viewer.DeleteTrafficUpTo("2030/01/01").Ok);
    // Not even a statement of its own gets through.
    EXPECT_FALSE(viewer.Select(QStringLiteral("delete from ov_traffic")).Ok);
    EXPECT_EQ(Scalar("select count(*) from ov_traffic"), "1");
    const TQueryResult read = viewer.Select(QStringLiteral("select u_localip from ov_traffic"));
    ASSERT_TRUE(read.Ok) << read.Error;
    ASSERT_EQ(read.Rows.size(), 1u);
    EXPECT_EQ(read.Rows[0][0].toString(), QStringLiteral("192.168.1.7"));
}

TEST_P(DatabaseBackendTest, WrongLayoutsAreRefusedWithOneLineAndNothingCreated)
{
    struct TCase {
        const char* Setup;
        const char* Expected;
    };
    const TCase cases[] = {
        {"create table ov_traffic (u_date varchar(10), u_localip varchar(17))",
         "ov_traffic has the columns (u_date, u_localip) instead of (u_date, u_localip, u_remoteip"},
        {"create table ov_localip (u_lid integer primary key, u_lip varchar(20))", "ov_localip has no column u_lmac, u_lhost"},
        {"create view ov_traffic as select 1 as u_date", "ov_traffic is a"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Setup);
        ASSERT_EQ(Exec(test.Setup), "");
        const std::string before = Tables();
        TTrafficDatabase database(Path());
        const TDatabaseResult opened = database.Open();
        EXPECT_FALSE(opened.Ok);
        EXPECT_NE(opened.Error.find(test.Expected), std::string::npos) << opened.Error;
        // The refusal must fit on one line.
        EXPECT_EQ(opened.Error.find('\n'), std::string::npos) << opened.Error;
        // The failed Open added no table beside the wrong one.
        EXPECT_EQ(Tables(), before);
        // Closes the layer's connection before the raw drop, so each case starts again from an
        // empty database.
        database.Close();
        // Picks the statement from the setup text. The view case becomes "drop view ov_traffic",
        // the case naming ov_localip becomes "drop table ov_localip", and the rest become "drop
        // table ov_traffic".
        ASSERT_EQ(Exec(std::string("drop ") + (std::string(test.Setup).starts_with("create view") ? "view " : "table ") +
                       (std::string(test.Setup).find("ov_localip") != std::string::npos ? "ov_localip" : "ov_traffic")),
                  "");
    }
}

} // namespace
