// The collector engine inside a test network namespace: creation, the start/stop button, the
// tick and flush, both capture paths, and a database that is locked for a while; the flush on
// SQLite and PostgreSQL.
#include "collector/collector_engine.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "capture/pcap_api.h"
#include "support/backend_database.h"
#include "support/frame_builder.h"
#include "support/netns_test.h"
#include "support/qt_application.h"
#include "support/raw_connection.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <functional>

namespace {

using namespace std::chrono_literals;

class EngineTest : public netns::NetnsTest {
protected:
    void SetUp() override
    {
        NetnsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        TestApplication();
        inside_ = std::make_unique<netns::ScopedNamespace>(A().Namespace);
        std::ofstream(folder_.File("kestromip.txt")) << "10.77.1.0\n";
        std::filesystem::create_directory(folder_.Path() / "settings");
    }
    void TearDown() override
    {
        engine_.reset();
        inside_.reset();
    }

    TCollectorEngine& Engine(bool autoStart = false, std::filesystem::path settings = {},
                             const std::function<void(TCollectorEngine::TConfig&)>& adjust = nullptr)
    {
        TCollectorEngine::TConfig config;
        config.DatabasePath = databasePath_.empty() ? folder_.File("traffic.sqlite") : databasePath_;
        config.PrefixesPath = folder_.File("kestromip.txt");
        config.SettingsFolder = settings.empty() ? folder_.Path() / "settings" : settings;
        config.Lookups = false;
        config.ShowRecentTraffic = true;
        config.TickInterval = 1h;   // the test ticks by hand
        config.FillInterval = 1h;
        config.PurgeInterval = 1h;
        config.Database.BusyTimeout = 100ms;
        config.PacketLibraryNames = packetLibraryNames_;
        if (adjust) adjust(config);
        engine_ = std::make_unique<TCollectorEngine>(config);
        QObject::connect(engine_.get(), &TCollectorEngine::StatusMessage,
                         [this](const QString& text) { messages_.push_back(text.toStdString()); });
        engine_->FormCreate(autoStart);
        return *engine_;
    }

    int IndexOf(const std::string& adapter) const
    {
        const auto& names = engine_->AdapterNames();
        const auto found = std::find(names.begin(), names.end(), adapter);
        return found == names.end() ? -1 : static_cast<int>(found - names.begin());
    }

    std::string Setting(const char* name) { return TEasyReg(folder_.Path() / "settings").ReadRegString(name); }

    int32_t Records()
    {
        int32_t count = 0;
        engine_->WithTraffic([&count](TTrafficClass& traffic) { count = traffic.TotTraffic(); });
        return count;
    }

    static TPacketInfo Packet(const char* source, const char* destination, int32_t bytes = 100)
    {
        TPacketInfo p;
        p.EtherType = 0x0800;
        p.IpProtocol = 17;
        p.SourceIp = TextToIp(source);
        p.DestIp = TextToIp(destination);
        p.SourcePort = 40000;
        p.DestPort = 53;
        p.WireLen = bytes;
        p.SourceMac = {2, 0, 0, 0, 0, 1};
        p.CaptureTime = NowDateTime();
        return p;
    }

    void Tick(int times)
    {
        for (int i = 0; i < times; ++i) engine_->TimerTimer();
    }

    bool WaitForBatches(uint64_t batches)
    {
        return ProcessEventsUntil([&] { return engine_->Writer().BatchesWritten() >= batches; }, 20s);
    }

    bool Has(const std::string& text) const
    {
        return std::any_of(messages_.begin(), messages_.end(), [&](const auto& m) { return m.find(text) != std::string::npos; });
    }

