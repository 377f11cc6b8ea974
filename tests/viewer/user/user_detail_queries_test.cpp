// Tests of one user's drill-down queries: the page list, counts, totals and pages in both modes.
#include "viewer/user/user_detail_queries.h"
#include "viewer/user/share_slices.h"
#include "support/qt_application.h"
#include "viewer/user/user_fixture.h"

#include <gtest/gtest.h>

namespace {

// PageItems turns a row count into one label per ten-row page, each "first-last" with ranks
// counted from 1, and the last page ends at the count. So 25 rows give 1-10, 11-20 and 21-25, and
// 0 rows give no page at all.
TEST(PageItemsTest, TenRowsAPageTheLastEndingAtTheCount)
{
    const struct {
        int64_t Rows;
        QStringList Items;
    } cases[] = {
        {0, {}},
        {1, {"1-1"}},
        {10, {"1-10"}},
        {11, {"1-10", "11-11"}},
        {20, {"1-10", "11-20"}},
        {21, {"1-10", "11-20", "21-21"}},
        {25, {"1-10", "11-20", "21-25"}},
    };
    // The row count is streamed into the failure message, so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(PageItems(c.Rows), c.Items) << c.Rows;
}

// Each test fills the office data into its own fixture database, and every query opens a fresh
// viewer store on that file.
class UserDetailQueriesTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        TOffice::Fill(fixture);
    }
    // Builds a request for the office's single day. The page defaults to 0, which the destination
    // cases show is the first page.
    static TUserDetailRequest Request(const char* ip, const char* mac, TTrafficMode mode, int64_t page = 0)
    {
        return {TOffice::kDay, TOffice::kDay, ip, mac, mode, page};
    }
    // The count, the total (volume and packets) and the page's rows of one drill-down.
    struct TDrillDown {
        // -1 stays only if Run never stores a count, so a missing count cannot pass as 0.
        int64_t Count = -1;
        std::vector<std::string> Total;
        TCells Rows;
    };
    template <class TQuery>
    TDrillDown Run(const TUserDetailRequest& request, const std::vector<QString>& fields)
    {
        // One store per drill-down, opened in viewer mode, so the count, the total and the page
        // are all read from the same file.
        TTrafficStore database(fixture.Path(), {TStoreMode::Viewer});
        const TQuery query(request);
        TDrillDown drill;
        // The count covers every page, not only this one: the services case for page 1 still
        // expects 6 while its rows are empty.
        const TRowCount count = query.Count(database);
        EXPECT_TRUE(count.Ok) << count.Error;
        drill.Count = count.Rows;
        // The total comes from a separate TUserTotalQuery on the same request. It is therefore the
        // user's whole total whatever page is asked, as the destination cases expect the same
        // total on every page.
        const TStatisticsResult total = TUserTotalQuery(request).Run(database);
        EXPECT_TRUE(total.Ok) << total.Error;
        // The total is always one row, even for a user without traffic, where it holds zeros.
        EXPECT_EQ(total.Table.RowCount(), 1u);
        const TCells totals = Cells(total.Table, {"csendlen", "csendpacket"});
        // Guards front() if the total table came back empty, a case the expectation above already
        // reports.
        if (!totals.empty()) drill.Total = totals.front();
        const TStatisticsResult page = query.Run(database);
        EXPECT_TRUE(page.Ok) << page.Error;
        drill.Rows = Cells(page.Table, fields);
        return drill;
    }
    TViewerFixture fixture;
};

const std::vector<QString> kDestFields = {"u_remoteip", "csendlen", "csendpacket"};
const std::vector<QString> kServiceFields = {"u_stype", "u_sname", "csendlen", "csendpacket", "u_type", "u_service"};

// The k-th destination of accounting as a page row: 1000 - k bytes in k packets.
std::vector<std::string> Destination(int k)
{
    // A row in kDestFields order as decimal text: k = 11 gives the 11th address, 989 bytes and 11
    // packets.
    return {"10.0.0." + std::to_string(k), std::to_string(1000 - k), std::to_string(k)};
}
// Ranks first through last, both included.
TCells Destinations(int first, int last)
{
    TCells rows;
    for (int k = first; k <= last; ++k) rows.push_back(Destination(k));
    return rows;
}

