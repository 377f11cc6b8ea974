// The packet-driver capture component, live in a veth pair between two namespaces and over files.
#include "capture/monitor_pcap.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "support/capture_file_writer.h"
#include "support/frame_builder.h"
#include "support/netns_test.h"
#include "support/packet_log.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Packets = std::vector<TPacketInfo>;

// MAC addresses the tests expect on A's and B's ends of the veth pair; AdapterMac must equal
// kMacA, and a frame counts as outbound exactly when its source MAC is kMacA.
const TMacAddress kMacA{0x02, 0, 0, 0x77, 0x01, 0x01};
const TMacAddress kMacB{0x02, 0, 0, 0x77, 0x02, 0x01};
// One millisecond as a fraction of a day, the unit of CaptureTime and NowDateTime; it is the slack
// allowed when comparing capture stamps with the wall clock or with each other.
constexpr double kMillisecond = 0.001 / kSecondsPerDay;

// Runs each test inside A's namespace with a monitor bound to A's interface whose packet events
// are collected in log_.
class MonitorPcapLive : public netns::NetnsTest {
protected:
    void SetUp() override
    {
        netns::NetnsTest::SetUp();
        // When the base fixture skipped or failed, no namespace is entered and monitor_ stays
        // null; gtest then does not run the test body.
        if (IsSkipped() || HasFatalFailure()) return;
        // The namespace is entered before the monitor is built, so adapter enumeration sees only
        // that namespace's links (lo and A's interface).
        inside_ = std::make_unique<netns::ScopedNamespace>(A().Namespace);
        monitor_ = std::make_unique<TMonitorPcap>();
        monitor_->MonAdapter = A().Interface;
        monitor_->OnPacketEvent = log_.Handler();
    }
    void TearDown() override
    {
        // The monitor is released while the namespace is still entered, and that also stops a
        // capture left running.
        monitor_.reset();
        inside_.reset();
    }

    // UDP from B to A on port, then waits until the monitor has delivered it.
    bool DeliverUdpToA(uint16_t port, std::size_t payload = 10)
    {
        // Sends from B's address, port 7000; the result is true once at least one UDP frame to
        // port has been logged, and false if WaitFor gives up.
        netns::SendUdp(B(), B().Address, 7000, A().Address, port, {frames::Bytes(payload)});
        return log_.WaitFor([port](const Packets& p) { return CountOf(p, [port](auto& x) { return IsUdpTo(x, port); }) > 0; });
    }

    std::unique_ptr<netns::ScopedNamespace> inside_;
    std::unique_ptr<TMonitorPcap> monitor_;
    PacketLog log_;
};

TEST_F(MonitorPcapLive, CreationListsAdaptersVersionsAndAddresses)
{
    TMonitorPcap& m = *monitor_;
    std::vector<std::string> names = m.AdapterNameList();
    ASSERT_EQ(names.size(), 2u);
    // A default-constructed monitor preselects the first adapter of the list.
    EXPECT_EQ(TMonitorPcap().MonAdapter, names.front());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"lo", A().Interface}));
    EXPECT_EQ(m.AdapterDescList().size(), 2u);
    EXPECT_EQ(m.DriverVersion(), "Version not available");
    EXPECT_EQ(m.PacketVersion().rfind("libpcap version", 0), 0u);
    EXPECT_FALSE(m.Connected());
    EXPECT_EQ(m.LastError(), "");

    // ips is seeded with "stale" to show that QueryAdapterAddresses replaces the lists; it returns
    // the address count, and on an unknown adapter it returns 0, empties the lists and sets
    // LastError.
    std::vector<std::string> ips{"stale"}, masks, broadcasts;
    ASSERT_EQ(m.QueryAdapterAddresses(A().Interface, ips, masks, broadcasts), 1);
    EXPECT_EQ(ips, std::vector<std::string>{"10.77.1.1"});
    EXPECT_EQ(masks, std::vector<std::string>{"255.255.0.0"});
    EXPECT_EQ(broadcasts, std::vector<std::string>{"10.77.255.255"});
    EXPECT_EQ(m.QueryAdapterAddresses("nosuch0", ips, masks, broadcasts), 0);
    EXPECT_TRUE(ips.empty());
    EXPECT_EQ(m.LastError(), "Failed to get adaptor names");
}