    TTempFolder folder_;
    std::string databasePath_;   // empty: traffic.sqlite in folder_
    std::unique_ptr<netns::ScopedNamespace> inside_;
    std::unique_ptr<TCollectorEngine> engine_;
    std::vector<std::string> messages_;
    std::vector<std::string> packetLibraryNames_;
};

TEST_F(EngineTest, CapturesFlushesAndStopsOnTheChosenAdapter)
{
    TCollectorEngine& engine = Engine();
    ASSERT_TRUE(engine.PacketApiLoaded());
    const int index = IndexOf(A().Interface);
    ASSERT_GE(index, 0);
    engine.AdapterListClick(index);
    EXPECT_EQ(engine.MonIpList(), std::vector<std::string>{A().Address});

    engine.doMonitorClick();
    ASSERT_TRUE(engine.MonitoringActive()) << engine.MonitorError();
    EXPECT_EQ(Setting("monitoreth"), std::to_string(index));
    ASSERT_EQ(engine.ChartPoints().size(), 30u);
    EXPECT_EQ(engine.ChartPoints().back().Y, 0);

    ASSERT_TRUE(netns::Ping(B(), A().Address, 3));
    ASSERT_TRUE(ProcessEventsUntil([&] { return engine.TotRecvPackets() + engine.TotSendPackets() >= 6; }, 10s));
    Tick(60);
    EXPECT_EQ(engine.FlushTickCount(), 60);
    EXPECT_EQ(Records() >= 2, true);   // nothing flushed yet
    Tick(1);
    EXPECT_EQ(Records(), 0);
    ASSERT_EQ(engine.ChartPoints().size(), 30u);
    EXPECT_EQ(engine.ChartPoints().back().Y, 3 * 98 * 2);   // three echoes and replies of 98 bytes
    EXPECT_EQ(engine.ChartPoints().back().X, 30);
    ASSERT_TRUE(WaitForBatches(1));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !engine.RecentTraffic().empty(); }, 5s));
    EXPECT_EQ(engine.RecentTraffic().front().u_stype, "ICMP");

    TRawConnection raw(folder_.File("traffic.sqlite"));
    EXPECT_EQ(raw.Rows("select u_localip, u_remoteip, u_type, u_service, u_sendlen, u_sendpacket, u_dir from ov_traffic "
                       "order by rowid"),
              (TTextRows{{"10.77.1.1", "10.77.2.1", "1", "8", "294", "3", "out"},
                         {"10.77.2.1", "10.77.1.1", "1", "8", "294", "3", "in"}}));
    EXPECT_EQ(raw.Rows("select u_lip, u_lmac from ov_localip"), (TTextRows{{"10.77.1.1", "02-00-00-77-01-01"}}));

    engine.doMonitorClick();
    EXPECT_FALSE(engine.MonitoringActive());
}

TEST_F(EngineTest, TickCountSurvivesStopAndStart)
{
    TCollectorEngine& engine = Engine();
    engine.AdapterListClick(IndexOf(A().Interface));
    engine.doMonitorClick();
    ASSERT_TRUE(engine.MonitoringActive());
    Tick(40);
    engine.doMonitorClick();   // stop
    Tick(100);                  // not counted while stopped
    EXPECT_EQ(engine.FlushTickCount(), 40);
    engine.doMonitorClick();   // start: the aggregator is emptied, the count kept
    engine.HandlePacket(Packet("10.77.1.1", "8.8.8.8"));
    Tick(20);
    EXPECT_EQ(Records(), 1);
    Tick(1);
    EXPECT_EQ(Records(), 0);
    ASSERT_TRUE(WaitForBatches(1));
}

TEST_F(EngineTest, AMinuteWithoutTrafficWritesNothing)
{
    TCollectorEngine& engine = Engine();
    engine.AdapterListClick(IndexOf(A().Interface));
    engine.doMonitorClick();
    ASSERT_TRUE(engine.MonitoringActive());
    const auto chart = engine.ChartPoints();
    Tick(1);
    EXPECT_TRUE(engine.ChartShowsSeconds());
    EXPECT_EQ(engine.SecondPoints().back().Y, 0);
    Tick(60);
    EXPECT_EQ(engine.FlushTickCount(), 0);
    // The interval ended without a point: the chart shows the intervals, a flat line.
    EXPECT_FALSE(engine.ChartShowsSeconds());
    EXPECT_EQ(engine.ChartPoints().size(), chart.size());
    EXPECT_EQ(engine.ChartPoints().back().X, chart.back().X);
    EXPECT_EQ(engine.Writer().BatchesWritten(), 0u);
}

