// Tests of the three rankings' query classes on a small fixture database, and of their pie slices.
#include "support/qt_application.h"
#include "viewer/rankings/ranking_fixture.h"
#include "viewer/rankings/top_queries.h"
#include "viewer/query/pie_slices.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using TRows = std::vector<std::vector<std::string>>;
using TMakeQuery = std::function<std::unique_ptr<TTopQuery>(TTopRequest)>;

// Wraps one query class's constructor as a TMakeQuery, so a single case table can hold user,
// service and destination rankings behind one TTopQuery pointer. The request is moved into the
// query.
template <class TQuery>
TMakeQuery Make()
{
    return [](TTopRequest request) { return std::make_unique<TQuery>(std::move(request)); };
}

// The fixture's rows are added in SetUp, after the store is constructed on the fixture's path.
// Tests only read them later, through Run.
class TopQueriesTest : public testing::Test {
protected:
    void SetUp() override { FillRankingFixture(fixture); }
    // Builds the query from the request and runs it at once on the shared store. The query object
    // is a temporary, so only its TStatisticsResult outlives the call.
    TStatisticsResult Run(const TMakeQuery& make, TTopRequest request)
    {
        return make(std::move(request))->Run(database);
    }

    // Members initialise in declaration order. The application exists before the fixture, and the
    // fixture exists before the store that opens fixture.Path(). Reordering these three would hand
    // the store an unconstructed path.
    QCoreApplication& application = TestApplication();
    TViewerFixture fixture;
    TTrafficStore database{fixture.Path(), {TStoreMode::Viewer}};
};

TEST_F(TopQueriesTest, BothModesOfTheThreeRankings)
{
    const auto send = TTrafficMode::Send;
    const auto receive = TTrafficMode::Receive;
    // Expected holds the visible columns as text, in the form VisibleRows gives. An empty Expected
    // means the query must still succeed, just with no rows.
    struct {
        const char* Name;
        TMakeQuery MakeQuery;
        TTopRequest Request;
        TRows Expected;
    } const cases[] = {
        {"user send", Make<TTopUserQuery>(), {kDay1, kDay1, 10, send},
         {{"192.168.1.10", kMac10, "pc-ten", "2500000000", "150"},
          {"192.168.1.20", kMac20, "pc-twenty", "12000", "17"},
          {"192.168.1.30", kMac30, "", "2000", "2"}}},
        {"user receive", Make<TTopUserQuery>(), {kDay1, kDay1, 10, receive},
         {{"192.168.1.10", kMac10, "pc-ten", "7900", "16"}, {"192.168.1.20", kMac20, "pc-twenty", "3000", "3"}}},
        {"user send, count 2, two days", Make<TTopUserQuery>(), {kDay1, kDay2, 2, send},
         {{"192.168.1.10", kMac10, "pc-ten", "2500000000", "150"}, {"192.168.1.20", kMac20, "pc-twenty", "12000", "17"}}},
        {"service send", Make<TTopServiceQuery>(), {kDay1, kDay1, 10, send},
         {{"TCP", "https", "2500000000", "150"}, {"TCP", "9999", "7000", "7"}, {"UDP", "domain", "5000", "10"}, {"", "", "2000", "2"}}},
        {"service receive", Make<TTopServiceQuery>(), {kDay1, kDay1, 10, receive},
         {{"TCP", "9999", "7000", "7"}, {"ICMP", "TYPE8", "3000", "3"}, {"TCP", "https", "900", "9"}}},
        {"service send, count 3", Make<TTopServiceQuery>(), {kDay1, kDay1, 3, send},
         {{"TCP", "https", "2500000000", "150"}, {"TCP", "9999", "7000", "7"}, {"UDP", "domain", "5000", "10"}}},
        {"dest send", Make<TTopDestQuery>(), {kDay1, kDay1, 10, send},
         {{"8.8.8.8", "", "2500000000", "150"}, {"192.168.1.10", "pc-ten", "7000", "7"}, {"1.1.1.1", "", "5000", "10"}, {"9.9.9.9", "", "2000", "2"}}},
        {"dest receive", Make<TTopDestQuery>(), {kDay1, kDay1, 10, receive},
         {{"192.168.1.20", "pc-twenty", "7000", "7"}, {"1.1.1.1", "", "3000", "3"}, {"8.8.8.8", "", "900", "9"}}},
        {"dest send, count 3", Make<TTopDestQuery>(), {kDay1, kDay1, 3, send},
         {{"8.8.8.8", "", "2500000000", "150"}, {"192.168.1.10", "pc-ten", "7000", "7"}, {"1.1.1.1", "", "5000", "10"}}},
        {"start after end", Make<TTopUserQuery>(), {kDay2, kDay1, 10, send}, {}},
        {"a day without rows", Make<TTopServiceQuery>(), {"2026/03/05", "2026/03/05", 10, receive}, {}},
    };
    // The ASSERT stops at the first query that fails. A reversed range or an empty day must
    // therefore report Ok, not an error.
    for (const auto& c : cases) {
        const TStatisticsResult result = Run(c.MakeQuery, c.Request);
        ASSERT_TRUE(result.Ok) << c.Name << ": " << result.Error;
        EXPECT_EQ(VisibleRows(result.Table), c.Expected) << c.Name;
    }
}

