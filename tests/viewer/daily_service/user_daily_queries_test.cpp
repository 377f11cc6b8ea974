// Tests of the user daily queries: the day's users in both modes and the hour-by-hour rows.
#include "viewer/daily_service/user_daily_queries.h"
#include "viewer/query/statistics_model.h"
#include "support/qt_application.h"
#include "support/timed_traffic.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kDay = "2026/03/05";
using namespace timed_hosts;

class UserDailyQueriesTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        // Alice sends out at 08 and 10 and inside the LAN at 10; Bob sends less. The server
        // sends to Alice at 08 and to Bob at 09; one row is of another day.
        AddTimedTraffic(fixture, {kDay, "08:00:00", kAlice, kAliceMac, kServer, kServerMac, "out", 1000, 4});
        AddTimedTraffic(fixture, {kDay, "08:59:59", kAlice, kAliceMac, kServer, kServerMac, "out", 536, 2});
        AddTimedTraffic(fixture, {kDay, "10:15:00", kAlice, kAliceMac, kBob, kBobMac, "inout", 2048, 3});
        AddTimedTraffic(fixture, {kDay, "23:59:00", kAlice, kAliceMac, kServer, kServerMac, "out", 10, 1});
        AddTimedTraffic(fixture, {kDay, "09:00:00", kBob, kBobMac, kServer, kServerMac, "out", 700, 7});
        AddTimedTraffic(fixture, {kDay, "08:30:00", kServer, kServerMac, kAlice, kAliceMac, "in", 5000, 9});
        AddTimedTraffic(fixture, {kDay, "09:30:00", kServer, kServerMac, kBob, kBobMac, "in", 300, 3});
        AddTimedTraffic(fixture, {"2026/03/06", "08:00:00", kBob, kBobMac, kServer, kServerMac, "out", 99999, 9});
        fixture.AddLocalHost(kAlice, kAliceMac, "alice-pc");
    }

    TStatisticsTable Run(const TStatisticsQuery& query)
    {
        TTrafficStore database(fixture.Path(), {TStoreMode::Viewer});
        TStatisticsResult result = query.Run(database);
        EXPECT_TRUE(result.Ok) << result.Error;
        return std::move(result.Table);
    }

    // A moment on the fixture's day, for the clock of "today".
    static QDateTime OnDay(const char* day, int hour, int minute)
    {
        return QDateTime(QDate::fromString(QString::fromLatin1(day), QStringLiteral("yyyy/MM/dd")), QTime(hour, minute));
    }

    TViewerFixture fixture;
};

struct TUserRow {
    const char* Ip;
    const char* Mac;
    const char* Host;
    int64_t Volume;
    int64_t Packets;
};

void ExpectUsers(const TStatisticsTable& table, const std::vector<TUserRow>& expected)
{
    ASSERT_EQ(table.RowCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table.Value(i, "u_localip").toString(), expected[i].Ip);
        EXPECT_EQ(table.Value(i, "u_lmac").toString(), expected[i].Mac);
        EXPECT_EQ(table.Value(i, "lhost").toString(), expected[i].Host);
        EXPECT_EQ(table.Value(i, "csendlen").toLongLong(), expected[i].Volume);
        EXPECT_EQ(table.Value(i, "csendpacket").toLongLong(), expected[i].Packets);
    }
}

TEST_F(UserDailyQueriesTest, UsersOfTheDayInBothModes)
{
    // Send mode: the sending side of "out" and "inout", largest first.
    ExpectUsers(Run(TUserDayQuery(kDay, TTrafficMode::Send)),
                {{kAlice, kAliceMac, "alice-pc", 3594, 10}, {kBob, kBobMac, "", 700, 7}});
    // Receive mode: the receiving side of "in" and "inout" (Bob received Alice's LAN traffic).
    ExpectUsers(Run(TUserDayQuery(kDay, TTrafficMode::Receive)),
                {{kAlice, kAliceMac, "alice-pc", 5000, 9}, {kBob, kBobMac, "", 2348, 6}});
    // A day without traffic, and a date that tries to widen the statement.
    EXPECT_EQ(Run(TUserDayQuery("2026/03/07", TTrafficMode::Send)).RowCount(), 0u);
    EXPECT_EQ(Run(TUserDayQuery("2026/03/05' or '1'='1", TTrafficMode::Send)).RowCount(), 0u);
}

TEST_F(UserDailyQueriesTest, GridShowsVolumesWithSeparators)
{
    AddTimedTraffic(fixture, {"2026/03/08", "12:00:00", kAlice, kAliceMac, kServer, kServerMac, "out", 1536, 1});
    TStatisticsModel model;
    model.SetTable(Run(TUserDayQuery("2026/03/08", TTrafficMode::Send)));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), "1,536");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "電腦名稱");
}

// The hours of a table as (label, bytes, volume text).
struct THour {
    QString Label;
    int64_t Bytes;
    QString Text;
};

std::vector<THour> Hours(const TStatisticsTable& table)
{
    std::vector<THour> hours;
    for (std::size_t i = 0; i < table.RowCount(); ++i)
        hours.push_back({table.Value(i, "firsttime").toString(), table.Value(i, "csendlen").toLongLong(),
                         table.Value(i, "hourvolume").toString()});
    return hours;
}