// From a start until the first flush the chart shows the interval second by second: each tick
// the bytes accounted since the one before (an early flush's too), labelled with the tick's time;
// the flush then gives the interval's point as before. A stop and a new start show the seconds
// again, until the flush that the kept tick count brings sooner.
TEST_F(EngineTest, ChartShowsTheFirstIntervalSecondBySecond)
{
    double now = EncodeDateTime({2026, 12, 11, 10, 0, 0, 0});
    TCollectorEngine& engine = Engine(false, {}, [&now](TCollectorEngine::TConfig& config) {
        config.Now = [&now] { return now; };
        config.KeyBudget = 3;
        config.Ipv4Only = true;
    });
    engine.AdapterListClick(IndexOf(A().Interface));
    engine.doMonitorClick();
    ASSERT_TRUE(engine.MonitoringActive()) << engine.MonitorError();
    EXPECT_FALSE(engine.ChartShowsSeconds());   // nothing counted yet: the restarted intervals

    const auto tick = [&] {
        now += 1.0 / kSecondsPerDay;
        engine.TimerTimer();
    };
    const struct {
        std::vector<std::pair<const char*, int32_t>> packets;   // destination and bytes, before the tick
        int64_t second;
        const char* label;
    } seconds[] = {
        {{{"8.8.8.8", 100}}, 100, "10:00:01"},
        {{}, 0, "10:00:02"},
        // The third key reaches the budget: an early flush empties the aggregator mid-second.
        {{{"8.8.4.4", 200}, {"1.1.1.1", 300}}, 500, "10:00:03"},
        {{{"8.8.8.8", 50}}, 50, "10:00:04"},
    };
    int64_t total = 0;
    for (const auto& s : seconds) {
        for (const auto& [destination, bytes] : s.packets) engine.HandlePacket(Packet("10.77.1.1", destination, bytes));
        tick();
        total += s.second;
        ASSERT_TRUE(engine.ChartShowsSeconds());
        const TChartPoint& last = engine.SecondPoints().back();
        EXPECT_EQ(last.Y, s.second) << s.label;
        EXPECT_EQ(last.Label, s.label);
        EXPECT_EQ(last.X, static_cast<double>(engine.SecondPoints().size() - 1));
    }
    EXPECT_EQ(engine.SecondPoints().size(), std::size(seconds));
    while (engine.FlushTickCount() != 0) tick();   // the 61st tick flushes
    EXPECT_FALSE(engine.ChartShowsSeconds());
    EXPECT_TRUE(engine.SecondPoints().empty());
    ASSERT_EQ(engine.ChartPoints().size(), 30u);
    EXPECT_EQ(engine.ChartPoints().back().Y, total);
    EXPECT_EQ(engine.ChartPoints().back().Label, "10:01");
    tick();
    EXPECT_FALSE(engine.ChartShowsSeconds());   // the intervals from here on

    // A stop restarts the chart; stopped, ticks count nothing. 40 ticks into the next interval a
    // start shows seconds again, for the 21 ticks left of it.
    Tick(39);
    engine.doMonitorClick();
    Tick(5);
    EXPECT_FALSE(engine.ChartShowsSeconds());
    engine.doMonitorClick();
    ASSERT_TRUE(engine.MonitoringActive());
    engine.HandlePacket(Packet("10.77.1.1", "8.8.8.8", 70));
    tick();
    ASSERT_TRUE(engine.ChartShowsSeconds());
    EXPECT_EQ(engine.SecondPoints().front().X, 0.0);
    EXPECT_EQ(engine.SecondPoints().front().Y, 70);
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_FALSE(engine.ChartShowsSeconds());
    EXPECT_EQ(engine.ChartPoints().back().Y, 70);
    ASSERT_TRUE(WaitForBatches(3));   // two minute flushes and the early one
}

