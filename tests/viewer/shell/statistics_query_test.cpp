// Tests of the query base: bound values, calculated fields, 64-bit volumes, totals and name lookups.
#include "viewer/query/name_caches.h"
#include "viewer/query/statistics_query.h"
#include "support/qt_application.h"
#include "support/viewer_fixture.h"
#include "viewer/shell/test_queries.h"

#include <gtest/gtest.h>

namespace {

class StatisticsQueryTest : public testing::Test {
protected:
    // The query and store classes are used with a Qt application already in place, so SetUp
    // creates it before each test.
    void SetUp() override { TestApplication(); }
    TViewerFixture fixture;
};

TEST_F(StatisticsQueryTest, FillsCalculatedFieldsAndWholeSixtyFourBitVolumes)
{
    // Two rows of one sender add up beyond the signed 32-bit range.
    fixture.AddTraffic({"2026/03/01", "192.168.1.10", "00-11-22-33-44-55", "8.8.8.8", "AA-BB-CC-DD-EE-FF", "6", "443", 2'000'000'000, 10});
    // 2,000,000,000 plus 1,000,000,000 makes 3,000,000,000, which is over 2,147,483,647. The sum
    // must therefore be read back as a 64-bit value.
    fixture.AddTraffic({"2026/03/01", "192.168.1.10", "00-11-22-33-44-55", "8.8.4.4", "AA-BB-CC-DD-EE-FF", "6", "443", 1'000'000'000, 5});
    fixture.AddTraffic({"2026/03/02", "192.168.1.20", "00-11-22-33-44-66", "8.8.8.8", "AA-BB-CC-DD-EE-FF", "17", "53", 700, 7});
    // This row lies after the queried range and must not be counted.
    fixture.AddTraffic({"2026/03/04", "192.168.1.30", "00-11-22-33-44-77", "8.8.8.8", "AA-BB-CC-DD-EE-FF", "17", "53", 1, 1});
    fixture.AddLocalHost("192.168.1.10", "00-11-22-33-44-55", "accounting-pc");
    // The same address with another hardware address is another host.
    fixture.AddLocalHost("192.168.1.20", "00-11-22-33-44-99", "other-card");

    TTrafficStore database(fixture.Path(), {TStoreMode::Viewer});
    const TStatisticsResult result = TSendersQuery("2026/03/01", "2026/03/02").Run(database);
    ASSERT_TRUE(result.Ok) << result.Error;
    const TStatisticsTable& table = result.Table;
    // The first sender's two rows merge into one, and the second-day sender makes the other. The
    // out-of-range row adds none.
    ASSERT_EQ(table.RowCount(), 2u);
    EXPECT_EQ(table.Value(0, "u_localip").toString(), "192.168.1.10");
    EXPECT_EQ(table.Value(0, "lhost").toString(), "accounting-pc");
    EXPECT_EQ(table.Value(0, "csendlen").toLongLong(), 3'000'000'000LL);
    EXPECT_EQ(table.Value(0, "csendpacket").toLongLong(), 15);
    // The second sender's host entry has another hardware address, so no name matches and the
    // field is an empty string.
    EXPECT_EQ(table.Value(1, "lhost").toString(), "");
    // The total adds 3,000,000,000 and 700 across both rows.
    EXPECT_EQ(table.Total("csendlen"), 3'000'000'700LL);
    // lhost and csendlen are marked calculated in the query; u_localip comes straight from the
    // data.
    EXPECT_TRUE(table.IsCalculated(table.FieldIndex("lhost")));
    EXPECT_TRUE(table.IsCalculated(table.FieldIndex("csendlen")));
    EXPECT_FALSE(table.IsCalculated(table.FieldIndex("u_localip")));
}

TEST_F(StatisticsQueryTest, ValuesAreBoundNotSpliced)
{
    fixture.AddTraffic({"2026/03/01", "192.168.1.10", "00-11-22-33-44-55", "8.8.8.8", "AA-BB-CC-DD-EE-FF", "6", "80", 10, 1});
    TTrafficStore database(fixture.Path(), {TStoreMode::Viewer});
    // The start value holds a quote and an always-true clause. The query must succeed and match no
    // row, which shows the text was treated as a value and not as SQL.
    const TStatisticsResult result = TSendersQuery("2026/03/01' or '1'='1", "2026/03/01").Run(database);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Table.RowCount(), 0u);
}

TEST_F(StatisticsQueryTest, EmptyRangesTotalZero)
{
    TTrafficStore database(fixture.Path(), {TStoreMode::Viewer});
    const TStatisticsResult senders = TSendersQuery("2026/03/01", "2026/03/31").Run(database);
    ASSERT_TRUE(senders.Ok);
    EXPECT_EQ(senders.Table.RowCount(), 0u);
    // Total over an empty table is 0.
    EXPECT_EQ(senders.Table.Total("csendlen"), 0);

    // A sum over no rows is null; it reads 0, not an error.
    const TStatisticsResult total = TTotalQuery("2026/03/01").Run(database);
    ASSERT_TRUE(total.Ok) << total.Error;
    ASSERT_EQ(total.Table.RowCount(), 1u);
    EXPECT_EQ(total.Table.Value(0, "csendlen").toLongLong(), 0);
    EXPECT_EQ(total.Table.Total("csendpacket"), 0);
}

TEST_F(StatisticsQueryTest, MissingDatabaseFailsWithTheColumnListAndNoRows)
{
    // The file does not exist. The error must name it, and the table keeps its four columns with
    // no rows.
    TTrafficStore database(fixture.Folder().File("absent.sqlite"), {TStoreMode::Viewer});
    const TStatisticsResult result = TSendersQuery("2026/03/01", "2026/03/01").Run(database);
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("absent.sqlite"), std::string::npos) << result.Error;
    EXPECT_EQ(result.Table.RowCount(), 0u);
    EXPECT_EQ(result.Table.Columns().size(), 4u);
}

TEST_F(StatisticsQueryTest, ServiceLabelsByProtocol)
{
    // The service table holds only 80 and 53, so other ports have no name in it.
    fixture.ReplaceServices("('80','http'),('53','domain')");
    TTrafficStore database(fixture.Path(), {TStoreMode::Viewer});
    TServiceNameCache services(database);
    struct {
        const char* Protocol;
        const char* Service;
        const char* Type;
        const char* Name;
    } const cases[] = {
        {"6", "80", "TCP", "http"},       {"17", "53", "UDP", "domain"}, {"6", "8080", "TCP", "8080"},
        {"1", "8", "ICMP", "TYPE8"},      {"1", " 3 ", "ICMP", "TYPE3"}, {"47", "0", "", ""},
    };
    for (const auto& c : cases) {
        const TServiceLabel label = services.Label(c.Protocol, c.Service);
        EXPECT_EQ(label.Type.toStdString(), c.Type) << c.Protocol << "/" << c.Service;
        EXPECT_EQ(label.Name.toStdString(), c.Name) << c.Protocol << "/" << c.Service;
    }
}

// The cache reads ov_service at once where that gives the lookup's answers; whatever the
// column's type, a name is what "select * from ov_service where u_service=:u_service" gives.
TEST_F(StatisticsQueryTest, ServiceNamesAreThoseOfTheLookupByNumber)
{
    // Four column layouts with different declared types. The rows include a duplicate key, a key
    // stored as a number, a null key, a blob, a zero-padded key and a null name.
    const char* const layouts[] = {"u_service varchar(5), u_sname varchar(20)", "u_service integer, u_sname text",
                                   "u_service, u_sname", "u_service text collate binary, u_sname text"};
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        // Exec returns an empty string when the statements succeed, so the assertion fails on any
        // error text.
        ASSERT_EQ(fixture.Raw().Exec(std::string("drop table ov_service; create table ov_service (") + layout + ");"
                                     "insert into ov_service values ('80','http'), ('80','www'), (53,'domain'), "
                                     "(null,'none'), (x'3434','blob'), ('0443','padded'), ('123', null)"),
                  "");
        TTrafficStore database(fixture.Path(), {TStoreMode::Viewer});
        TServiceNameCache services(database);
        for (const char* service : {"80", "53", "443", "0443", "123", "44", "8080", ""}) {
            // The store's lookup by number sets the expected answer, and the cache must match both
            // whether a name exists and what it is.
            const std::optional<std::string> expected = database.ServiceName(service);
            const std::optional<QString> name = services.Name(QString::fromLatin1(service));
            EXPECT_EQ(name.has_value(), expected.has_value()) << service;
            if (name && expected) {
                EXPECT_EQ(name->toStdString(), *expected) << service;
            }
        }
    }
}

TEST_F(StatisticsQueryTest, HostNamesAreReadOncePerRun)
{
    fixture.AddLocalHost("192.168.1.10", "00-11-22-33-44-55", "first-name");
    TTrafficStore database(fixture.Path(), {TStoreMode::Viewer});
    THostNameCache hosts(database);
    EXPECT_EQ(hosts.Name("192.168.1.10", "00-11-22-33-44-55"), "first-name");
    // The update goes straight to the file, past the cache that already holds the first answer.
    fixture.Raw().Exec("update ov_localip set u_lhost='renamed'");
    // Within a run the first answer stands; a new run (a new cache) sees the change.
    EXPECT_EQ(hosts.Name("192.168.1.10", "00-11-22-33-44-55"), "first-name");
    EXPECT_EQ(THostNameCache(database).Name("192.168.1.10", "00-11-22-33-44-55"), "renamed");
}

}