TEST_F(UserDailyQueriesTest, PastDayHasEveryHourWithZeros)
{
    const std::vector<THour> hours =
        Hours(Run(TUserHoursQuery(kDay, kAlice, kAliceMac, TTrafficMode::Send, OnDay("2026/03/20", 9, 30))));
    ASSERT_EQ(hours.size(), 24u);
    for (int h = 0; h < 24; ++h) {
        SCOPED_TRACE(h);
        EXPECT_EQ(hours[h].Label, QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
        const int64_t bytes = h == 8 ? 1536 : h == 10 ? 2048 : h == 23 ? 10 : 0;
        EXPECT_EQ(hours[h].Bytes, bytes);
    }
    // 1000 + 536 bytes in hour 08, 08:59:59 included.
    EXPECT_EQ(hours[8].Text, "1.50K");
    EXPECT_EQ(hours[10].Text, "2.00K");
    EXPECT_EQ(hours[23].Text, "10");
    EXPECT_EQ(hours[9].Text, "0");
}

TEST_F(UserDailyQueriesTest, TodayStopsAtTheCurrentHour)
{
    // At 09:30 on the day itself, hours 00 to 09; the traffic of 10 and 23 is not shown.
    std::vector<THour> hours = Hours(Run(TUserHoursQuery(kDay, kAlice, kAliceMac, TTrafficMode::Send, OnDay(kDay, 9, 30))));
    ASSERT_EQ(hours.size(), 10u);
    EXPECT_EQ(hours.front().Label, "00");
    EXPECT_EQ(hours.back().Label, "09");
    EXPECT_EQ(hours[8].Bytes, 1536);
    // Just after midnight only hour 00 is left.
    hours = Hours(Run(TUserHoursQuery(kDay, kAlice, kAliceMac, TTrafficMode::Send, OnDay(kDay, 0, 1))));
    ASSERT_EQ(hours.size(), 1u);
    EXPECT_EQ(hours[0].Label, "00");
    EXPECT_EQ(hours[0].Bytes, 0);
    EXPECT_EQ(TUserHoursQuery::LastHour(kDay, OnDay(kDay, 23, 59)), 23);
    EXPECT_EQ(TUserHoursQuery::LastHour(kDay, OnDay("2026/03/04", 7, 0)), 23);
}

TEST_F(UserDailyQueriesTest, ReceiveModeFiltersOnTheReceivingSide)
{
    // Bob received 300 bytes at 09 from outside and 2048 at 10 from Alice inside the LAN; what
    // Bob sent (700 at 09) is not his received traffic.
    const std::vector<THour> hours =
        Hours(Run(TUserHoursQuery(kDay, kBob, kBobMac, TTrafficMode::Receive, OnDay("2026/04/01", 0, 0))));
    ASSERT_EQ(hours.size(), 24u);
    EXPECT_EQ(hours[9].Bytes, 300);
    EXPECT_EQ(hours[10].Bytes, 2048);
    int64_t total = 0;
    for (const THour& hour : hours) total += hour.Bytes;
    EXPECT_EQ(total, 2348);
}

TEST_F(UserDailyQueriesTest, UserWithoutTrafficHasNoRows)
{
    const struct {
        const char* Ip;
        const char* Mac;
        TTrafficMode Mode;
    } cases[] = {
        {kAlice, kBobMac, TTrafficMode::Send},                  // another card with the same address
        {kServer, kServerMac, TTrafficMode::Send},              // sent only "in" rows
        {kAlice, "00-11-22-33-44-55' or '1'='1", TTrafficMode::Send},
        {"192.168.1.99", kAliceMac, TTrafficMode::Receive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ip);
        EXPECT_EQ(Run(TUserHoursQuery(kDay, c.Ip, c.Mac, c.Mode, OnDay("2026/04/01", 0, 0))).RowCount(), 0u);
    }
}

TEST_F(UserDailyQueriesTest, TimeThatIsNoHourDoesNotShiftTheHours)
{
    // A stored first-seen time that does not start with an hour sorts before "00"; it must not
    // push the real hours out of their rows.
    AddTimedTraffic(fixture, {"2026/03/09", "", kAlice, kAliceMac, kServer, kServerMac, "out", 77, 1});
    AddTimedTraffic(fixture, {"2026/03/09", "07:10:00", kAlice, kAliceMac, kServer, kServerMac, "out", 1024, 1});
    const std::vector<THour> hours =
        Hours(Run(TUserHoursQuery("2026/03/09", kAlice, kAliceMac, TTrafficMode::Send, OnDay("2026/04/01", 0, 0))));
    ASSERT_EQ(hours.size(), 24u);
    EXPECT_EQ(hours[0].Bytes, 0);
    EXPECT_EQ(hours[7].Label, "07");
    EXPECT_EQ(hours[7].Bytes, 1024);
    EXPECT_EQ(hours[7].Text, "1.00K");
}

TEST_F(UserDailyQueriesTest, HourVolumesBeyondThirtyTwoBits)
{
    AddTimedTraffic(fixture, {"2026/03/10", "13:00:00", kAlice, kAliceMac, kServer, kServerMac, "out", 3'000'000'000LL, 1});
    const std::vector<THour> hours =
        Hours(Run(TUserHoursQuery("2026/03/10", kAlice, kAliceMac, TTrafficMode::Send, OnDay("2026/04/01", 0, 0))));
    ASSERT_EQ(hours.size(), 24u);
    EXPECT_EQ(hours[13].Bytes, 3'000'000'000LL);
    EXPECT_EQ(hours[13].Text, "2.79G");
}

}
