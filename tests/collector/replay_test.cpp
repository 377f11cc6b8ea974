// Replay of capture files into the traffic database: rows, their order and text forms, flush
// times on the capture clock, locks and bad files; the rows and a lock on SQLite and PostgreSQL.
#include "collector/replay.h"

#include "capture/link_layer.h"

#include "support/backend_database.h"
#include "support/capture_file_writer.h"
#include "support/frame_builder.h"
#include "support/raw_connection.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"
#include "support/traffic_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

namespace {

using namespace frames;
using namespace std::chrono_literals;

const Mac kHostA{0x02, 0x00, 0x00, 0x00, 0x00, 0x0A};
const Mac kHostB{0x02, 0x00, 0x00, 0x00, 0x00, 0x14};
const Mac kGateway{0x02, 0x00, 0x00, 0x00, 0x00, 0xFE};
const Ipv4 kA{192, 168, 1, 10};
const Ipv4 kB{192, 168, 1, 20};
const Ipv4 kDns{8, 8, 8, 8};
const Ipv4 kWeb{93, 184, 216, 34};

// Runs with the time zone set to Taipei (UTC+8, no daylight saving).
class ReplayTest : public ::testing::Test {
protected:

    // A record stamped `offset` seconds after 2026-12-11 23:58:30 Taipei time.
    static capfile::Record At(double offset, std::vector<uint8_t> frame)
    {
        const double stamp = 1'797'004'710.0 + offset;   // 2026-12-11 15:58:30 UTC
        capfile::Record record;
        record.Seconds = static_cast<uint32_t>(stamp);
        record.Microseconds = static_cast<uint32_t>(std::llround((stamp - std::floor(stamp)) * 1e6));
        record.Bytes = std::move(frame);
        return record;
    }

    static std::vector<uint8_t> Frame(const Mac& from, const Mac& to, IpFields ip, const std::vector<uint8_t>& transport)
    {
        return EthernetFrame(to, from, 0x0800, Ipv4Datagram(ip, transport));
    }