TEST_F(EngineTest, APressWithoutASelectedAddressStoresAndEmpties)
{
    TCollectorEngine& engine = Engine();
    engine.AdapterListClick(IndexOf(A().Interface));
    engine.HandlePacket(Packet("10.77.1.1", "8.8.8.8"));
    engine.SetMonIpIndex(-1);   // as after typing into the address box
    engine.doMonitorClick();
    EXPECT_FALSE(engine.MonitoringActive());
    EXPECT_EQ(Setting("monitoreth"), std::to_string(IndexOf(A().Interface)));
    EXPECT_EQ(engine.ChartPoints().size(), 30u);
    EXPECT_EQ(Records(), 0);

    engine.SetMonIpIndex(0);
    engine.doMonitorClick();
    ASSERT_TRUE(engine.MonitoringActive());
    engine.SetMonIpIndex(-1);
    engine.doMonitorClick();
    EXPECT_TRUE(engine.MonitoringActive());   // neither started nor stopped
}

// Every press and the close hand what the aggregator holds to the writer before emptying it:
// a stop, a press with typed text in the address box, and closing the window each write their
// interval's traffic; a press adds no chart point (it restarts the chart).
TEST_F(EngineTest, PressesAndTheCloseKeepTheTraffic)
{
    TCollectorEngine& engine = Engine();
    engine.AdapterListClick(IndexOf(A().Interface));
    engine.HandlePacket(Packet("10.77.1.1", "8.8.8.1", 101));   // held before any start
    engine.doMonitorClick();
    ASSERT_TRUE(engine.MonitoringActive());
    engine.HandlePacket(Packet("10.77.1.1", "8.8.8.2", 102));
    engine.doMonitorClick();   // stop
    EXPECT_FALSE(engine.MonitoringActive());
    EXPECT_EQ(Records(), 0);

    engine.doMonitorClick();   // start again
    engine.HandlePacket(Packet("10.77.1.1", "8.8.8.3", 103));
    engine.SetMonIpIndex(-1);
    engine.doMonitorClick();   // typed text: capture goes on
    EXPECT_TRUE(engine.MonitoringActive());
    EXPECT_EQ(engine.ChartPoints().size(), 30u);
    EXPECT_EQ(engine.ChartPoints().back().Y, 0);

    engine.HandlePacket(Packet("10.77.1.1", "8.8.8.4", 104));
    engine.FormClose();
    EXPECT_FALSE(engine.MonitoringActive());
    ASSERT_TRUE(WaitForBatches(4));
    TRawConnection raw(folder_.File("traffic.sqlite"));
    EXPECT_EQ(raw.Rows("select u_remoteip, u_sendlen from ov_traffic order by rowid"),
              (TTextRows{{"8.8.8.1", "101"}, {"8.8.8.2", "102"}, {"8.8.8.3", "103"}, {"8.8.8.4", "104"}}));
}