TEST_F(MonitorPcapLive, FailedStartsLeaveItIdle)
{
    // A link that exists but is never brought up must fail to open just like a missing one.
    ASSERT_TRUE(netns::Run("ip -n " + A().Namespace + " link add trafdown0 type veth peer name trafdown1"));   // stays down
    const struct {
        std::string adapter;
        const char* error;
    } cases[] = {
        {"", "No Adaptors Found to Monitor"},
        {"nosuch0", "Cannot Open Adapter \"nosuch0\""},
        {std::string("nosuch1\0tail", 12), "Cannot Open Adapter \"nosuch1\""},   // cut at the first NUL
        {"trafdown0", "Cannot Open Adapter \"trafdown0\""},
    };
    // Each failed Start leaves the monitor disconnected, and Stop afterwards must be accepted.
    for (const auto& c : cases) {
        monitor_->MonAdapter = c.adapter;
        monitor_->Start();
        EXPECT_EQ(monitor_->LastError(), c.error);
        EXPECT_FALSE(monitor_->Connected());
        monitor_->Stop();
    }
}

TEST_F(MonitorPcapLive, WithoutCapturePrivilegeItCannotOpenTheAdapter)
{
    // Without the capture capability the open fails with the same message as a missing adapter.
    netns::RunWithoutCaptureCapability(A().Namespace, [this] {
        TMonitorPcap unprivileged;
        unprivileged.MonAdapter = A().Interface;
        unprivileged.Start();
        EXPECT_FALSE(unprivileged.Connected());
        EXPECT_EQ(unprivileged.LastError(), "Cannot Open Adapter \"" + A().Interface + "\"");
    });
}