// The column lists depend only on the query class and the request's mode. Each entry joins field,
// width and title, so a changed width fails here as well as a renamed column.
TEST_F(TopQueriesTest, ColumnListsOfTheWindows)
{
    const auto titles = [](const TTopQuery& query) {
        std::vector<std::string> list;
        for (const TStatisticsColumn& column : query.Columns())
            list.push_back(column.Field.toStdString() + " " + std::to_string(column.Width) + " " + column.Title.toStdString());
        return list;
    };
    const TTopRequest request{kDay1, kDay1, 10, TTrafficMode::Send};
    EXPECT_EQ(titles(TTopUserQuery(request)), (std::vector<std::string>{"u_localip 39 IP", "u_lmac 20 MAC", "lhost 20 電腦名稱",
                                                                         "csendlen 15 流量", "csendpacket 16 封包"}));
    EXPECT_EQ(titles(TTopServiceQuery(request)),
              (std::vector<std::string>{"u_stype 5 TYPE", "u_sname 20 服務名稱", "csendlen 16 流量", "csendpacket 15 封包"}));
    EXPECT_EQ(titles(TTopDestQuery(request)), (std::vector<std::string>{"u_remoteip 39 目地IP", "lhost 20 Domain Name",
                                                                         "csendlen 15 流量", "csendpacket 16 封包"}));
}

// The accepted inputs are plain decimal digits with a value from 1 up to 2147483647. Each rejected
// case shows a different way to break this. "2147483648" overflows int. A trailing space is not
// trimmed. An exponent or a fraction is not a count. Full-width digits are refused even though
// they read as 10.
TEST(TopCountTest, OnlyPositiveWholeNumbers)
{
    struct {
        const char* Text;
        std::optional<int> Count;
    } const cases[] = {{"10", 10},          {"3", 3},           {"1", 1},          {"2147483647", 2147483647},
                       {"0", std::nullopt}, {"-3", std::nullopt}, {"2.5", std::nullopt}, {"", std::nullopt},
                       {"1e3", std::nullopt}, {"10 ", std::nullopt}, {"2147483648", std::nullopt},
                       {"10; drop table ov_traffic", std::nullopt}, {"１０", std::nullopt}};
    // The texts go through fromUtf8 because the last case is not ASCII.
    for (const auto& c : cases) EXPECT_EQ(TopCount(QString::fromUtf8(c.Text)), c.Count) << c.Text;
}

