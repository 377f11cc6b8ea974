// Tests of the user interval queries: both modes, host names, the protocol classes and the name cut.
#include "viewer/user/user_queries.h"
#include "support/qt_application.h"
#include "viewer/user/user_fixture.h"

#include <gtest/gtest.h>

namespace {

const std::vector<QString> kUserFields = {"u_localip", "u_lmac", "lhost", "csendlen", "csendpacket"};

class UserQueriesTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        TOffice::Fill(fixture);
    }
    TStatisticsResult Users(const char* start, const char* end, TTrafficMode mode)
    {
        TTrafficStore database(fixture.Path(), {TStoreMode::Viewer});
        return TUsersQuery({start, end, mode}).Run(database);
    }
    TViewerFixture fixture;
};

TEST_F(UserQueriesTest, BothModesListTheirSideLargestFirst)
{
    const struct {
        TTrafficMode Mode;
        TCells Expected;
    } cases[] = {
        // Send mode: "out" and "inout" rows by their sender, 9.9.9.9's "out" row included.
        {TTrafficMode::Send,
         {{"9.9.9.9", "AA-BB-CC-DD-EE-FF", "", "77777", "7"},
          {"192.168.1.20", "00-11-22-33-44-66", "", "41510", "57"},
          {"192.168.1.10", "00-11-22-33-44-55", "accounting-pc", "24675", "325"},
          {"1.1.1.1", "AA-BB-CC-DD-EE-FF", "", "300", "3"}}},
        // Receive mode: "in" and "inout" rows by their receiver, shown in the sender's columns and
        // named with the receiver's address and hardware address.
        {TTrafficMode::Receive,
         {{"192.168.1.10", "00-11-22-33-44-55", "accounting-pc", "5300", "53"},
          {"192.168.1.30", "00-11-22-33-44-77", "", "10", "1"}}},
    };
    for (const auto& c : cases) {
        const TStatisticsResult result = Users(TOffice::kDay, TOffice::kDay, c.Mode);
        ASSERT_TRUE(result.Ok) << result.Error;
        EXPECT_EQ(Cells(result.Table, kUserFields), c.Expected);
    }
    // Two days take the row of the 3rd too.
    const TStatisticsResult twoDays = Users(TOffice::kDay, "2026/03/03", TTrafficMode::Send);
    ASSERT_TRUE(twoDays.Ok);
    EXPECT_EQ(twoDays.Table.Value(0, "u_localip").toString(), "192.168.1.10");
    EXPECT_EQ(twoDays.Table.Value(0, "csendlen").toLongLong(), 24675 + 123456);
}

TEST_F(UserQueriesTest, EmptyIntervalsAndBoundDates)
{
    const struct {
        const char* Start;
        const char* End;
    } cases[] = {
        {"2026/03/03", TOffice::kDay},   // start after end: not swapped, nothing
        {"2026/03/05", "2026/03/05"},    // a day without traffic
        {"2026/03/02' or '1'='1", TOffice::kDay},
    };
    for (const auto& c : cases) {
        for (const TTrafficMode mode : {TTrafficMode::Send, TTrafficMode::Receive}) {
            const TStatisticsResult users = Users(c.Start, c.End, mode);
            ASSERT_TRUE(users.Ok) << users.Error;
            EXPECT_EQ(users.Table.RowCount(), 0u) << c.Start;
        }
        TTrafficStore database(fixture.Path(), {TStoreMode::Viewer});
        const TStatisticsResult shares = TProtocolShareQuery(c.Start, c.End).Run(database);
        ASSERT_TRUE(shares.Ok) << shares.Error;
        EXPECT_EQ(shares.Table.RowCount(), 0u) << c.Start;
    }
}

TEST_F(UserQueriesTest, ProtocolSharesOverEveryDirection)
{
    TTrafficStore database(fixture.Path(), {TStoreMode::Viewer});
    const TStatisticsResult result = TProtocolShareQuery(TOffice::kDay, TOffice::kDay).Run(database);
    ASSERT_TRUE(result.Ok) << result.Error;
    // "in", "out" and "inout" rows alike: the same whichever mode the window is in.
    const TCells expected = {{"6", "TCP", "108052"}, {"17", "UDP", "40300"}, {"1", "ICMP", "910"},
                             {"2", "OTHER", "7"},    {"47", "OTHER", "3"}};
    EXPECT_EQ(Cells(result.Table, {"u_type", "proto", "csendlen"}), expected);
}

TEST_F(UserQueriesTest, LongHostNamesAreWhole)
{
    // As in every other view and report: the grid elides what its column cannot fit.
    fixture.Raw().Exec("update ov_localip set u_lhost='accounting-pc.branch.example.org'");
    const TStatisticsResult result = Users(TOffice::kDay, TOffice::kDay, TTrafficMode::Receive);
    ASSERT_TRUE(result.Ok);
    EXPECT_EQ(result.Table.Value(0, "lhost").toString(), "accounting-pc.branch.example.org");
}

}