// The window's way out: the close hands the held traffic over and reports progress while the
// database is locked, without blocking the event loop, and finishes once the rows are written;
// with the lock kept past the writer's patience it finishes with the rows it could not write.
TEST_F(EngineTest, ShutDownWithoutBlockingWaitsForTheWriter)
{
    for (const bool released : {true, false}) {
        TCollectorEngine& engine = Engine();
        engine.AdapterListClick(IndexOf(A().Interface));
        engine.doMonitorClick();
        ASSERT_TRUE(engine.MonitoringActive());
        TRawConnection blocker(folder_.File("traffic.sqlite"));
        blocker.WaitForLocks(5000);
        ASSERT_EQ(blocker.Exec("begin immediate"), "");
        engine.HandlePacket(Packet("10.77.1.1", "8.8.8.8", 111));

        std::vector<qulonglong> progress;
        std::optional<qulonglong> finished;
        QObject::connect(&engine, &TCollectorEngine::ShutDownProgress,
                         [&](qulonglong waiting, const QString&) { progress.push_back(waiting); });
        QObject::connect(&engine, &TCollectorEngine::ShutDownFinished, [&](qulonglong left) { finished = left; });
        engine.BeginShutDown(released ? 60s : 1s);
        EXPECT_FALSE(engine.MonitoringActive());
        EXPECT_FALSE(finished);   // returned at once
        ASSERT_TRUE(ProcessEventsUntil([&] { return progress.size() >= 3; }, 10s));
        EXPECT_EQ(progress.back(), 1u);
        if (released) {
            ASSERT_EQ(blocker.Exec("commit"), "");
        }
        ASSERT_TRUE(ProcessEventsUntil([&] { return finished.has_value(); }, 20s));
        EXPECT_EQ(*finished, released ? 0u : 1u) << released;
        if (!released) {
            ASSERT_EQ(blocker.Exec("rollback"), "");
        }
        EXPECT_EQ(blocker.Scalar("select count(*) from ov_traffic"), released ? "1" : "0");
        engine_.reset();
        std::filesystem::remove(folder_.File("traffic.sqlite"));
    }
}

TEST_F(EngineTest, AFailedSettingsWriteStopsThePressBeforeAnythingChanges)
{
    std::ofstream(folder_.File("not-a-folder")) << "x";
    TCollectorEngine& engine = Engine(false, folder_.Path() / "not-a-folder");
    engine.AdapterListClick(IndexOf(A().Interface));
    engine.HandlePacket(Packet("10.77.1.1", "8.8.8.8"));
    EXPECT_THROW(
        {
            try {
                engine.doMonitorClick();
            } catch (const TEasyRegException& error) {
                EXPECT_STREQ(error.what(), "Error: Value not Created");
                throw;
            }
        },
        TEasyRegException);
    EXPECT_FALSE(engine.MonitoringActive());
    EXPECT_EQ(Records(), 1);
    EXPECT_TRUE(engine.ChartPoints().empty());
}

TEST_F(EngineTest, RememberedAdapterAtCreation)
{
    Engine();
    const int expected = IndexOf(A().Interface);
    engine_.reset();
    const struct {
        std::string monitoreth;
        bool starts;
        std::string problem;
    } cases[] = {
        {std::to_string(expected), true, ""},
        {"", false, ""},
        {"99", false, ""},
        {"-1", false, ""},
        {"abc", false, "monitoreth is not a number"},
    };
    for (const auto& c : cases) {
        TEasyReg(folder_.Path() / "settings").WriteRegString("monitoreth", c.monitoreth);
        messages_.clear();
        TCollectorEngine& engine = Engine(true);
        EXPECT_EQ(engine.MonitoringActive(), c.starts) << c.monitoreth << ": " << engine.MonitorError();
        EXPECT_EQ(Has("monitoreth is not a number"), !c.problem.empty()) << c.monitoreth;
        if (c.starts) {
            EXPECT_EQ(Setting("monitoreth"), c.monitoreth);
            // The address box shows the captured adapter's addresses, not the host's first.
            EXPECT_EQ(engine.MonIpList(), std::vector<std::string>{A().Address});
        }
        engine_.reset();
    }
}

TEST_F(EngineTest, AFailedStartKeepsTheComponentsReason)
{
    TCollectorEngine& engine = Engine();
    const int index = IndexOf(A().Interface);
    engine.AdapterListClick(index);
    ASSERT_TRUE(netns::Run("ip -n " + A().Namespace + " link del " + A().Interface));
    engine.doMonitorClick();
    EXPECT_FALSE(engine.MonitoringActive());
    EXPECT_EQ(engine.MonitorError(), "Cannot Open Adapter \"" + A().Interface + "\"");
}