TEST_F(MonitorPcapLive, DeliversFramesWithAddressesPortsDirectionCountersAndTimes)
{
    TMonitorPcap& m = *monitor_;
    // Whitespace around Addr and AddrMask is trimmed by Start, which also parses the mask into
    // NumericMask.
    m.Addr = " 10.77.1.1 ";
    m.AddrMask = " 255.255.0.0\t";
    m.Promiscuous = true;
    // before and after bracket every capture stamp, widened by kMillisecond on each side.
    const double before = NowDateTime();
    m.Start();
    ASSERT_TRUE(m.Connected()) << m.LastError();
    EXPECT_EQ(m.Addr, "10.77.1.1");
    EXPECT_EQ(m.NumericMask, TextToIp("255.255.0.0"));
    EXPECT_EQ(m.AdapterMac(), kMacA);

    // One inbound datagram to 5555, one outbound to 5556, then two pings from B: two echo requests
    // (type 8) in and two replies (type 0) out.
    netns::SendUdp(B(), B().Address, 40001, A().Address, 5555, {frames::Text("hello")});
    netns::SendUdp(A(), A().Address, 40002, B().Address, 5556, {frames::Text("world!")});
    ASSERT_TRUE(netns::Ping(B(), A().Address, 2));
    ASSERT_TRUE(log_.WaitFor([](const Packets& p) {
        return CountOf(p, [](auto& x) { return IsUdpTo(x, 5555) || IsUdpTo(x, 5556); }) == 2 &&
               CountOf(p, [](auto& x) { return IsIcmp(x, 0); }) == 2;
    }));
    m.Stop();
    const double after = NowDateTime();
    EXPECT_FALSE(m.Connected());

    const Packets packets = log_.Packets();
    // The counters are recomputed from the delivered packets, split by Outbound; the monitor's
    // totals must match, so they cover exactly the frames it delivered.
    int64_t sentBytes = 0, receivedBytes = 0;
    int32_t sentPackets = 0, receivedPackets = 0;
    for (const TPacketInfo& p : packets) {
        (p.Outbound ? sentBytes : receivedBytes) += p.WireLen;
        ++(p.Outbound ? sentPackets : receivedPackets);
        EXPECT_EQ(p.Outbound, p.SourceMac == kMacA) << Describe(p);
        EXPECT_GE(p.CaptureTime, before - kMillisecond) << Describe(p);
        EXPECT_LE(p.CaptureTime, after + kMillisecond) << Describe(p);
        // Non-IPv4 frames such as ARP are checked only for direction and time.
        if (p.EtherType != kEtherTypeIPv4) continue;
        const bool fromA = p.SourceIp == TextToIp(A().Address);
        EXPECT_EQ(p.SourceMac, fromA ? kMacA : kMacB) << Describe(p);
        EXPECT_EQ(p.DestMac, fromA ? kMacB : kMacA) << Describe(p);
        EXPECT_EQ(p.DestIp, TextToIp(fromA ? B().Address : A().Address)) << Describe(p);
    }
    EXPECT_EQ(m.TotSendBytes(), sentBytes);
    EXPECT_EQ(m.TotRecvBytes(), receivedBytes);
    EXPECT_EQ(m.TotSendPackets(), sentPackets);
    EXPECT_EQ(m.TotRecvPackets(), receivedPackets);

    const auto udpIn = std::find_if(packets.begin(), packets.end(), [](auto& p) { return IsUdpTo(p, 5555); });
    ASSERT_NE(udpIn, packets.end());
    // 14 Ethernet + 20 IPv4 + 8 UDP + 5 bytes of "hello" = 47 bytes on the wire.
    EXPECT_EQ(udpIn->WireLen, 14 + 20 + 8 + 5);
    EXPECT_EQ(udpIn->EtherType, kEtherTypeIPv4);
    EXPECT_EQ(udpIn->SourceMac, kMacB);
    EXPECT_EQ(udpIn->DestMac, kMacA);
    EXPECT_EQ(IpToText(udpIn->SourceIp), "10.77.2.1");
    EXPECT_EQ(IpToText(udpIn->DestIp), "10.77.1.1");
    EXPECT_EQ(udpIn->SourcePort, 40001);
    EXPECT_FALSE(udpIn->Outbound);
    // PayloadLen counts only the UDP payload, not the headers.
    EXPECT_EQ(udpIn->PayloadLen, 5);
    EXPECT_EQ(std::string(udpIn->Payload.begin(), udpIn->Payload.end()), "hello");
    const auto udpOut = std::find_if(packets.begin(), packets.end(), [](auto& p) { return IsUdpTo(p, 5556); });
    ASSERT_NE(udpOut, packets.end());
    EXPECT_TRUE(udpOut->Outbound);
    EXPECT_EQ(udpOut->SourcePort, 40002);
    EXPECT_EQ(std::string(udpOut->Payload.begin(), udpOut->Payload.end()), "world!");
    for (const uint8_t type : {8, 0}) {
        const auto echo = std::find_if(packets.begin(), packets.end(), [type](auto& p) { return IsIcmp(p, type); });
        ASSERT_NE(echo, packets.end());
        EXPECT_EQ(echo->Outbound, type == 0) << Describe(*echo);   // requests come from B, replies from A
        // For ICMP the payload starts after the IP header, so it includes the ICMP header: WireLen
        // minus 34.
        EXPECT_EQ(echo->PayloadLen, echo->WireLen - 14 - 20) << Describe(*echo);
    }
}

TEST_F(MonitorPcapLive, StartTwiceKeepsTheFirstCaptureRunning)
{
    // The second Start is refused with an error, but the first capture keeps running and still
    // delivers.
    monitor_->Start();
    ASSERT_TRUE(monitor_->Connected()) << monitor_->LastError();
    monitor_->Start();
    EXPECT_EQ(monitor_->LastError(), "PCap Driver Already Running");
    EXPECT_TRUE(monitor_->Connected());
    EXPECT_TRUE(DeliverUdpToA(5601));
    // Destroyed while running (TearDown): the thread is stopped first.
}

