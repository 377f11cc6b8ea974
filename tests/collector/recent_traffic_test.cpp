// The recent-traffic data set and its calculated labels.
#include "collector/recent_traffic.h"

#include "capture/date_time.h"
#include "support/raw_connection.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

TEST(RecentTraffic, Labels)
{
    TTempFolder folder;
    // An opened store is passed to CalculateRecentFields for each case.
    TTrafficStore database(folder.File("t.sqlite"));
    ASSERT_TRUE(database.Open().Ok);
    TServiceNames names;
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
        // Protocol number 1, 6 or 17 gives ICMP, TCP or UDP. ICMP labels are "TYPE" and the
        // number, with blanks trimmed (" 3 " gives TYPE3). Known ports get upper-case names, other
        // ports stay as numbers, and protocol 47 leaves both labels empty.
        CalculateRecentFields(row, database, names);
        EXPECT_EQ(row.u_stype, c.stype) << c.type << "/" << c.service;
        EXPECT_EQ(row.u_sname, c.sname) << c.type << "/" << c.service;
    }
}

TEST(RecentTraffic, TodaysRowsOfTheLastMinuteLatestFirst)
{
    TTempFolder folder;
    TTrafficStore database(folder.File("t.sqlite"));
    ASSERT_TRUE(database.Open().Ok);
    TRawConnection raw(folder.File("t.sqlite"));
    const struct {
        const char* date;
        const char* firstTime;
    } stored[] = {{"2026/12/12", "10:00:10"}, {"2026/12/12", "10:00:59"}, {"2026/12/12", "09:59:30"},
                {"2026/12/12", "09:58:59"}, {"2026/12/11", "10:00:30"}, {"2026/12/12", "10:01:01"}};
    // Each row is TCP to port 443; only its date and first time differ.
    for (const auto& row : stored)
        ASSERT_EQ(raw.Exec(std::string("insert into ov_traffic values ('") + row.date +
                           "','10.0.0.1','10.0.0.2','6','443',5,1,0,0,'" + row.firstTime +
                           "','10:01:00','1','00-00-00-00-00-01','00-00-00-00-00-02','out')"),
                  "");
    TServiceNames names;
    // At 10:01:00 on 2026/12/12, only 10:00:10 and 10:00:59 qualify. 09:59:30 and 09:58:59 are too
    // old, 10:00:30 is the day before, and 10:01:01 lies after the given time.
    const auto rows = LoadRecentTraffic(database, names, EncodeDateTime({2026, 12, 12, 10, 1, 0, 0}));
    ASSERT_TRUE(rows.Ok) << rows.Error;
    std::vector<std::string> times;
    for (const auto& row : rows.Rows) times.push_back(row.Row.u_firsttime);
    EXPECT_EQ(times, (std::vector<std::string>{"10:00:59", "10:00:10"}));
    // Type 6 with service 443 gives the label HTTPS.
    EXPECT_EQ(rows.Rows.front().u_sname, "HTTPS");
}

} // namespace