    // `minutes` flush intervals from 23:58:30 on, each with `perMinute` destinations of their own
    // (one row each), sent by host A.
    static std::vector<capfile::Record> ManyConversations(int minutes, int perMinute)
    {
        std::vector<capfile::Record> records;
        for (int minute = 0; minute < minutes; ++minute)
            for (int i = 0; i < perMinute; ++i) {
                const int n = minute * perMinute + i;
                const Ipv4 destination{10, 200, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
                records.push_back(At(minute * 61.0 + 1 + i * 50.0 / perMinute,
                                     Frame(kHostA, kGateway, {kA, destination, 17}, UdpDatagram(40000, 53))));
            }
        return records;
    }

    TReplaySummary Replay(const std::vector<capfile::Record>& records, TReplayOptions options = {})
    {
        return ReplayFile(capfile::PcapBytes(records), options);
    }

    TReplaySummary ReplayFile(const std::vector<uint8_t>& bytes, TReplayOptions options = {},
                              const std::string& prefixLines = "192.168.1.0\n")
    {
        capfile::WriteFile(folder_.File("capture.pcap"), bytes);
        options.CapturePath = folder_.File("capture.pcap");
        options.DatabasePath = DatabasePath();
        options.Database.BusyTimeout = 100ms;
        TLocalPrefixList prefixes;
        prefixes.LoadFromText(prefixLines);
        return RunReplay(options, prefixes);
    }

    // Sent bytes and packets per (sender, receiver, service, protocol), and the direction.
    using TKey = std::tuple<std::string, std::string, std::string, std::string>;
    struct TSums {
        int64_t Bytes = 0;
        int64_t Packets = 0;
        std::string Direction;
        bool operator==(const TSums&) const = default;
    };

    // A few minutes of generated office traffic, `ipv6Share` of its conversations over IPv6,
    // with what each frame must be accounted as.
    static std::pair<std::vector<uint8_t>, std::map<TKey, TSums>> MixedTraffic(double ipv6Share, bool countIpv6)
    {
        frames::StreamOptions options;
        options.LocalHosts = 50;
        options.RemoteHosts = 300;
        options.Conversations = 1500;
        options.FramesPerSecond = 150;
        options.Ipv6Share = ipv6Share;
        return StreamTraffic(options, 30'000, countIpv6);
    }

    // `frames` frames of the stream, headers only, from 23:58:30, with what each frame must be
    // accounted as.
    static std::pair<std::vector<uint8_t>, std::map<TKey, TSums>> StreamTraffic(frames::StreamOptions options, int frames,
                                                                                bool countIpv6)
    {
        options.Payloads = false;
        options.StartSeconds = 1'797'004'710.0;
        frames::TrafficStream stream(options);
        std::vector<uint8_t> bytes = capfile::PcapHeader();
        std::map<TKey, TSums> truth;
        for (int i = 0; i < frames; ++i) {
            const frames::StreamFrame& frame = stream.Next();
            capfile::AppendPcapRecord(bytes, capfile::Record{frame.Seconds, frame.Microseconds, frame.WireLength, frame.Bytes});
            if (!countIpv6 && frame.Source.find(':') != std::string::npos) continue;
            TSums& sums = truth[{frame.Source, frame.Destination, std::to_string(frame.Service), std::to_string(frame.Protocol)}];
            sums.Bytes += frame.WireLength;
            sums.Packets += 1;
            // Local hosts are 10.1.0.x and 2001:db8:10::/64; the generator has no traffic between two.
            const bool local = frame.Source.rfind("10.1.0.", 0) == 0 || frame.Source.rfind("2001:db8:10:", 0) == 0;
            sums.Direction = local ? "out" : "in";
        }
        return {std::move(bytes), std::move(truth)};
    }

    std::map<TKey, TSums> StoredSums()
    {
        std::map<TKey, TSums> stored;
        for (const auto& row : Rows("select u_localip, u_remoteip, u_service, u_type, sum(u_sendlen), sum(u_sendpacket), "
                                    "min(u_dir), count(distinct u_dir) from ov_traffic group by 1, 2, 3, 4"))
            stored[{row[0], row[1], row[2], row[3]}] = TSums{std::stoll(row[4]), std::stoll(row[5]), row[7] == "1" ? row[6] : "several"};
        return stored;
    }

    // The --db of the replays: traffic.sqlite in the test's folder, or the database of a test
    // that runs on both backends.
    std::string DatabasePath() const { return database_ ? database_->Path() : folder_.File("traffic.sqlite"); }
    TTextRows Rows(const std::string& statement)
    {
        return database_ ? database_->Rows(statement) : TRawConnection(DatabasePath()).Rows(statement);
    }

    TScopedTimeZone taipei_{"Asia/Taipei"};
    TTempFolder folder_;
    std::optional<TBackendDatabase> database_;
};

// Replays through the database layer on both backends, each test with a database of its own.
class ReplayOnEachBackend : public ReplayTest, public ::testing::WithParamInterface<TBackend> {
protected:
    void SetUp() override
    {
        if (const std::string missing = BackendMissing(GetParam()); !missing.empty()) GTEST_SKIP() << missing;
        database_.emplace(GetParam());
    }

    TBackendDatabase& Database() { return *database_; }
    // Every table emptied, as a new database would be.
    void Empty()
    {
        if (Database().Postgres()) {
            ASSERT_EQ(Database().Exec("truncate ov_traffic, ov_localip"), "");
        } else {
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(DatabasePath() + suffix);
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Backends, ReplayOnEachBackend, BothBackends(), BackendName);

// A replay of mixed IPv4 and IPv6 traffic stores, key by key, what was sent, with its direction
// from both kinds of prefix line; with IPv6 switched off, only the IPv4 keys.
TEST_P(ReplayOnEachBackend, MixedTrafficMatchesItsGroundTruthKeyByKey)
{
    for (const bool countIpv6 : {false, true}) {
        if (countIpv6) Empty();
        const auto [capture, truth] = MixedTraffic(0.4, countIpv6);
        TReplayOptions options;
        options.DecodeIpv6 = countIpv6;
        const TReplaySummary summary = ReplayFile(capture, options, "10.1.0.0\n2001:db8:10::/64\n");
        ASSERT_TRUE(summary.Ok) << summary.Error;
        EXPECT_EQ(summary.MalformedFrames, 0u);
        EXPECT_GE(summary.Flushes, 3u);
        const std::map<TKey, TSums> stored = StoredSums();
        std::size_t ipv6Keys = 0;
        for (const auto& [key, sums] : truth) {
            const auto found = stored.find(key);
            ASSERT_NE(found, stored.end()) << std::get<0>(key) << " > " << std::get<1>(key) << " " << std::get<2>(key);
            EXPECT_EQ(found->second, sums) << std::get<0>(key) << " > " << std::get<1>(key) << " " << std::get<2>(key);
            ipv6Keys += std::get<0>(key).find(':') != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(stored.size(), truth.size());
        if (countIpv6) {
            // About 40 % of the keys, so that the IPv6 side of every rule was exercised.
            EXPECT_GT(ipv6Keys * 100, truth.size() * 30);
            EXPECT_LT(ipv6Keys * 100, truth.size() * 50);
        } else {
            EXPECT_EQ(ipv6Keys, 0u);
        }
    }
    // The IPv6 senders are registered as local hosts like the IPv4 ones.
    EXPECT_GT(std::stoi(Database().Scalar("select count(*) from ov_localip where u_lip like '2001:db8:10::%'")), 0);
}

// A minute of short flows, a new key every other frame: the aggregator's records, hot entries and
// index all grow, past the size from which the accounting loop fetches keys ahead, and every key
// keeps its own sums.
TEST_F(ReplayTest, AMinuteOfManyNewKeysMatchesItsGroundTruthKeyByKey)
{
    frames::StreamOptions options;
    options.NewKeyEvery = 2;
    options.FramesPerSecond = 1500;   // 40 seconds: one flush
    const auto [capture, truth] = StreamTraffic(options, 60'000, true);
    ASSERT_EQ(truth.size(), 30'000u);
    const TReplaySummary summary = ReplayFile(capture, {}, "10.1.0.0\n");
    ASSERT_TRUE(summary.Ok) << summary.Error;
    EXPECT_EQ(summary.Flushes, 1u);
    EXPECT_EQ(summary.RowsWritten, truth.size());
    EXPECT_EQ(StoredSums(), truth);
}

TEST_P(ReplayOnEachBackend, WritesTheExpectedRowsAcrossAFlushAndMidnight)
{
    const std::vector<capfile::Record> records{
        // First interval: the clock anchors at 23:58:30.5.
        At(0.5, Frame(kHostA, kGateway, {kA, kDns, 17}, UdpDatagram(40000, 53, Bytes(30)))),             // 72 bytes
        At(0.7, Frame(kGateway, kHostA, {kDns, kA, 17}, UdpDatagram(53, 40000, Bytes(60)))),             // 102
        At(1.2, Frame(kHostA, kGateway, {kA, kWeb, 6}, TcpSegment(50000, 443, 0x02))),                   // 60 padded
        At(1.3, Frame(kGateway, kHostA, {kWeb, kA, 6}, TcpSegment(443, 50000, 0x12))),                   // 60
        At(2.0, Frame(kHostA, kHostB, {kA, kB, 1}, IcmpMessage(8, 0, Bytes(32)))),                       // 74
        At(2.1, Frame(kHostB, kHostA, {kB, kA, 1}, IcmpMessage(0, 0, Bytes(32)))),                       // 74
        At(5.0, Frame(kHostA, kGateway, {kA, kWeb, 6}, TcpSegment(50000, 443, 0x18, Bytes(1000)))),      // 1054
        At(6.0, EthernetFrame(kGateway, kHostA, 0x0806, Bytes(28))),                                      // ARP: no row
        At(7.0, Frame(kHostA, kGateway, {kA, {224, 0, 0, 1}, 2}, Bytes(8))),                             // IGMP: no row
        // 23:59:32.1: the 61st tick (23:59:31.5) flushed the first interval just before.
        At(62.1, Frame(kHostA, kGateway, {kA, kDns, 17}, UdpDatagram(40001, 53, Bytes(10)))),            // 52 -> 60
        At(80.0, Frame(kHostB, kHostA, {kB, kA, 6}, TcpSegment(50001, 445, 0x02))),                      // 60
        At(100.0, Frame(kHostB, kGateway, {kB, kWeb, 6}, TcpSegment(51000, 80, 0x18, Bytes(200)))),      // 254, 00:00:10
        // 00:00:40: the tick of 00:00:32.5 flushed the second interval, dated the new day.
        At(130.0, Frame(kGateway, kHostB, {kDns, kB, 17}, UdpDatagram(53, 51001, Bytes(100)))),          // 142
    };
    const TReplaySummary summary = Replay(records);
    ASSERT_TRUE(summary.Ok) << summary.Error;
    EXPECT_EQ(summary.PacketsRead, records.size());
    EXPECT_EQ(summary.Flushes, 3u);
    EXPECT_EQ(summary.RowsWritten, 10u);

    const std::string a = "02-00-00-00-00-0A", b = "02-00-00-00-00-14", gw = "02-00-00-00-00-FE";
    const TTextRows expected{
        {"2026/12/11", "8.8.8.8", "192.168.1.10", "17", "53", "102", "1", "0", "0", "23:58:30", "23:58:30", "1", gw, a, "in"},
        {"2026/12/11", "93.184.216.34", "192.168.1.10", "6", "443", "60", "1", "0", "0", "23:58:31", "23:58:31", "1", gw, a, "in"},
        {"2026/12/11", "192.168.1.10", "8.8.8.8", "17", "53", "72", "1", "0", "0", "23:58:30", "23:58:30", "1", a, gw, "out"},
        {"2026/12/11", "192.168.1.10", "93.184.216.34", "6", "443", "1114", "2", "0", "0", "23:58:31", "23:58:35", "1", a, gw, "out"},
        {"2026/12/11", "192.168.1.10", "192.168.1.20", "1", "8", "74", "1", "0", "0", "23:58:32", "23:58:32", "1", a, b, "inout"},
        {"2026/12/11", "192.168.1.20", "192.168.1.10", "1", "8", "74", "1", "0", "0", "23:58:32", "23:58:32", "1", b, a, "inout"},
        {"2026/12/12", "192.168.1.10", "8.8.8.8", "17", "53", "60", "1", "0", "0", "23:59:32", "23:59:32", "1", a, gw, "out"},
        {"2026/12/12", "192.168.1.20", "93.184.216.34", "6", "80", "254", "1", "0", "0", "00:00:10", "00:00:10", "1", b, gw, "out"},
        {"2026/12/12", "192.168.1.20", "192.168.1.10", "6", "445", "60", "1", "0", "0", "23:59:50", "23:59:50", "1", b, a, "inout"},
        {"2026/12/12", "8.8.8.8", "192.168.1.20", "17", "53", "142", "1", "0", "0", "00:00:40", "00:00:40", "1", gw, b, "in"},
    };
    EXPECT_EQ(Rows("select u_date, u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_reclen, u_recpacket, "
                   "u_firsttime, u_lasttime, u_inside, u_lmac, u_rhost, u_dir from ov_traffic order by " +
                   Database().TrafficOrder()),
              expected);
    EXPECT_EQ(Rows("select u_lip, u_lmac, u_lhost from ov_localip order by u_lid"),
              (TTextRows{{"192.168.1.10", a, ""}, {"192.168.1.20", b, ""}}));
}

TEST_F(ReplayTest, TimeStampsThatJumpDoNotHangOrLosePackets)
{
    const std::vector<capfile::Record> records{
        At(0, Frame(kHostA, kGateway, {kA, kDns, 17}, UdpDatagram(40000, 53))),
        At(10 * 365 * 86400.0, Frame(kHostA, kGateway, {kA, kDns, 17}, UdpDatagram(40000, 53))),    // ten years on
        At(-20 * 365 * 86400.0, Frame(kHostA, kGateway, {kA, kDns, 17}, UdpDatagram(40000, 53))),   // twenty back
        At(-20 * 365 * 86400.0 + 0.5, Frame(kHostA, kGateway, {kA, kDns, 17}, UdpDatagram(40000, 53))),
    };
    const auto started = std::chrono::steady_clock::now();
    const TReplaySummary summary = Replay(records);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    ASSERT_TRUE(summary.Ok) << summary.Error;
    TRawConnection raw(folder_.File("traffic.sqlite"));
    EXPECT_EQ(raw.Scalar("select sum(u_sendpacket) from ov_traffic"), "4");
    EXPECT_EQ(summary.Flushes, 2u);   // at the jump forward, and at the end
}

// A lock is waited out, whether it meets the batches or already the first opening of a file
// that still needs WAL mode and its tables.
TEST_F(ReplayTest, WaitsForALockedDatabaseThenWritesEverything)
{
    const std::vector<capfile::Record> records{
        At(0, Frame(kHostA, kGateway, {kA, kDns, 17}, UdpDatagram(40000, 53))),
        At(70, Frame(kHostA, kGateway, {kA, kDns, 17}, UdpDatagram(40000, 53))),
    };
    for (const bool prepared : {true, false}) {
        std::filesystem::remove(folder_.File("traffic.sqlite"));
        if (prepared) {
            TTrafficStore prepare(folder_.File("traffic.sqlite"));
            ASSERT_TRUE(prepare.Open().Ok);
        }
        TRawConnection blocker(folder_.File("traffic.sqlite"));
        blocker.WaitForLocks(5000);
        ASSERT_EQ(blocker.Exec("begin immediate"), "");
        if (!prepared) {
            ASSERT_EQ(blocker.Exec("create table other (a)"), "");
        }
        // The lock goes once the replay has met it and said that it waits.
        std::mutex mutex;
        std::condition_variable said;
        bool metLock = false;
        std::thread release([&] {
            std::unique_lock held(mutex);
            said.wait_for(held, 20s, [&] { return metLock; });
            blocker.Exec("commit");
        });
        TReplayOptions options;
        options.WritePatience = 20s;
        options.Log = [&](const std::string& line) {
            if (line.find("locked") == std::string::npos) return;
            const std::lock_guard held(mutex);
            metLock = true;
            said.notify_one();
        };
        const TReplaySummary summary = Replay(records, options);
        release.join();
        EXPECT_TRUE(metLock) << prepared;
        ASSERT_TRUE(summary.Ok) << summary.Error;
        EXPECT_EQ(summary.RowsWritten, 2u);
        EXPECT_EQ(blocker.Scalar("select count(*) from ov_traffic"), "2");
    }
}

TEST_P(ReplayOnEachBackend, GivesUpOnADatabaseLockedForLongerThanItsPatience)
{
    const std::vector<capfile::Record> records{
        At(0, Frame(kHostA, kGateway, {kA, kDns, 17}, UdpDatagram(40000, 53))),
        At(0, Frame(kHostA, kGateway, {kA, kWeb, 6}, TcpSegment(1, 80, 0))),
    };
    {
        TTrafficStore prepare(DatabasePath());
        ASSERT_TRUE(prepare.Open().Ok);
    }
    TTrafficWriteLock lock(Database());
    TReplayOptions options;
    options.WritePatience = 500ms;
    const TReplaySummary summary = Replay(records, options);
    EXPECT_FALSE(summary.Ok);
    EXPECT_EQ(summary.RowsNotWritten, 2u);
    EXPECT_NE(summary.Error.find("2 traffic rows were not written"), std::string::npos) << summary.Error;
    EXPECT_NE(summary.Error.find(lock.Refusal()), std::string::npos) << summary.Error;
    lock.Release();
    EXPECT_EQ(Database().Scalar("select count(*) from ov_traffic"), "0");
}

// A database that fills up part-way (as a full disk would): every row is either stored or
// counted as not written, the flushes after the failure included.
TEST_F(ReplayTest, AFullDatabaseCountsEveryRowNotWritten)
{
    const std::vector<capfile::Record> records = ManyConversations(20, 300);
    const TReplaySummary complete = Replay(records);
    ASSERT_TRUE(complete.Ok) << complete.Error;
    ASSERT_EQ(complete.RowsWritten, 6000u);
    for (const char* file : {"traffic.sqlite", "traffic.sqlite-wal", "traffic.sqlite-shm"})
        std::filesystem::remove(folder_.File(file));

    TReplayOptions options;
    options.Database.MaxPageCount = 60;   // the tables and about a quarter of the rows
    options.WritePatience = 300ms;
    const TReplaySummary summary = Replay(records, options);
    EXPECT_FALSE(summary.Ok);
    EXPECT_GT(summary.RowsWritten, 0u);
    EXPECT_GT(summary.RowsNotWritten, 0u);
    EXPECT_EQ(summary.RowsWritten + summary.RowsNotWritten, 6000u);
    EXPECT_EQ(summary.Lost.GivenUp + summary.Lost.Dropped, summary.RowsNotWritten);
    EXPECT_NE(summary.Error.find(std::to_string(summary.RowsNotWritten) + " traffic rows were not written"),
              std::string::npos) << summary.Error;
    EXPECT_NE(summary.Error.find("database or disk is full"), std::string::npos) << summary.Error;
    TRawConnection raw(folder_.File("traffic.sqlite"));
    EXPECT_EQ(raw.Scalar("select count(*) from ov_traffic"), std::to_string(summary.RowsWritten));
}

// Replaying into a file that already holds rows of the capture's dates is refused unless
// appending is asked for; a capture of other dates is taken.
TEST_F(ReplayTest, ASecondReplayOfTheSameDatesIsRefusedUnlessAppending)
{
    const std::vector<capfile::Record> records = ManyConversations(3, 2);   // 2026/12/11 and 2026/12/12
    ASSERT_TRUE(Replay(records).Ok);
    TRawConnection raw(folder_.File("traffic.sqlite"));
    ASSERT_EQ(raw.Scalar("select count(*) from ov_traffic"), "6");

    const TReplaySummary again = Replay(records);
    EXPECT_FALSE(again.Ok);
    EXPECT_FALSE(again.Opened);
    EXPECT_NE(again.Error.find("already holds traffic dated 2026/12/11, 2026/12/12, within the capture's time range "
                               "(2026/12/11 to 2026/12/12)"),
              std::string::npos) << again.Error;
    EXPECT_EQ(raw.Scalar("select count(*) from ov_traffic"), "6");

    TReplayOptions append;
    append.Append = true;
    ASSERT_TRUE(Replay(records, append).Ok);
    EXPECT_EQ(raw.Scalar("select count(*) from ov_traffic"), "12");

    raw.Exec("update ov_traffic set u_date = '2026/11/30'");   // the file now holds another day only
    ASSERT_TRUE(Replay(records).Ok);
    EXPECT_EQ(raw.Scalar("select count(*) from ov_traffic"), "18");
}

// Reaching the key budget flushes early, stamped with the capture's time; the minute flushes
// keep their own rhythm and every packet lands in some row.
TEST_F(ReplayTest, TheKeyBudgetFlushesEarly)
{
    const std::vector<capfile::Record> records = ManyConversations(2, 7);
    TReplayOptions options;
    options.KeyBudget = 3;
    const TReplaySummary summary = Replay(records, options);
    ASSERT_TRUE(summary.Ok) << summary.Error;
    EXPECT_EQ(summary.RowsWritten, 14u);
    // Each minute: two early flushes of three keys, then the minute's (or the file's end) flush of one.
    EXPECT_EQ(summary.EarlyFlushes, 4u);
    EXPECT_EQ(summary.Flushes, 6u);
    TRawConnection raw(folder_.File("traffic.sqlite"));
    EXPECT_EQ(raw.Scalar("select count(distinct u_remoteip) from ov_traffic"), "14");
    EXPECT_EQ(raw.Scalar("select sum(u_sendpacket) from ov_traffic"), "14");
}

// The same two packets over every kind of link: the rows differ only in the stored lengths
// (each link's own wire length) and in the hardware addresses the link has.
TEST_F(ReplayTest, EveryLinkTypeReplaysToExactRows)
{
    namespace lt = link_type;
    const auto out = Ipv4Datagram({kA, kDns, 17}, UdpDatagram(40000, 53, Bytes(30)));   // 58 bytes
    const auto in = Ipv4Datagram({kDns, kA, 17}, UdpDatagram(53, 40000, Bytes(60)));    // 88 bytes
    const std::string a = "02-00-00-00-00-0A", gw = "02-00-00-00-00-FE", zero = "00-00-00-00-00-00";
    auto records = [&](const std::vector<uint8_t>& sent, const std::vector<uint8_t>& received) {
        return std::vector<capfile::Record>{At(0.5, sent), At(0.7, received)};
    };
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        int header;                      // link header bytes counted in the stored length
        std::string sentFrom, sentTo;    // u_lmac and u_rhost of the sent packet's row
        std::string receivedFrom, receivedTo;
    } cases[] = {
        {"ethernet", capfile::PcapBytes(records(EthernetFrame(kGateway, kHostA, 0x0800, out, false),
                                                EthernetFrame(kHostA, kGateway, 0x0800, in, false))),
         14, a, gw, gw, a},
        {"802.1q", capfile::PcapBytes(records(TaggedEthernetFrame(kGateway, kHostA, {{0x8100, 5}}, 0x0800, out),
                                              TaggedEthernetFrame(kHostA, kGateway, {{0x8100, 5}}, 0x0800, in))),
         18, a, gw, gw, a},
        {"802.1ad", capfile::PcapBytes(records(TaggedEthernetFrame(kGateway, kHostA, {{0x88A8, 9}, {0x8100, 5}}, 0x0800, out),
                                               TaggedEthernetFrame(kHostA, kGateway, {{0x88A8, 9}, {0x8100, 5}}, 0x0800, in))),
         22, a, gw, gw, a},
        {"linux-sll", capfile::PcapBytes(records(LinuxSllFrame(4, kHostA, 0x0800, out), LinuxSllFrame(0, kGateway, 0x0800, in)),
                                         lt::kLinuxSll),
         16, a, zero, gw, zero},
        {"linux-sll2", capfile::PcapBytes(records(LinuxSll2Frame(4, kHostA, 0x0800, out), LinuxSll2Frame(0, kGateway, 0x0800, in)),
                                          lt::kLinuxSll2),
         20, a, zero, gw, zero},
        {"raw", capfile::PcapBytes(records(out, in), lt::kRaw), 0, zero, zero, zero, zero},
        {"ipv4", capfile::PcapBytes(records(out, in), lt::kIpv4), 0, zero, zero, zero, zero},
        {"null", capfile::PcapBytes(records(LoopbackFrame(2, false, out), LoopbackFrame(2, false, in)), lt::kNull), 4, zero,
         zero, zero, zero},
        {"null-swapped", capfile::PcapBytes(records(LoopbackFrame(2, true, out), LoopbackFrame(2, true, in)), lt::kNull), 4,
         zero, zero, zero, zero},
        {"loop", capfile::PcapBytes(records(LoopbackFrame(2, true, out), LoopbackFrame(2, true, in)), lt::kLoop), 4, zero,
         zero, zero, zero},
        {"ppp", capfile::PcapBytes(records(PppFrame(true, false, 0x21, out), PppFrame(true, false, 0x21, in)), lt::kPpp), 4,
         zero, zero, zero, zero},
        {"ppp-serial", capfile::PcapBytes(records(PppFrame(true, false, 0x21, out), PppFrame(true, false, 0x21, in)),
                                          lt::kPppSerial),
         4, zero, zero, zero, zero},
        {"c-hdlc", capfile::PcapBytes(records(CiscoHdlcFrame(0x0F, 0x0800, out), CiscoHdlcFrame(0x0F, 0x0800, in)), lt::kCHdlc),
         4, zero, zero, zero, zero},
        {"raw-big-endian-nanoseconds", capfile::PcapBytes(records(out, in), capfile::PcapFormat{lt::kRaw, true, true}), 0,
         zero, zero, zero, zero},
        {"pcapng-raw", capfile::PcapngBytes(records(out, in), lt::kRaw), 0, zero, zero, zero, zero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder_.File("traffic.sqlite"));
        const TReplaySummary summary = ReplayFile(c.file);
        ASSERT_TRUE(summary.Ok) << summary.Error;
        EXPECT_EQ(summary.PacketsRead, 2u);
        const TTextRows expected{
            {"2026/12/11", "8.8.8.8", "192.168.1.10", "17", "53", std::to_string(88 + c.header), "1", "0", "0", "23:58:30",
             "23:58:30", "1", c.receivedFrom, c.receivedTo, "in"},
            {"2026/12/11", "192.168.1.10", "8.8.8.8", "17", "53", std::to_string(58 + c.header), "1", "0", "0", "23:58:30",
             "23:58:30", "1", c.sentFrom, c.sentTo, "out"},
        };
        TRawConnection raw(folder_.File("traffic.sqlite"));
        EXPECT_EQ(raw.Rows("select * from ov_traffic order by rowid"), expected);
    }
}

// A pcapng file whose interfaces differ in link type: each packet is decoded by its own
// interface's type; packets of an interface of an unknown type are read but not accounted.
TEST_F(ReplayTest, PcapngWithInterfacesOfSeveralLinkTypes)
{
    namespace lt = link_type;
    const uint64_t start = 1'797'004'710ull * 1'000'000 + 500'000;   // 23:58:30.5 in microseconds
    const auto udp = [](const Ipv4& from, const Ipv4& to, uint16_t port) {
        return Ipv4Datagram({from, to, 17}, UdpDatagram(40000, port, Bytes(10)));   // 38 bytes
    };
    capfile::PcapngWriter file;
    file.Section()
        .Interface(lt::kEthernet)
        .Interface(lt::kRaw)
        .Interface(105)
        .Interface(lt::kLinuxSll, 9)
        .Packet(0, start, EthernetFrame(kGateway, kHostA, 0x0800, udp(kA, kDns, 53), false))
        .Packet(1, start + 1'000'000, udp(kB, kDns, 54))
        .Packet(2, start + 1'500'000, udp(kB, kDns, 55))
        .Packet(3, (start + 2'000'000) * 1000, LinuxSllFrame(4, kHostB, 0x0800, udp(kB, kWeb, 56)));
    const TReplaySummary summary = ReplayFile(file.Bytes());
    ASSERT_TRUE(summary.Ok) << summary.Error;
    EXPECT_EQ(summary.PacketsRead, 4u);
    const std::string a = "02-00-00-00-00-0A", b = "02-00-00-00-00-14", gw = "02-00-00-00-00-FE", zero = "00-00-00-00-00-00";
    const TTextRows expected{
        {"2026/12/11", "192.168.1.10", "8.8.8.8", "17", "53", "52", "1", "0", "0", "23:58:30", "23:58:30", "1", a, gw, "out"},
        {"2026/12/11", "192.168.1.20", "8.8.8.8", "17", "54", "38", "1", "0", "0", "23:58:31", "23:58:31", "1", zero, zero, "out"},
        {"2026/12/11", "192.168.1.20", "93.184.216.34", "17", "56", "54", "1", "0", "0", "23:58:32", "23:58:32", "1", b, zero, "out"},
    };
    TRawConnection raw(folder_.File("traffic.sqlite"));
    EXPECT_EQ(raw.Rows("select * from ov_traffic order by rowid"), expected);
}

// An IPv6 packet in a capture whose link type says IPv4 read as IPv4 would be a row from 0.0.0.0
// to 0.0.0.0 (protocol 1 from the second byte of its source, service 96 from its first byte): it
// is refused and counted instead. Raw IP tells the versions apart itself: no row, nothing refused.
TEST_F(ReplayTest, AnIpv6PacketBehindAnIpv4LinkIsRefusedNotStoredAndARawOneIsIpv6)
{
    namespace lt = link_type;
    std::vector<uint8_t> ipv6(48, 0);
    ipv6[0] = 0x60;
    ipv6[5] = 8;                         // payload length
    ipv6[6] = 58;                        // ICMPv6
    ipv6[7] = 64;
    const uint8_t source[] = {0x20, 0x01, 0x0D, 0xB8};   // 2001:db8::1 to 2001:db8::2
    std::copy(std::begin(source), std::end(source), ipv6.begin() + 8);
    std::copy(std::begin(source), std::end(source), ipv6.begin() + 24);
    ipv6[23] = 1;
    ipv6[39] = 2;
    const auto udp = Ipv4Datagram({kA, kDns, 17}, UdpDatagram(40000, 53, Bytes(30)));   // 58 bytes
    const std::vector<std::string> ipv4Row{"2026/12/11", "192.168.1.10", "8.8.8.8", "17", "53", "58", "1", "0", "0",
                                           "23:58:31", "23:58:31", "1", "00-00-00-00-00-00", "00-00-00-00-00-00", "out"};
    // On a raw-IP link the version nibble makes it an IPv6 packet: a row of its own (ICMPv6
    // type 0), unless IPv6 is switched off.
    const std::vector<std::string> ipv6Row{"2026/12/11", "2001:db8::1", "2001:db8::2", "58", "0", "48", "1", "0", "0",
                                           "23:58:30", "23:58:30", "1", "00-00-00-00-00-00", "00-00-00-00-00-00", "in"};
    const struct {
        uint32_t linkType;
        bool decodeIpv6;
        uint64_t malformed;
        TTextRows rows;
    } cases[] = {
        {lt::kIpv4, true, 1, {ipv4Row}},
        {lt::kRaw, false, 0, {ipv4Row}},
        {lt::kRaw, true, 0, {ipv4Row, ipv6Row}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.linkType) + (c.decodeIpv6 ? "" : ", IPv4 only"));
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(folder_.File("traffic.sqlite") + suffix);
        TReplayOptions options;
        options.DecodeIpv6 = c.decodeIpv6;
        const TReplaySummary summary = ReplayFile(capfile::PcapBytes({At(0.5, ipv6), At(1.0, udp)}, c.linkType), options);
        ASSERT_TRUE(summary.Ok) << summary.Error;
        EXPECT_EQ(summary.PacketsRead, 2u);
        EXPECT_EQ(summary.MalformedFrames, c.malformed);
        TRawConnection raw(folder_.File("traffic.sqlite"));
        EXPECT_EQ(raw.Rows("select * from ov_traffic order by rowid"), c.rows);
    }
}

TEST_F(ReplayTest, BadCaptureFiles)
{
    const auto good = capfile::PcapBytes({At(0, Frame(kHostA, kGateway, {kA, kDns, 17}, UdpDatagram(40000, 53))),
                                          At(1, Frame(kHostA, kGateway, {kA, kDns, 17}, UdpDatagram(40000, 53)))});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool opens;          // the file is a capture file at all
        uint64_t rows;
    } cases[] = {
        {"empty", {}, false, 0},
        {"not a capture file", Text("hello, this is text and not a capture file at all"), false, 0},
        {"802.11 link type", capfile::PcapBytes({}, 105), false, 0},
        {"cut inside the second record", std::vector<uint8_t>(good.begin(), good.end() - 10), true, 1},
    };
    for (const auto& c : cases) {
        TTempFolder folder;
        capfile::WriteFile(folder.File("bad.pcap"), c.bytes);
        TReplayOptions options;
        options.CapturePath = folder.File("bad.pcap");
        options.DatabasePath = folder.File("traffic.sqlite");
        const TReplaySummary summary = RunReplay(options, TLocalPrefixList());
        EXPECT_FALSE(summary.Ok) << c.name;
        EXPECT_NE(summary.Error.find("Cannot read capture file"), std::string::npos) << c.name << ": " << summary.Error;
        EXPECT_EQ(summary.RowsWritten, c.rows) << c.name;
        if (!c.opens) {
            EXPECT_FALSE(std::filesystem::exists(folder.File("traffic.sqlite"))) << c.name;
        }
    }
    TReplayOptions missing;
    missing.CapturePath = folder_.File("absent.pcap");
    missing.DatabasePath = folder_.File("traffic.sqlite");
    EXPECT_FALSE(RunReplay(missing, TLocalPrefixList()).Ok);
}

// Damage in a file of any kind: the packets before it are stored, and the reason is given.
TEST_F(ReplayTest, DamagedFilesOfEveryKindKeepWhatCameBeforeTheDamage)
{
    namespace lt = link_type;
    const auto udp = [](uint16_t port) { return Ipv4Datagram({kA, kDns, 17}, UdpDatagram(40000, port, Bytes(10))); };
    auto cut = [](std::vector<uint8_t> bytes, std::size_t drop) {
        bytes.resize(bytes.size() - drop);
        return bytes;
    };
    // Three packets a minute apart, so that the first two are flushed before the damage.
    const std::vector<capfile::Record> sll{At(0, LinuxSllFrame(4, kHostA, 0x0800, udp(1))), At(70, LinuxSllFrame(4, kHostA, 0x0800, udp(2))),
                                           At(140, LinuxSllFrame(4, kHostA, 0x0800, udp(3)))};
    const std::vector<capfile::Record> raw{At(0, udp(1)), At(70, udp(2)), At(140, udp(3))};
    std::vector<uint8_t> badLength = capfile::PcapngBytes(raw, lt::kRaw);
    badLength[badLength.size() - 4] ^= 0x40;   // the last block's trailing length
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"pcap-sll-cut", cut(capfile::PcapBytes(sll, lt::kLinuxSll), 3), "truncated file: it ends inside the record at byte"},
        {"pcap-nanoseconds-cut-header", cut(capfile::PcapBytes(raw, capfile::PcapFormat{lt::kRaw, true, true}), raw[2].Bytes.size() + 4),
         "truncated file: it ends inside the record header"},
        {"pcapng-cut", cut(capfile::PcapngBytes(raw, lt::kRaw), 9), "truncated file: it ends inside a block at byte"},
        {"pcapng-damaged", badLength, "damaged file: a block's two lengths differ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder_.File("traffic.sqlite"));
        const TReplaySummary summary = ReplayFile(c.bytes);
        EXPECT_FALSE(summary.Ok);
        EXPECT_EQ(summary.PacketsRead, 2u);
        EXPECT_EQ(summary.RowsWritten, 2u);
        EXPECT_NE(summary.Error.find("Cannot read capture file"), std::string::npos) << summary.Error;
        EXPECT_NE(summary.Error.find(c.reason), std::string::npos) << summary.Error;
        TRawConnection db(folder_.File("traffic.sqlite"));
        EXPECT_EQ(db.Rows("select u_service from ov_traffic order by rowid"), (TTextRows{{"1"}, {"2"}}));
    }
}

} // namespace