TEST_F(MonitorPcapLive, StopIsHarmlessWhenIdleAndPromptOnAnIdleLink)
{
    // Stop on an idle monitor sets no error.
    monitor_->Stop();
    EXPECT_FALSE(monitor_->Connected());
    EXPECT_EQ(monitor_->LastError(), "");

    for (int run = 0; run < 2; ++run) {   // the second run also shows a restart
        monitor_->Start();
        ASSERT_TRUE(monitor_->Connected()) << monitor_->LastError();
        // Counters start at zero on each Start, including a restart after Stop.
        EXPECT_EQ(monitor_->TotRecvPackets(), 0);
        ASSERT_TRUE(DeliverUdpToA(static_cast<uint16_t>(5700 + run)));
        EXPECT_GT(monitor_->TotRecvPackets(), 0);
        std::this_thread::sleep_for(300ms);   // idle: the thread waits in a read
        // Stop is timed while the reader is blocked on a quiet link; it must return within one
        // second.
        const auto start = std::chrono::steady_clock::now();
        monitor_->Stop();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, 1s) << "Stop took " << std::chrono::duration<double, std::milli>(took).count() << " ms";
        EXPECT_FALSE(monitor_->Connected());
        // A second Stop after Stop must do no harm.
        monitor_->Stop();
    }
}

TEST_F(MonitorPcapLive, IgnoreLanDropsTrafficWithinTheMaskedNetwork)
{
    // A marker from an address outside 10.77/16 always passes and shows the traffic has arrived.
    ASSERT_TRUE(netns::Run("ip -n " + B().Namespace + " addr add 10.99.0.1/16 dev " + B().Interface));
    const struct {
        const char* mask;
        bool ignoreLan;
        bool delivered;
    } cases[] = {{"255.255.0.0", true, false}, {"255.255.255.0", true, true}, {"", true, true}, {"255.255.0.0", false, true}};
    uint16_t port = 5800;
    for (const auto& c : cases) {
        // Each case uses two fresh ports, port for the LAN datagram and port+1 for the marker, so
        // frames from earlier cases cannot match.
        port += 2;
        log_.Clear();
        monitor_->AddrMask = c.mask;
        monitor_->IgnoreLAN = c.ignoreLan;
        // IgnoreNonIP keeps ARP out, so the count check below sees IP frames only.
        monitor_->IgnoreNonIP = true;
        monitor_->Start();
        ASSERT_TRUE(monitor_->Connected()) << monitor_->LastError();
        netns::SendUdp(B(), B().Address, 7000, A().Address, port, {frames::Bytes(20)});
        netns::SendUdp(B(), "10.99.0.1", 7000, A().Address, static_cast<uint16_t>(port + 1), {frames::Bytes(20)});
        const uint16_t marker = static_cast<uint16_t>(port + 1);
        // The LAN datagram is sent before the marker, so once the marker is logged the LAN
        // datagram has been seen or dropped.
        ASSERT_TRUE(log_.WaitFor([marker](const Packets& p) { return CountOf(p, [marker](auto& x) { return IsUdpTo(x, marker); }) == 1; }));
        monitor_->Stop();
        const Packets packets = log_.Packets();
        EXPECT_EQ(CountOf(packets, [port](auto& x) { return IsUdpTo(x, port); }), c.delivered ? 1u : 0u) << c.mask;
        // Dropped packets are not counted either (A's port-unreachable answers count as sent).
        EXPECT_EQ(monitor_->TotRecvPackets() + monitor_->TotSendPackets(), static_cast<int32_t>(packets.size())) << c.mask;
    }
}

TEST_F(MonitorPcapLive, IgnoreDataCutsTheSnapLengthAndThePayloadCopy)
{
    uint16_t port = 5900;
    for (const bool ignoreData : {false, true}) {
        log_.Clear();
        monitor_->IgnoreData = ignoreData;
        monitor_->Start();
        ASSERT_TRUE(monitor_->Connected()) << monitor_->LastError();
        ASSERT_TRUE(DeliverUdpToA(++port, 1000));
        monitor_->Stop();
        const Packets packets = log_.Packets();
        const auto udp = std::find_if(packets.begin(), packets.end(), [port](auto& p) { return IsUdpTo(p, port); });
        ASSERT_NE(udp, packets.end());
        // Even with IgnoreData the sizes stay full (14 + 20 + 8 + 1000 = 1042 and 1000); only the
        // payload copy is left empty.
        EXPECT_EQ(udp->WireLen, 14 + 20 + 8 + 1000);
        EXPECT_EQ(udp->PayloadLen, 1000);
        EXPECT_EQ(udp->Payload, ignoreData ? std::vector<uint8_t>{} : frames::Bytes(1000));
    }
}