// Mapping port 9999 to https makes TCP https and TCP 9999 share a label. Their bytes merge into
// one slice: 2,500,000,000 + 7000 = 2,500,007,000. The total is 2,500,007,000 + 5000 + 2000 =
// 2,500,014,000. That total is the denominator of domain's share.
TEST_F(TopQueriesTest, PieHasOneSlicePerLabelWithItsShare)
{
    // Two services named alike make one slice.
    fixture.Raw().Exec("insert into ov_service values('9999','https')");
    const TStatisticsResult services = Run(Make<TTopServiceQuery>(), {kDay1, kDay1, 10, TTrafficMode::Send});
    ASSERT_TRUE(services.Ok);
    // The pie's naming is taken from a query built on an empty request, because the naming does
    // not depend on dates, count or mode.
    const std::vector<TPieSlice> slices = PieSlices(services.Table, TTopServiceQuery(TTopRequest{}).PieNaming());
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0].Label, "https");
    EXPECT_EQ(slices[0].Value, 2'500'007'000);
    EXPECT_EQ(slices[1].Label, "domain");
    // The protocol-47 row has an empty type and name, yet its 2000 bytes still keep their own
    // slice.
    EXPECT_EQ(slices[2].Label, "");   // the unnamed protocol still has its slice
    double sum = 0;
    for (const TPieSlice& slice : slices) sum += slice.Percent;
    EXPECT_NEAR(sum, 100.0, 1e-9);
    EXPECT_NEAR(slices[1].Percent, 100.0 * 5000 / 2'500'014'000.0, 1e-9);

    // Nothing sent: no slice, no division by zero.
    const TStatisticsResult empty = Run(Make<TTopUserQuery>(), {"2026/03/05", "2026/03/05", 10, TTrafficMode::Send});
    EXPECT_TRUE(PieSlices(empty.Table, {"u_localip", {}, {}}).empty());
    // One row with a zero volume makes a zero total. Like the empty result above, it must yield no
    // slices rather than divide by zero.
    TStatisticsTable zero({"u_localip", "csendlen"}, {false, true}, {});
    zero.AddRow({QStringLiteral("192.168.1.1"), QVariant(qlonglong(0))});
    EXPECT_TRUE(PieSlices(zero, {"u_localip", {}, {}}).empty());
    // The percentage is printed with two decimals in the system locale, followed by " %". Here
    // 12.345 is expected as the text of 12.35.
    EXPECT_EQ(PercentText(12.345).toStdString(), QLocale::system().toString(12.35, 'f', 2).toStdString() + " %");
}

// The pies name their rows as the grids do: a user or a destination by its host name, by its
// address where it has none; a service by its name, with the protocol where two protocols share it.
TEST(SliceLabelsTest, NamesAsTheGridWithTheAddressOrProtocolWhereNeeded)
{
    TStatisticsTable users({"u_localip", "lhost", "csendlen"}, {false, true, true}, {});
    users.AddRow({"192.168.1.10", "acct-pc1", qlonglong(300)});
    users.AddRow({"192.168.1.11", "", qlonglong(200)});
    users.AddRow({"192.168.1.12", "  ", qlonglong(100)});
    EXPECT_EQ(SliceLabels(users, TTopUserQuery(TTopRequest{}).PieNaming()), (std::vector<QString>{"acct-pc1", "192.168.1.11", "192.168.1.12"}));
    TStatisticsTable dests({"u_remoteip", "lhost", "csendlen"}, {false, true, true}, {});
    dests.AddRow({"10.0.0.1", "nas", qlonglong(300)});
    dests.AddRow({"8.8.8.8", "", qlonglong(200)});
    EXPECT_EQ(SliceLabels(dests, TTopDestQuery(TTopRequest{}).PieNaming()), (std::vector<QString>{"nas", "8.8.8.8"}));

    // HTTPS occurs under both TCP and UDP, so both HTTPS labels get the protocol appended. DOMAIN
    // and HTTP each occur under one protocol only, so they stay bare.
    TStatisticsTable services({"u_stype", "u_sname", "csendlen"}, {true, true, true}, {});
    services.AddRow({"TCP", "HTTPS", qlonglong(500)});
    services.AddRow({"UDP", "HTTPS", qlonglong(300)});
    services.AddRow({"UDP", "DOMAIN", qlonglong(100)});
    services.AddRow({"TCP", "HTTP", qlonglong(50)});
    services.AddRow({"TCP", "HTTP", qlonglong(40)});   // two ports of one protocol and name
    EXPECT_EQ(SliceLabels(services, TTopServiceQuery(TTopRequest{}).PieNaming()),
              (std::vector<QString>{"HTTPS (TCP)", "HTTPS (UDP)", "DOMAIN", "HTTP", "HTTP"}));
    // Slices go by those labels: the two HTTPS stay apart, the two HTTP of TCP are one.
    const std::vector<TPieSlice> slices = PieSlices(services, TTopServiceQuery(TTopRequest{}).PieNaming());
    // The five labels give four slices: HTTPS (TCP), HTTPS (UDP), DOMAIN, and HTTP with 50 + 40 =
    // 90.
    ASSERT_EQ(slices.size(), 4u);
    EXPECT_EQ(slices[3].Label, "HTTP");
    EXPECT_EQ(slices[3].Value, 90);
}

}
