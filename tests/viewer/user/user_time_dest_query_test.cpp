// Tests of the date-and-time destination analysis query: hour prefix, LAN rows, both modes, labels.
#include "viewer/user/user_time_dest_query.h"
#include "support/qt_application.h"
#include "support/timed_traffic.h"

#include <gtest/gtest.h>

namespace {

// The day of every timed row except the last one added in SetUp, which lies on the next day.
constexpr const char* kDay = "2026/03/05";
using namespace timed_hosts;

class UserTimeDestQueryTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        // Service names are stored before any traffic, so ports 443 and 53 get labels and 7777
        // shows its number.
        fixture.ReplaceServices("('443','https'),('53','domain')");
        // Alice in hour 08: https and dns to the server (the same address twice), ping to Bob
        // inside the LAN, an unnamed port; just outside the hour at 07:59:59, 18:00 and 09:00.
        AddTimedTraffic(fixture, {kDay, "08:00:00", kAlice, kAliceMac, kServer, kServerMac, "out", 5000, 5, "6", "443"});
        AddTimedTraffic(fixture, {kDay, "08:40:00", kAlice, kAliceMac, kServer, kServerMac, "out", 1000, 1, "6", "443"});
        AddTimedTraffic(fixture, {kDay, "08:59:59", kAlice, kAliceMac, kServer, kServerMac, "out", 300, 3, "17", "53"});
        AddTimedTraffic(fixture, {kDay, "08:10:00", kAlice, kAliceMac, kBob, kBobMac, "inout", 2000, 2, "1", " 8 "});
        AddTimedTraffic(fixture, {kDay, "08:20:00", kAlice, kAliceMac, kBob, kBobMac, "inout", 100, 1, "6", "7777"});
        AddTimedTraffic(fixture, {kDay, "07:59:59", kAlice, kAliceMac, kServer, kServerMac, "out", 70000, 7, "6", "443"});
        AddTimedTraffic(fixture, {kDay, "18:00:00", kAlice, kAliceMac, kServer, kServerMac, "out", 80000, 8, "6", "443"});
        AddTimedTraffic(fixture, {kDay, "09:00:00", kAlice, kAliceMac, kServer, kServerMac, "out", 90000, 9, "6", "443"});
        // Received by Alice in hour 08: from the server, and from Bob inside the LAN; a protocol
        // without names.
        AddTimedTraffic(fixture, {kDay, "08:05:00", kServer, kServerMac, kAlice, kAliceMac, "in", 4000, 4, "6", "443"});
        AddTimedTraffic(fixture, {kDay, "08:06:00", kBob, kBobMac, kAlice, kAliceMac, "inout", 600, 6, "47", "0"});
        // Another day.
        AddTimedTraffic(fixture, {"2026/03/06", "08:00:00", kAlice, kAliceMac, kServer, kServerMac, "out", 123456, 1, "6", "443"});
    }

    // One expected result row, listed in the order the query returns them.
    struct TRow {
        const char* Address;
        const char* Type;
        const char* Name;
        int64_t Volume;
        int64_t Packets;
    };

    // Runs the query on a fresh viewer store and compares field by field. The row count is
    // asserted first, so the indexes below stay in range.
    void Expect(const TUserTimeDestQuery::TRequest& request, const std::vector<TRow>& expected)
    {
        TTrafficStore database(fixture.Path(), {TStoreMode::Viewer});
        const TStatisticsResult result = TUserTimeDestQuery(request).Run(database);
        ASSERT_TRUE(result.Ok) << result.Error;
        const TStatisticsTable& table = result.Table;
        ASSERT_EQ(table.RowCount(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // A failure names the row index.
            SCOPED_TRACE(i);
            EXPECT_EQ(table.Value(i, "u_remoteip").toString(), expected[i].Address);
            EXPECT_EQ(table.Value(i, "u_stype").toString(), expected[i].Type);
            EXPECT_EQ(table.Value(i, "u_sname").toString(), expected[i].Name);
            EXPECT_EQ(table.Value(i, "csendlen").toLongLong(), expected[i].Volume);
            EXPECT_EQ(table.Value(i, "csendpacket").toLongLong(), expected[i].Packets);
        }
    }

    TViewerFixture fixture;
};

// Two https rows to the server in the hour merge into 5000+1000 = 6000 bytes and 6 packets. The
// ICMP type " 8 " reads TYPE8, port 7777 has no name so its number is the label, and rows come
// largest volume first.
TEST_F(UserTimeDestQueryTest, SendModeHourWithLabels)
{
    // Hour 08 from 08:00:00 to 08:59:59 and nothing else; the server twice (two services).
    Expect({kDay, "08", kAlice, kAliceMac, TTrafficMode::Send, false},
           {{kServer, "TCP", "https", 6000, 6},
            {kBob, "ICMP", "TYPE8", 2000, 2},
            {kServer, "UDP", "domain", 300, 3},
            {kBob, "TCP", "7777", 100, 1}});
}

// With the flag set, only rows whose other side is the LAN host Bob remain. In receive mode that
// is his protocol 47 row, which has no labels.
TEST_F(UserTimeDestQueryTest, LanOnlyKeepsTheInsideRows)
{
    Expect({kDay, "08", kAlice, kAliceMac, TTrafficMode::Send, true},
           {{kBob, "ICMP", "TYPE8", 2000, 2}, {kBob, "TCP", "7777", 100, 1}});
    Expect({kDay, "08", kAlice, kAliceMac, TTrafficMode::Receive, true}, {{kBob, "", "", 600, 6}});
}

// Receive mode lists the senders of "in" and "inout" rows to Alice, largest volume first.
TEST_F(UserTimeDestQueryTest, ReceiveModeListsTheSenders)
{
    Expect({kDay, "08", kAlice, kAliceMac, TTrafficMode::Receive, false},
           {{kServer, "TCP", "https", 4000, 4}, {kBob, "", "", 600, 6}});
}

TEST_F(UserTimeDestQueryTest, EmptyHourTakesTheWholeDay)
{
    // An empty hour takes the whole day but not the next day. https to the server adds
    // 5000+1000+70000+80000+90000 = 246000 bytes in 5+1+7+8+9 = 30 packets.
    Expect({kDay, "", kAlice, kAliceMac, TTrafficMode::Send, false},
           {{kServer, "TCP", "https", 246000, 30},
            {kBob, "ICMP", "TYPE8", 2000, 2},
            {kServer, "UDP", "domain", 300, 3},
            {kBob, "TCP", "7777", 100, 1}});
}

TEST_F(UserTimeDestQueryTest, HourAndUserAreValuesNotPatterns)
{
    // Wildcard characters and quotes in the hour, address, hardware address or day are compared
    // literally. None of these values exists, so each request gives an empty result.
    const TUserTimeDestQuery::TRequest requests[] = {
        {kDay, "%", kAlice, kAliceMac, TTrafficMode::Send, false},      // no wildcard through the hour
        {kDay, "0_", kAlice, kAliceMac, TTrafficMode::Send, false},
        {kDay, "08' or '1'='1", kAlice, kAliceMac, TTrafficMode::Send, false},
        {kDay, "08", "192.168.1.%", kAliceMac, TTrafficMode::Send, false},
        {kDay, "08", kAlice, "00-11-22-33-44-55' or 'a'='a", TTrafficMode::Send, false},
        {"2026/03/0_", "08", kAlice, kAliceMac, TTrafficMode::Send, false},
    };
    for (const auto& request : requests) {
        // The trace names the hour and address of the failing request.
        SCOPED_TRACE(request.Hour.toStdString() + " " + request.Ip.toStdString());
        Expect(request, {});
    }
}

}