TEST_F(EngineTest, RawSocketPath)
{
    TCollectorEngine& engine = Engine();
    engine.Options.UseWinPCap = false;
    const auto& addresses = engine.MonIpList();
    const auto found = std::find(addresses.begin(), addresses.end(), A().Address);
    ASSERT_NE(found, addresses.end());
    engine.SetMonIpIndex(static_cast<int>(found - addresses.begin()));
    engine.doMonitorClick();
    ASSERT_TRUE(engine.MonitoringActive()) << engine.MonitorError();
    ASSERT_TRUE(netns::Ping(B(), A().Address, 2));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Records() >= 2; }, 10s));
    EXPECT_EQ(engine.TotRecvPackets(), 2);
    EXPECT_EQ(engine.TotSendPackets(), 2);
    engine.doMonitorClick();
    EXPECT_FALSE(engine.MonitoringActive());
}

// IPv6 echoes between the two sides are counted on both capture paths, unless the setting ipv6
// or the configuration keeps the collector to IPv4; a setting that is neither is said and IPv6
// counted.
TEST_F(EngineTest, Ipv6IsCountedUnlessSwitchedOff)
{
    for (const auto& [side, address] : {std::pair{&A(), "fd77::1"}, std::pair{&B(), "fd77::2"}}) {
        ASSERT_TRUE(netns::VethPair::Exec(*side, "sysctl -qw net.ipv6.conf." + side->Interface + ".disable_ipv6=0"));
        ASSERT_TRUE(netns::Run("ip -n " + side->Namespace + " addr add " + address + "/64 dev " + side->Interface + " nodad"));
    }
    const struct {
        bool packetDriver;
        const char* setting;
        bool ipv4Only;
        bool counted;
        bool problem;
    } cases[] = {
        {true, "", false, true, false},   {false, "", false, true, false},  {true, "0", false, false, false},
        {false, "off", false, false, false}, {true, "", true, false, false}, {true, "maybe", false, true, true},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.packetDriver ? "packet driver" : "raw socket") + ", ipv6=" + c.setting +
                                 (c.ipv4Only ? ", IPv4 only" : "");
        TEasyReg(folder_.Path() / "settings").WriteRegString("ipv6", c.setting);
        messages_.clear();
        TCollectorEngine& engine = Engine(false, {}, [&c](TCollectorEngine::TConfig& config) { config.Ipv4Only = c.ipv4Only; });
        EXPECT_EQ(engine.CountsIpv6(), c.counted) << name;
        EXPECT_EQ(Has("ipv6 \"maybe\" is refused"), c.problem) << name;
        engine.Options.UseWinPCap = c.packetDriver;
        if (c.packetDriver) {
            engine.AdapterListClick(IndexOf(A().Interface));
        } else {
            const auto& addresses = engine.MonIpList();
            engine.SetMonIpIndex(static_cast<int>(std::find(addresses.begin(), addresses.end(), A().Address) - addresses.begin()));
        }
        engine.doMonitorClick();
        ASSERT_TRUE(engine.MonitoringActive()) << name << ": " << engine.MonitorError();
        ASSERT_TRUE(netns::Ping(B(), "fd77::1", 2)) << name;
        // The IPv4 echo that follows shows, once its reply is counted, that the packets before it were read.
        ASSERT_TRUE(netns::Ping(B(), A().Address, 1)) << name;
        std::vector<std::string> echoes;
        const auto read = [&] {
            bool replied = false;
            echoes.clear();
            engine.WithTraffic([&](TTrafficClass& traffic) {
                for (const TTrafficInfo& record : traffic.Records()) {
                    replied = replied || (!record.Ipv6 && record.ServiceProto == 1 && IpToText(record.LocalIp) == A().Address);
                    if (record.Ipv6 && record.ServiceProto == 58 && record.ServicePort == 128)
                        echoes.push_back(LocalAddressText(record) + " " + std::to_string(record.SentPackets));
                }
            });
            return replied;
        };
        ASSERT_TRUE(ProcessEventsUntil(read, 10s)) << name;
        std::sort(echoes.begin(), echoes.end());
        const std::vector<std::string> expected = c.counted ? std::vector<std::string>{"fd77::1 2", "fd77::2 2"}
                                                            : std::vector<std::string>{};
        EXPECT_EQ(echoes, expected) << name;
        engine.doMonitorClick();
        engine_.reset();
    }
}

