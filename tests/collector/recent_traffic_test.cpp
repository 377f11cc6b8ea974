// The recent-traffic data set and its calculated labels.
#include "recent_traffic.h"

#include "date_time.h"
#include "support/raw_connection.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

TEST(RecentTraffic, Labels)
{
    TTempFolder folder;
    TTrafficDatabase database(folder.File("t.sqlite"));
    ASSERT_TRUE(database.Open().Ok);
    const struct {
        const char* type;
        const char* service;
        const char* stype;
        const char* sname;
    } cases[] = {
        {"1", "8", "ICMP", "TYPE8"}, {"1", " 3 ", "ICMP", "TYPE3"}, {"6", "80", "TCP", "HTTP"},
        {"6", "8080", "TCP", "8080"}, {"17", "53", "UDP", "DNS"}, {"17", "49152", "UDP", "49152"},
        {"47", "0", "", ""},
    };
    for (const auto& c : cases) {
        TRecentTrafficRow row;
        row.Row.u_type = c.type;
        row.Row.u_service = c.service;
        CalculateRecentFields(row, database);
        EXPECT_EQ(row.u_stype, c.stype) << c.type << "/" << c.service;
        EXPECT_EQ(row.u_sname, c.sname) << c.type << "/" << c.service;
    }
}

TEST(RecentTraffic, TodaysRowsOfTheLastMinuteLatestFirst)
{
    TTempFolder folder;
    TTrafficDatabase database(folder.File("t.sqlite"));
    ASSERT_TRUE(database.Open().Ok);
    TRawConnection raw(folder.File("t.sqlite"));
    for (const char* row : {"'2026/12/12','10:00:10'", "'2026/12/12','10:00:59'", "'2026/12/12','09:59:30'",
                            "'2026/12/12','09:58:59'", "'2026/12/11','10:00:30'", "'2026/12/12','10:01:01'"})
        raw.Exec(std::string("insert into ov_traffic values (") + row +
                 ",'10.0.0.1','10.0.0.2','6','443',5,1,0,0,'10:00:00','1','00-00-00-00-00-01','00-00-00-00-00-02','out')");
    // The values above put the time in u_localip's place; fix the columns: date, firsttime.
    raw.Exec("update ov_traffic set u_firsttime = u_localip, u_localip = '10.0.0.1'");
    const auto rows = LoadRecentTraffic(database, EncodeDateTime({2026, 12, 12, 10, 1, 0, 0}));
    ASSERT_TRUE(rows.Ok) << rows.Error;
    std::vector<std::string> times;
    for (const auto& row : rows.Rows) times.push_back(row.Row.u_firsttime);
    EXPECT_EQ(times, (std::vector<std::string>{"10:00:59", "10:00:10"}));
    EXPECT_EQ(rows.Rows.front().u_sname, "HTTPS");
}

} // namespace