TEST_F(MonitorPcapLive, PromiscuousModeFollowsTheSetting)
{
    for (const bool promiscuous : {true, false}) {
        monitor_->Promiscuous = promiscuous;
        monitor_->Start();
        ASSERT_TRUE(monitor_->Connected()) << monitor_->LastError();
        // The interface's promiscuity count is 1 only while a promiscuous capture runs, and it is
        // back at 0 after every Stop.
        EXPECT_EQ(netns::Promiscuity(A()), promiscuous ? 1 : 0);
        monitor_->Stop();
        EXPECT_EQ(netns::Promiscuity(A()), 0);
    }
}

// Collects what a plain binding capture reads, to be written to a file.
void CollectRecord(void* user, const TCaptureRecord& record)
{
    // user must point to a std::vector<capfile::Record>; the frame bytes are copied into the
    // record so it owns them after the call.
    static_cast<std::vector<capfile::Record>*>(user)->push_back(
        {record.Seconds, record.Microseconds, record.WireLength, std::vector<uint8_t>(record.Frame.begin(), record.Frame.end())});
}

// The IPv4 frames of a capture: ARP frames may come and go at any moment.
Packets Ipv4Only(const Packets& packets)
{
    Packets kept;
    // Keeping only IPv4 makes the live and replayed lists comparable frame by frame.
    std::copy_if(packets.begin(), packets.end(), std::back_inserter(kept), [](auto& p) { return p.EtherType == kEtherTypeIPv4; });
    return kept;
}

