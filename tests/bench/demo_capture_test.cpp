// The demo capture, replayed by the collector: today's hours, every direction, users and services.
#include "bench/demo_capture.h"

#include "collector/replay.h"
#include "support/raw_connection.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs in Taipei time (UTC+8, no daylight saving), so the local dates below are fixed.
class DemoCaptureTest : public ::testing::Test {
protected:
    // Writes the capture ending at `end` and replays it as `make demo-data` does.
    TReplaySummary Replay(int64_t end, int hours = 6)
    {
        demo::TDemoOptions options;
        options.EndSeconds = end;
        options.Hours = hours;
        records_ = demo::TDemoCapture(options).Records();
        capfile::WriteFile(folder_.File("demo.pcap"), capfile::PcapBytes(records_));
        TReplayOptions replay;
        replay.CapturePath = folder_.File("demo.pcap");
        replay.DatabasePath = database();
        TLocalPrefixList prefixes;
        prefixes.LoadFromText(demo::kDemoPrefixes);
        return RunReplay(replay, prefixes);
    }

    std::string database() const { return folder_.File("demo.sqlite"); }

    TScopedTimeZone taipei_{"Asia/Taipei"};
    TTempFolder folder_;
    std::vector<capfile::Record> records_;
};

constexpr int64_t kAfternoon = 1'797'058'800;   // 2026-12-12 15:00:00 Taipei time
constexpr int64_t kJustAfterMidnight = 1'797'091'320;   // 2026-12-13 00:02:00

TEST_F(DemoCaptureTest, TheReplayGivesEveryViewSomethingToShow)
{
    const TReplaySummary summary = Replay(kAfternoon);
    ASSERT_TRUE(summary.Ok) << summary.Error;
    EXPECT_EQ(summary.PacketsRead, records_.size());
    TRawConnection db(database());
    EXPECT_EQ(db.Rows("select distinct u_date from ov_traffic"), (TTextRows{{"2026/12/12"}}));
    // Busy stretches every 20 minutes from 09:00 to 15:00 give each of these hours rows of its own.
    EXPECT_EQ(db.Rows("select distinct substr(u_firsttime, 1, 2) from ov_traffic order by 1"),
              (TTextRows{{"09"}, {"10"}, {"11"}, {"12"}, {"13"}, {"14"}}));
    EXPECT_LE(db.Scalar("select max(u_lasttime) from ov_traffic"), "15:00:00");
    EXPECT_EQ(db.Rows("select u_dir from ov_traffic group by u_dir order by 1"), (TTextRows{{"in"}, {"inout"}, {"out"}}));
    EXPECT_EQ(db.Rows("select distinct u_service from ov_traffic where u_type = '1' order by 1"),
              (TTextRows{{"11"}, {"3"}, {"8"}}));
    // Dual-stack workstations: web and pings over IPv6 too, and neighbour discovery.
    EXPECT_EQ(db.Rows("select distinct u_service from ov_traffic where u_type = '58' order by 1"),
              (TTextRows{{"128"}, {"135"}, {"136"}}));
    EXPECT_NE(db.Scalar("select count(*) from ov_traffic where u_localip like '2001:db8:1::%' and u_type = '6' and u_dir = 'out'"), "0");
    EXPECT_NE(db.Scalar("select count(*) from ov_traffic where u_remoteip like '2001:db8:1::%' and u_dir = 'in'"), "0");
    for (const char* service : {"443", "80", "53", "123", "445", "3389", "137", "1900", "9100"})
        EXPECT_NE(db.Scalar(std::string("select count(*) from ov_traffic where u_service = '") + service + "'"), "0")
            << service;
    // Every workstation sends out and is registered as a local host, once per address family.
    EXPECT_EQ(db.Scalar("select count(distinct u_localip) from ov_traffic where u_dir = 'out' and u_localip not like '%:%'"),
              std::to_string(demo::TDemoCapture::kWorkstations));
    EXPECT_EQ(db.Scalar("select count(*) from ov_localip where u_lip not like '%:%'"),
              std::to_string(demo::TDemoCapture::kWorkstations));
    EXPECT_EQ(db.Scalar("select count(*) from ov_localip"),
              db.Scalar("select count(distinct u_localip || u_lmac) from ov_traffic where u_dir = 'out'"));
    // The file server only answers inside the office: a receiving and sending user in inout rows.
    EXPECT_NE(db.Scalar("select count(*) from ov_traffic where u_localip = '192.168.1.2' and u_dir = 'inout'"), "0");
}

TEST_F(DemoCaptureTest, NothingIsStampedBeforeTodayShortlyAfterMidnight)
{
    const TReplaySummary summary = Replay(kJustAfterMidnight);
    ASSERT_TRUE(summary.Ok) << summary.Error;
    ASSERT_FALSE(records_.empty());
    EXPECT_GE(records_.front().Seconds, kJustAfterMidnight - 120);
    EXPECT_EQ(TRawConnection(database()).Rows("select distinct u_date from ov_traffic"), (TTextRows{{"2026/12/13"}}));
}

TEST_F(DemoCaptureTest, TheSameEndGivesTheSameCapture)
{
    demo::TDemoOptions options;
    options.EndSeconds = kAfternoon;
    options.Hours = 1;
    const std::vector<uint8_t> first = capfile::PcapBytes(demo::TDemoCapture(options).Records());
    EXPECT_EQ(first, capfile::PcapBytes(demo::TDemoCapture(options).Records()));
    options.EndSeconds += 60;
    EXPECT_NE(first, capfile::PcapBytes(demo::TDemoCapture(options).Records()));
}

} // namespace