// The database is locked past many retries while monitoring goes on: no row is lost, the rows
// land in order once the lock is gone, and the failure was reported meanwhile.
// Without the capture library the engine says so once and captures through the raw socket by
// itself, although the hidden option still asks for the packet driver.
TEST_F(EngineTest, WithoutTheCaptureLibraryTheRawSocketStandsIn)
{
    if (IsPacketApiLoaded()) GTEST_SKIP() << "the capture library is loaded in this process already";
    packetLibraryNames_ = {"libtrafcap-missing.so.0"};
    TCollectorEngine& engine = Engine();
    EXPECT_FALSE(engine.PacketApiLoaded());
    EXPECT_TRUE(engine.AdapterNames().empty());
    EXPECT_EQ(std::count_if(messages_.begin(), messages_.end(),
                            [](const std::string& m) { return m.find("cannot be loaded") != std::string::npos; }),
              1);
    const auto& addresses = engine.MonIpList();
    const auto found = std::find(addresses.begin(), addresses.end(), A().Address);
    ASSERT_NE(found, addresses.end());
    engine.SetMonIpIndex(static_cast<int>(found - addresses.begin()));
    ASSERT_TRUE(engine.Options.UseWinPCap);
    engine.doMonitorClick();
    ASSERT_TRUE(engine.MonitoringActive()) << engine.MonitorError();
    EXPECT_FALSE(engine.RunOptions().UseWinPCap);
    ASSERT_TRUE(netns::Ping(B(), A().Address, 2));
    EXPECT_TRUE(ProcessEventsUntil([&] { return engine.TotRecvPackets() >= 2; }, 10s));
    EXPECT_EQ(std::count_if(messages_.begin(), messages_.end(),
                            [](const std::string& m) { return m.find("cannot be loaded") != std::string::npos; }),
              1);
}

// The engine's flush on both backends, each test with a database of its own.
class EngineOnEachBackend : public EngineTest, public ::testing::WithParamInterface<TBackend> {
protected:
    void SetUp() override
    {
        if (const std::string missing = BackendMissing(GetParam()); !missing.empty()) GTEST_SKIP() << missing;
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        database_.emplace(GetParam());
        databasePath_ = database_->Path();
    }

    TBackendDatabase& Database() { return *database_; }

    std::optional<TBackendDatabase> database_;
};

INSTANTIATE_TEST_SUITE_P(Backends, EngineOnEachBackend, BothBackends(), BackendName);

TEST_P(EngineOnEachBackend, ALockedDatabaseDelaysRowsWithoutLosingThem)
{
    TCollectorEngine& engine = Engine();
    engine.AdapterListClick(IndexOf(A().Interface));
    engine.doMonitorClick();
    ASSERT_TRUE(engine.MonitoringActive());
    ASSERT_TRUE(TTrafficStore(Database().Path()).Open().Ok);
    TTrafficWriteLock lock(Database());

    engine.HandlePacket(Packet("10.77.1.1", "8.8.8.8", 111));
    Tick(61);
    engine.HandlePacket(Packet("10.77.1.1", "8.8.4.4", 222));
    Tick(61);
    // Refused: both flushes are kept, in order, until the lock goes.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Has(lock.Refusal()); }, 10s));
    EXPECT_EQ(engine.Writer().BatchesWritten(), 0u);
    EXPECT_EQ(engine.Writer().Backlog(), 2u);
    EXPECT_EQ(engine.Writer().PendingRows(), 2u);
    lock.Release();
    ASSERT_TRUE(WaitForBatches(2));
    EXPECT_EQ(Database().Rows("select u_remoteip, u_sendlen from ov_traffic order by " + Database().TrafficOrder()),
              (TTextRows{{"8.8.8.8", "111"}, {"8.8.4.4", "222"}}));
}