// With 25 destinations, page p holds ranks 10p+1 to min(10p+10, 25). The count and total do not
// depend on the page: 24675 is 25000 minus 1+…+25, and 325 is that same sum.
TEST_F(UserDetailQueriesTest, DestinationPagesSkipTenRowsEach)
{
    const struct {
        int64_t Page;
        TCells Rows;
    } cases[] = {
        {0, Destinations(1, 10)},
        {1, Destinations(11, 20)},   // page 1 of 25: ranks 11 to 20
        {2, Destinations(21, 25)},
        {3, {}},                     // past the last page: nothing
        {-1, Destinations(1, 10)},   // never a negative skip (the engine would read it as none)
    };
    for (const auto& c : cases) {
        const TDrillDown drill = Run<TUserDestsQuery>(
            Request(TOffice::kAccountingIp, TOffice::kAccountingMac, TTrafficMode::Send, c.Page), kDestFields);
        EXPECT_EQ(drill.Count, 25);
        EXPECT_EQ(drill.Total, (std::vector<std::string>{"24675", "325"}));
        EXPECT_EQ(drill.Rows, c.Rows) << "page " << c.Page;
    }
}

TEST_F(UserDetailQueriesTest, ReceiveModeListsTheSendersToTheUser)
{
    const TDrillDown drill = Run<TUserDestsQuery>(Request(TOffice::kAccountingIp, TOffice::kAccountingMac, TTrafficMode::Receive), kDestFields);
    // 9.9.9.9's row is "out": not received traffic.
    EXPECT_EQ(drill.Count, 2);
    // 5300 = 5000 + 300 and 53 = 50 + 3. Rows come largest volume first.
    EXPECT_EQ(drill.Total, (std::vector<std::string>{"5300", "53"}));
    EXPECT_EQ(drill.Rows, (TCells{{"8.8.8.8", "5000", "50"}, {"1.1.1.1", "300", "3"}}));
}

// Services are grouped by protocol and port. Protocol 6 reads TCP, 17 reads UDP and 1 reads ICMP
// with "TYPE" plus the type. A port with a stored name (ReplaceServices) shows that name. The
// total is 40000+600+500+400+7+3 = 41510 bytes in 40+6+5+4+1+1 = 57 packets.
TEST_F(UserDetailQueriesTest, ServicesWithTheirTypeAndName)
{
    const TDrillDown sent = Run<TUserServicesQuery>(Request(TOffice::kStoreIp, TOffice::kStoreMac, TTrafficMode::Send), kServiceFields);
    EXPECT_EQ(sent.Count, 6);
    EXPECT_EQ(sent.Total, (std::vector<std::string>{"41510", "57"}));
    const TCells expected = {
        {"UDP", "domain", "40000", "40", "17", "53"},
        {"TCP", "54321", "600", "6", "6", "54321"},   // no name stored: the port
        {"ICMP", "TYPE8", "500", "5", "1", "8"},
        {"ICMP", "TYPE8", "400", "4", "1", " 8 "},    // blanks around the type are dropped
        {"", "", "7", "1", "2", "0"},                 // other protocols: volume without labels
        {"", "", "3", "1", "47", "0"},
    };
    EXPECT_EQ(sent.Rows, expected);

    const TDrillDown received =
        Run<TUserServicesQuery>(Request(TOffice::kAccountingIp, TOffice::kAccountingMac, TTrafficMode::Receive), kServiceFields);
    EXPECT_EQ(received.Count, 2);
    EXPECT_EQ(received.Rows, (TCells{{"TCP", "https", "5000", "50", "6", "443"}, {"UDP", "domain", "300", "3", "17", "53"}}));

    // All six services fit on page 0, so page 1 is empty while the count stays 6.
    const TDrillDown secondPage =
        Run<TUserServicesQuery>(Request(TOffice::kStoreIp, TOffice::kStoreMac, TTrafficMode::Send, 1), kServiceFields);
    EXPECT_EQ(secondPage.Count, 6);
    EXPECT_TRUE(secondPage.Rows.empty());
}