TEST_F(MonitorPcapLive, AFileOfTheSameFramesGivesTheSameRecordsAsTheLiveCapture)
{
    std::string error;
    // A second, non-promiscuous capture on the same interface with the monitor's snap length,
    // opened before Start so it sees the same frames.
    CaptureHandlePtr recorder = OpenCapture(A().Interface, TMonitorPcap::kPayloadSnapLength, false, error);
    ASSERT_NE(recorder, nullptr) << error;
    monitor_->Start();
    ASSERT_TRUE(monitor_->Connected()) << monitor_->LastError();

    // Two inbound datagrams, 3 and 1400 bytes, to one port.
    netns::SendUdp(B(), B().Address, 40001, A().Address, 6001, {frames::Bytes(3), frames::Bytes(1400)});
    netns::SendUdp(A(), A().Address, 40002, B().Address, 6002, {frames::Bytes(100)});
    ASSERT_TRUE(netns::Ping(B(), A().Address, 2));
    // Both echo replies logged means the last planned frame has arrived.
    ASSERT_TRUE(log_.WaitFor([](const Packets& p) { return CountOf(p, [](auto& x) { return IsIcmp(x, 0); }) == 2; }));
    std::this_thread::sleep_for(200ms);   // anything still in flight reaches both captures
    monitor_->Stop();
    const Packets live = log_.Packets();

    // Everything has arrived: read the recorder until a read finds nothing more.
    std::vector<capfile::Record> records;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    // read starts at 1 to enter the loop; reading ends on a read of 0 frames, and the deadline
    // bounds it at three seconds.
    for (int read = 1; read != 0 && std::chrono::steady_clock::now() < deadline;) {
        read = ReadCapture(*recorder, 0, CollectRecord, &records);
        ASSERT_GE(read, 0);
    }
    TTempFolder folder;
    // The recorded frames are written as a classic pcap file for replay.
    capfile::WriteFile(folder.File("live.pcap"), capfile::PcapBytes(records));

    log_.Clear();
    std::atomic<int> ends{0};
    // The end-of-capture callback must fire exactly once per replay.
    monitor_->OnCaptureEnded = [&ends](TMonitorPcap&) { ++ends; };
    // Passing the live adapter's MAC makes the replay decide direction the same way the live
    // capture did.
    monitor_->StartFile(folder.File("live.pcap"), monitor_->AdapterMac());
    ASSERT_TRUE(monitor_->Connected()) << monitor_->LastError();
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (!monitor_->CaptureEnded() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(monitor_->CaptureEnded());
    monitor_->Stop();
    EXPECT_EQ(ends.load(), 1);
    EXPECT_EQ(monitor_->LastError(), "");
    EXPECT_GE(Ipv4Only(live).size(), 7u);   // 3 UDP and 4 ping frames, and port-unreachable answers the kernel did not rate-limit
    // Each capture socket stamps a received frame itself, so the two stamps may differ by a few
    // microseconds; everything else must be the same.
    Packets replayed = Ipv4Only(log_.Packets()), captured = Ipv4Only(live);
    ASSERT_EQ(replayed.size(), captured.size());
    for (std::size_t i = 0; i < captured.size(); ++i) {
        // Stamps must agree within a millisecond and are then zeroed, so Describe compares every
        // other field exactly.
        EXPECT_NEAR(replayed[i].CaptureTime, captured[i].CaptureTime, kMillisecond) << Describe(captured[i]);
        replayed[i].CaptureTime = captured[i].CaptureTime = 0;
    }
    EXPECT_EQ(Describe(replayed), Describe(captured));
}

// Runs file replays without any namespace, with a fresh monitor and log per test.
class MonitorPcapFile : public ::testing::Test {
protected:
    static capfile::Record Udp(uint32_t seconds, uint32_t micros, const frames::Mac& source, uint16_t port, std::size_t payload)
    {
        using namespace frames;
        return {seconds, micros, 0,
                EthernetFrame({2, 0, 0, 0, 0, 9}, source, 0x0800,
                              Ipv4Datagram({{10, 0, 0, 1}, {10, 0, 0, 2}, 17}, UdpDatagram(1000, port, Bytes(payload))))};
    }

    // Polls CaptureEnded every 5 ms for up to three seconds and returns its final state.
    bool WaitForEnd()
    {
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (!monitor_.CaptureEnded() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        return monitor_.CaptureEnded();
    }

    TTempFolder folder_;
    TMonitorPcap monitor_;
    PacketLog log_;
};

TEST_F(MonitorPcapFile, ReplayUsesTheFileTimeStampsAndSignalsItsEnd)
{
    // A fixed zone eight hours east of UTC makes every expected stamp carry 480 minutes, that is
    // 480/1440 of a day.
    const TScopedTimeZone eastOfUtc("CST-8");   // eight hours east of UTC, no daylight saving
    const frames::Mac own{2, 0, 0, 0, 0, 1}, other{2, 0, 0, 0, 0, 2};
    const std::vector<capfile::Record> records{Udp(0, 500'000, own, 80, 10), Udp(1'700'000'000, 250'000, other, 81, 20),
                                               Udp(1'600'000'000, 0, own, 82, 30)};   // time stamps may go backwards
    capfile::WriteFile(folder_.File("replay.pcapng"), capfile::PcapngBytes(records));
    monitor_.OnPacketEvent = log_.Handler();
    std::atomic<int> ends{0};
    monitor_.OnCaptureEnded = [&](TMonitorPcap& sender) {
        EXPECT_EQ(&sender, &monitor_);
        EXPECT_TRUE(sender.CaptureEnded());
        ++ends;
    };

    for (int run = 0; run < 2; ++run) {   // the same component replays again after Stop
        log_.Clear();
        // Frames whose source is this MAC count as outbound: records 0 and 2.
        monitor_.StartFile(folder_.File("replay.pcapng"), TMacAddress{2, 0, 0, 0, 0, 1});
        ASSERT_TRUE(monitor_.Connected()) << monitor_.LastError();
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(monitor_.Connected());   // until the host stops it
        monitor_.Stop();
        EXPECT_FALSE(monitor_.Connected());
        EXPECT_EQ(ends.load(), run + 1);

        const Packets packets = log_.Packets();
        ASSERT_EQ(packets.size(), 3u);
        // Day 25569 stands for time stamp zero: 0 s + 500000 µs = 0.5 s gives 0.5/86400 of a day,
        // plus the eight-hour offset.
        EXPECT_DOUBLE_EQ(packets[0].CaptureTime, 25569.0 + 0.5 / 86400.0 + 480.0 / 1440.0);
        EXPECT_DOUBLE_EQ(packets[1].CaptureTime, 25569.0 + 1'700'000'000.25 / 86400.0 + 480.0 / 1440.0);
        EXPECT_DOUBLE_EQ(packets[2].CaptureTime, 25569.0 + 1'600'000'000.0 / 86400.0 + 480.0 / 1440.0);
        EXPECT_EQ(packets[0].Outbound, true);
        EXPECT_EQ(packets[1].Outbound, false);
        EXPECT_EQ(packets[2].DestPort, 82);
        // The two frames from the own MAC count as sent and the other as received; the sent bytes
        // are their two wire lengths.
        EXPECT_EQ(monitor_.TotSendPackets(), 2);
        EXPECT_EQ(monitor_.TotRecvPackets(), 1);
        EXPECT_EQ(monitor_.TotSendBytes(), packets[0].WireLen + packets[2].WireLen);
        EXPECT_EQ(monitor_.KernelDrops(), 0u);
        EXPECT_EQ(monitor_.LastError(), "");
    }
}

TEST_F(MonitorPcapFile, BadFilesEndWithAClearErrorAndNoThreadLeft)
{
    std::vector<uint8_t> truncated = capfile::PcapBytes({Udp(1, 0, {}, 80, 10), Udp(2, 0, {}, 81, 10), Udp(3, 0, {}, 82, 10)});
    // Cutting 7 bytes leaves the third record incomplete, so two frames are delivered before the
    // read error.
    truncated.resize(truncated.size() - 7);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool opens;
        std::size_t delivered;
        const char* error;   // after the quoted path
    } cases[] = {
        {"empty.pcap", {}, false, 0, ": truncated dump file"},
        {"notes.txt", frames::Text("not a capture\n"), false, 0, ": unknown file format"},
        {"wireless.pcap", capfile::PcapBytes({Udp(1, 0, {}, 80, 10)}, 105), false, 0, ": unsupported link type IEEE802_11"},
        {"cut.pcap", truncated, true, 2, ": Read Error: truncated file: it ends inside the record at byte "},
    };
    monitor_.OnPacketEvent = log_.Handler();
    for (const auto& c : cases) {
        log_.Clear();
        const std::string path = folder_.File(c.name);
        capfile::WriteFile(path, c.bytes);
        monitor_.StartFile(path);
        EXPECT_EQ(monitor_.Connected(), c.opens) << c.name;
        if (c.opens) {
            EXPECT_TRUE(WaitForEnd()) << c.name;
            monitor_.Stop();
        }
        // A failure while opening gives "Cannot open", and one found while reading gives "Cannot
        // read", followed by the quoted path.
        const std::string prefix = std::string(c.opens ? "Cannot read" : "Cannot open") + " capture file \"" + path + "\"";
        EXPECT_EQ(monitor_.LastError().rfind(prefix + c.error, 0), 0u) << monitor_.LastError();
        EXPECT_EQ(log_.Packets().size(), c.delivered) << c.name;
        EXPECT_FALSE(monitor_.Connected());
    }
    // A missing file fails at open, and the message carries the system's reason.
    monitor_.StartFile(folder_.File("missing.pcap"));
    EXPECT_FALSE(monitor_.Connected());
    EXPECT_NE(monitor_.LastError().find("No such file"), std::string::npos) << monitor_.LastError();
}

TEST_F(MonitorPcapFile, StopEndsALongReplayEarly)
{
    std::vector<capfile::Record> records;
    // 200,000 records with a 10 µs sleep per frame take at least two seconds, far longer than the
    // 50 ms before Stop.
    for (uint32_t i = 0; i < 200'000; ++i) records.push_back(Udp(i, 0, {}, 80, 10));
    capfile::WriteFile(folder_.File("long.pcap"), capfile::PcapBytes(records));
    std::atomic<bool> slow{true};
    monitor_.OnPacketEvent = [&slow](TPacketPipeline&, TPacketInfo&) {
        if (slow) std::this_thread::sleep_for(10us);
    };
    monitor_.StartFile(folder_.File("long.pcap"));
    ASSERT_TRUE(monitor_.Connected());
    std::this_thread::sleep_for(50ms);
    monitor_.Stop();
    // Stop ended the replay early, so the end was never reached.
    EXPECT_FALSE(monitor_.CaptureEnded());
    EXPECT_GT(monitor_.TotSendPackets(), 0);   // every frame is from the all-zero "own" MAC
    // Fewer than all frames counted shows the replay stopped part way through.
    EXPECT_LT(monitor_.TotSendPackets(), 200'000);
}

} // namespace