// Reaching the key budget flushes at once, on the writer as any flush, and the capture goes on
// into an empty aggregator; the minute's chart point still counts every byte.
TEST_P(EngineOnEachBackend, TheKeyBudgetFlushesEarly)
{
    TCollectorEngine& engine = Engine(false, {}, [](TCollectorEngine::TConfig& config) { config.KeyBudget = 3; });
    std::vector<bool> early;
    QObject::connect(&engine, &TCollectorEngine::FlushWritten,
                     [&early](qulonglong, qulonglong, bool wasEarly) { early.push_back(wasEarly); });
    engine.AdapterListClick(IndexOf(A().Interface));
    engine.doMonitorClick();
    ASSERT_TRUE(engine.MonitoringActive());

    for (int host = 1; host <= 7; ++host)
        engine.HandlePacket(Packet("10.77.1.1", ("8.8.8." + std::to_string(host)).c_str(), 100 + host));
    EXPECT_EQ(Records(), 1);
    ASSERT_TRUE(WaitForBatches(2));
    EXPECT_EQ(Database().Scalar("select count(*) from ov_traffic"), "6");

    Tick(61);
    ASSERT_TRUE(WaitForBatches(3));
    ASSERT_TRUE(ProcessEventsUntil([&] { return early.size() == 3; }, 10s));
    EXPECT_EQ(early, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(engine.ChartPoints().back().Y, 7 * 100 + 28);
    EXPECT_EQ(Database().Scalar("select count(*) from ov_traffic"), "7");
    EXPECT_EQ(Database().Scalar("select sum(u_sendlen) from ov_traffic"), "728");
    EXPECT_EQ(engine.ShutDown(1s).Total(), 0u);
}

// A database that fills up: every row is either stored or counted as lost, and shutting down
// counts the flush it could not write.
TEST_F(EngineTest, AFullDatabaseCountsEveryRowNotWritten)
{
    TCollectorEngine& engine = Engine(false, {}, [](TCollectorEngine::TConfig& config) {
        config.Database.MaxPageCount = 40;   // room for the tables and a few hundred rows
    });
    engine.AdapterListClick(IndexOf(A().Interface));
    engine.doMonitorClick();
    ASSERT_TRUE(engine.MonitoringActive());
    uint64_t rowsGiven = 0;
    for (int minute = 0; minute < 4; ++minute) {
        for (int host = 0; host < 1000; ++host)
            engine.HandlePacket(Packet("10.77.1.1", ("8.8." + std::to_string(minute) + "." + std::to_string(host % 250)).c_str(),
                                       100 + host / 250));
        rowsGiven += 250;   // four packets per destination: one row each
        Tick(61);
    }
    for (int host = 0; host < 100; ++host)
        engine.HandlePacket(Packet("10.77.1.1", ("9.9.9." + std::to_string(host)).c_str()));
    rowsGiven += 100;
    const TRowsLost lost = engine.ShutDown(1500ms);
    TRawConnection raw(folder_.File("traffic.sqlite"));
    const uint64_t stored = std::stoull(raw.Scalar("select count(*) from ov_traffic"));
    EXPECT_GT(lost.GivenUp, 0u);
    EXPECT_LT(stored, rowsGiven);
    EXPECT_EQ(stored, engine.Writer().RowsWritten());
    EXPECT_EQ(stored + lost.Total(), rowsGiven);
    EXPECT_NE(DescribeLoss(lost, engine.Writer().LastError()).find("database or disk is full"), std::string::npos)
        << DescribeLoss(lost, engine.Writer().LastError());
}

} // namespace