// Every case matches no traffic, yet the total still comes back as one row of zeros. A user is
// matched by address and hardware address together, so the same address with another card finds
// nothing. A hardware address containing quotes is compared as a plain value and also finds
// nothing.
TEST_F(UserDetailQueriesTest, AUserWithoutTrafficCountsNothingAndTotalsZero)
{
    const struct {
        const char* Ip;
        const char* Mac;
        TTrafficMode Mode;
    } cases[] = {
        {"192.168.1.99", "00-11-22-33-44-99", TTrafficMode::Send},
        {TOffice::kStoreIp, TOffice::kStoreMac, TTrafficMode::Receive},          // store only sends
        {TOffice::kAccountingIp, "00-11-22-33-44-66", TTrafficMode::Send},       // the address with another card
        {TOffice::kAccountingIp, "00-11-22-33-44-55' or '1'='1", TTrafficMode::Send},
    };
    for (const auto& c : cases) {
        const TDrillDown dests = Run<TUserDestsQuery>(Request(c.Ip, c.Mac, c.Mode), kDestFields);
        EXPECT_EQ(dests.Count, 0) << c.Mac;
        EXPECT_EQ(dests.Total, (std::vector<std::string>{"0", "0"})) << c.Mac;
        EXPECT_TRUE(dests.Rows.empty()) << c.Mac;
        const TDrillDown services = Run<TUserServicesQuery>(Request(c.Ip, c.Mac, c.Mode), kServiceFields);
        EXPECT_EQ(services.Count, 0) << c.Mac;
        EXPECT_TRUE(services.Rows.empty()) << c.Mac;
    }
}

// Two rows to one destination add to 4,500,000,000 bytes, above 4,294,967,296, so the sums must
// keep 64 bits. The total adds 5 for 4500000005, and packets add 1+2+1 = 4.
TEST_F(UserDetailQueriesTest, SumsBeyondThirtyTwoBits)
{
    fixture.AddTraffic({TOffice::kDay, "192.168.1.40", "00-11-22-33-44-88", "10.9.9.9", TOffice::kGatewayMac, "6", "443", 2'000'000'000, 1});
    fixture.AddTraffic({TOffice::kDay, "192.168.1.40", "00-11-22-33-44-88", "10.9.9.9", TOffice::kGatewayMac, "6", "443", 2'500'000'000, 2});
    fixture.AddTraffic({TOffice::kDay, "192.168.1.40", "00-11-22-33-44-88", "10.9.9.8", TOffice::kGatewayMac, "17", "53", 5, 1});
    const TDrillDown drill = Run<TUserDestsQuery>(Request("192.168.1.40", "00-11-22-33-44-88", TTrafficMode::Send), kDestFields);
    EXPECT_EQ(drill.Total, (std::vector<std::string>{"4500000005", "4"}));
    EXPECT_EQ(drill.Rows, (TCells{{"10.9.9.9", "4500000000", "3"}, {"10.9.9.8", "5", "1"}}));
}

TEST_F(UserDetailQueriesTest, AFailingDatabaseSaysSo)
{
    // A file that does not exist makes Count fail, and its error text carries the file name.
    TTrafficStore database(fixture.Folder().File("absent.sqlite"), {TStoreMode::Viewer});
    const TUserDestsQuery query(Request(TOffice::kAccountingIp, TOffice::kAccountingMac, TTrafficMode::Send));
    const TRowCount count = query.Count(database);
    EXPECT_FALSE(count.Ok);
    EXPECT_NE(count.Error.find("absent.sqlite"), std::string::npos) << count.Error;
}

}

namespace {

// ShareSlices makes pie slices as percentages of a whole total passed in, not of the page's sum.
// With 1000, the row of 250 is 25% and the row of 125 is 12.5%. The zero row is dropped, and the
// remaining 1000 − 375 = 625 becomes the Other slice at 62.5%.
TEST(ShareSlicesTest, RowsAsSharesOfTheWholeTotal)
{
    TStatisticsTable page({"u_sname", "csendlen"}, {true, true}, {});
    page.AddRow({"TYPE8", qlonglong(250)});
    page.AddRow({"TYPE8", qlonglong(125)});   // the same label stays a slice of its own
    page.AddRow({"idle", qlonglong(0)});      // worth nothing: no slice
    const TSliceNaming names{"u_sname", {}, {}};
    const std::vector<TPieSlice> slices = ShareSlices(page, names, 1000);
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0].Label, "TYPE8");
    EXPECT_DOUBLE_EQ(slices[0].Percent, 25.0);
    EXPECT_DOUBLE_EQ(slices[1].Percent, 12.5);
    // The rest of the user's total is one slice, so the circle is the whole total.
    EXPECT_FALSE(slices[0].Other);
    EXPECT_EQ(slices[2].Label, OtherSliceLabel());
    EXPECT_TRUE(slices[2].Other);
    EXPECT_EQ(slices[2].Value, 625);
    EXPECT_DOUBLE_EQ(slices[2].Percent, 62.5);
    // A page that is the whole total has no rest; a total of 0 (a user whose rows carry
    // nothing) has no slice, not a division by zero.
    EXPECT_EQ(ShareSlices(page, names, 375).size(), 2u);
    EXPECT_TRUE(ShareSlices(page, names, 0).empty());
}

}
