// The raw-socket capture component, live in a veth pair between two namespaces and on loopback.
#include "capture/monitor_socket.h"

#include "capture/date_time.h"
#include "capture/ip_address.h"
#include "capture/naming.h"
#include "support/frame_builder.h"
#include "support/netns_test.h"
#include "support/packet_log.h"
#include "support/time_zone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <system_error>
#include <thread>

#include <poll.h>

namespace {

using namespace std::chrono_literals;
using Packets = std::vector<TPacketInfo>;
// One millisecond in the day-based units of CaptureTime, used as slack on the time bounds checked
// below.
constexpr double kMillisecond = 0.001 / kSecondsPerDay;

// Each test runs with the monitor aimed at side A's address and delivering every record to log_.
// SetUp runs the base SetUp first and stops if it skipped or failed, so nothing further runs
// against an unfinished setup. It then enters A's namespace before any Start, so the socket a test
// opens belongs to that namespace. TearDown releases the namespace.
class MonitorSocketLive : public netns::NetnsTest {
protected:
    void SetUp() override
    {
        netns::NetnsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        inside_ = std::make_unique<netns::ScopedNamespace>(A().Namespace);
        monitor_.Addr = A().Address;
        monitor_.OnPacketEvent = log_.Handler();
    }
    void TearDown() override { inside_.reset(); }

    // What the host's event loop does: wait for readability, take one datagram per notification.
    bool ReceiveUntil(const PacketLog::Predicate& done)
    {
        // Three seconds in all. WaitFor with 0ms only checks the log without waiting, so the loop
        // alternates a check with a 50 ms poll and calls ReceiveStep once per readable
        // notification. It returns false once the deadline passes.
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (!log_.WaitFor(done, 0ms)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd readable{monitor_.SocketHandle(), POLLIN, 0};
            if (poll(&readable, 1, 50) > 0) monitor_.ReceiveStep();
        }
        return true;
    }

    // Takes whatever is still waiting.
    void ReceiveRest()
    {
        // The pause lets late datagrams such as replies reach the socket. The loop then drains
        // until ReceiveStep reports that it took nothing.
        std::this_thread::sleep_for(100ms);
        while (monitor_.ReceiveStep()) {
        }
    }

    static PacketLog::Predicate HasUdpTo(uint16_t port, std::size_t count = 1)
    {
        // At least count datagrams, not exactly count, so a wait is not failed by extra copies.
        // Tests that care about the exact number count again after ReceiveRest.
        return [port, count](const Packets& p) { return CountOf(p, [port](auto& x) { return IsUdpTo(x, port); }) >= count; };
    }

    std::unique_ptr<netns::ScopedNamespace> inside_;
    TMonitorSocket monitor_;
    PacketLog log_;
};

TEST_F(MonitorSocketLive, StartFailuresNameTheStepAndLeaveItClosed)
{
    // All three addresses expect the bind step's message, so a text that is not an address and the
    // unspecified address are refused like one no interface carries. Each failure must also leave
    // the monitor closed: handle -1, and ReceiveStep returns false.
    const struct {
        const char* address;
        const char* what;
    } cases[] = {
        {"10.99.0.1", "bind: Cannot assign requested address"},   // carried by no interface
        {"not an address", "bind: Cannot assign requested address"},
        {"0.0.0.0", "bind: Cannot assign requested address"},
    };
    for (const auto& c : cases) {
        monitor_.Addr = c.address;
        try {
            monitor_.Start();
            ADD_FAILURE() << c.address << " started";
        } catch (const std::system_error& error) {
            EXPECT_STREQ(error.what(), c.what) << c.address;
        }
        EXPECT_FALSE(monitor_.IsOpen());
        EXPECT_EQ(monitor_.SocketHandle(), -1);
        EXPECT_FALSE(monitor_.ReceiveStep());
    }

    monitor_.Addr = A().Address;
    monitor_.Start();
    const int handle = monitor_.SocketHandle();
    EXPECT_GE(handle, 0);
    try {
        // A second Start on an open monitor throws at the socket step but keeps the first socket.
        // The handle stays the same, and the datagram sent below is still received through it.
        monitor_.Start();
        ADD_FAILURE() << "started twice";
    } catch (const std::system_error& error) {
        EXPECT_STREQ(error.what(), "socket: Operation already in progress");
    }
    EXPECT_EQ(monitor_.SocketHandle(), handle);
    netns::SendUdp(B(), B().Address, 7000, A().Address, 5501, {frames::Bytes(10)});
    EXPECT_TRUE(ReceiveUntil(HasUdpTo(5501)));
}

TEST_F(MonitorSocketLive, WithoutCapturePrivilegeTheSocketStepFails)
{
    // Uses a local monitor inside A's namespace with the capture capability removed. Start must
    // fail at the socket step, before bind, and leave that monitor closed.
    netns::RunWithoutCaptureCapability(A().Namespace, [this] {
        TMonitorSocket unprivileged;
        unprivileged.Addr = A().Address;
        try {
            unprivileged.Start();
            ADD_FAILURE() << "started without privilege";
        } catch (const std::system_error& error) {
            EXPECT_STREQ(error.what(), "socket: Operation not permitted");
        }
        EXPECT_FALSE(unprivileged.IsOpen());
    });
}

TEST_F(MonitorSocketLive, DeliversBothDirectionsWithDirectionByAddressPrefix)
{
    // The blanks around the mask are removed by Start, as the check after it shows.
    monitor_.AddrMask = " 255.255.0.0 ";
    const double before = NowDateTime();
    monitor_.Start();
    EXPECT_EQ(monitor_.AddrMask, "255.255.0.0");
    // One datagram each way plus two pings from B. The wait expects two UDP records and two echo
    // replies (type 0). ReceiveRest then collects whatever else arrived, such as the echo
    // requests.
    netns::SendUdp(B(), B().Address, 40001, A().Address, 5555, {frames::Text("hello")});
    netns::SendUdp(A(), A().Address, 40002, B().Address, 5556, {frames::Text("world!")});
    ASSERT_TRUE(netns::Ping(B(), A().Address, 2));
    ASSERT_TRUE(ReceiveUntil([](const Packets& p) {
        return CountOf(p, [](auto& x) { return IsUdpTo(x, 5555) || IsUdpTo(x, 5556); }) == 2 &&
               CountOf(p, [](auto& x) { return IsIcmp(x, 0); }) == 2;
    }));
    ReceiveRest();
    const double after = NowDateTime();
    monitor_.Stop();

    const Packets packets = log_.Packets();
    int64_t sentBytes = 0, receivedBytes = 0;
    int32_t sentPackets = 0, receivedPackets = 0;
    // Tallies bytes and packets per direction from the delivered records, so the monitor's four
    // counters must equal the sums over exactly what was delivered. The raw socket gives no link
    // header, so both MACs are all zero.
    for (const TPacketInfo& p : packets) {
        (p.Outbound ? sentBytes : receivedBytes) += p.WireLen;
        ++(p.Outbound ? sentPackets : receivedPackets);
        EXPECT_EQ(p.EtherType, kEtherTypeIPv4);
        EXPECT_EQ(p.SourceMac, TMacAddress{});
        EXPECT_EQ(p.DestMac, TMacAddress{});
        EXPECT_EQ(p.Outbound, p.SourceIp == TextToIp(A().Address)) << Describe(p);   // prefix 10.77.1
        EXPECT_GE(p.CaptureTime, before - kMillisecond);
        EXPECT_LE(p.CaptureTime, after + kMillisecond);   // kernel stamps: not ordered across directions
    }
    EXPECT_EQ(monitor_.TotSendBytes(), sentBytes);
    EXPECT_EQ(monitor_.TotRecvBytes(), receivedBytes);
    EXPECT_EQ(monitor_.TotSendPackets(), sentPackets);
    EXPECT_EQ(monitor_.TotRecvPackets(), receivedPackets);

    const auto udpIn = std::find_if(packets.begin(), packets.end(), [](auto& p) { return IsUdpTo(p, 5555); });
    ASSERT_NE(udpIn, packets.end());
    // 20 IPv4 header + 8 UDP header + 5 payload bytes, plus 14 for an Ethernet header the datagram
    // does not carry: 47.
    EXPECT_EQ(udpIn->WireLen, 20 + 8 + 5 + 14);
    EXPECT_EQ(IpToText(udpIn->SourceIp), "10.77.2.1");
    EXPECT_EQ(IpToText(udpIn->DestIp), "10.77.1.1");
    EXPECT_EQ(udpIn->SourcePort, 40001);
    EXPECT_FALSE(udpIn->Outbound);
    EXPECT_EQ(udpIn->PayloadLen, 5);
    EXPECT_EQ(udpIn->Payload, frames::Text("hello"));
    const auto udpOut = std::find_if(packets.begin(), packets.end(), [](auto& p) { return IsUdpTo(p, 5556); });
    ASSERT_NE(udpOut, packets.end());
    EXPECT_TRUE(udpOut->Outbound);
    EXPECT_EQ(udpOut->Payload, frames::Text("world!"));
    // The pings' echo requests arrive from B and count as received. A's echo replies count as
    // sent.
    EXPECT_EQ(CountOf(packets, [](auto& x) { return IsIcmp(x, 8) && !x.Outbound; }), 2u);
    EXPECT_EQ(CountOf(packets, [](auto& x) { return IsIcmp(x, 0) && x.Outbound; }), 2u);
    EXPECT_EQ(monitor_.KernelDrops(), 0u);
}

TEST_F(MonitorSocketLive, LoopbackDatagramsAreSeenOnce)
{
    // ReceiveUntil accepts three or more datagrams, so the exact count after draining is what
    // shows each loopback datagram gives one record.
    monitor_.Addr = "127.0.0.1";
    monitor_.Start();
    netns::SendUdp(A(), "127.0.0.1", 7000, "127.0.0.1", 5600, {frames::Bytes(1), frames::Bytes(2), frames::Bytes(3)});
    ASSERT_TRUE(ReceiveUntil(HasUdpTo(5600, 3)));
    ReceiveRest();
    EXPECT_EQ(CountOf(log_.Packets(), [](auto& x) { return IsUdpTo(x, 5600); }), 3u);
}

TEST_F(MonitorSocketLive, IgnoreLanDropsTrafficWithinTheMaskedNetwork)
{
    // A marker from an address outside 10.77/16 always passes and shows the traffic has arrived.
    ASSERT_TRUE(netns::Run("ip -n " + B().Namespace + " addr add 10.99.0.1/16 dev " + B().Interface));
    const struct {
        const char* mask;
        bool delivered;
    } cases[] = {{"255.255.0.0", false}, {"255.255.255.0", true}, {"", true}};
    uint16_t port = 5800;
    monitor_.IgnoreLAN = true;
    for (const auto& c : cases) {
        // Each case uses its own pair of ports (5802/5803, 5804/5805, 5806/5807), so a late
        // datagram from an earlier case cannot satisfy a later wait.
        port += 2;
        log_.Clear();
        monitor_.AddrMask = c.mask;
        monitor_.Start();
        netns::SendUdp(B(), B().Address, 7000, A().Address, port, {frames::Bytes(20)});
        netns::SendUdp(B(), "10.99.0.1", 7000, A().Address, static_cast<uint16_t>(port + 1), {frames::Bytes(20)});
        ASSERT_TRUE(ReceiveUntil(HasUdpTo(static_cast<uint16_t>(port + 1))));
        ReceiveRest();
        monitor_.Stop();
        const Packets packets = log_.Packets();
        EXPECT_EQ(CountOf(packets, [port](auto& x) { return IsUdpTo(x, port); }), c.delivered ? 1u : 0u) << c.mask;
        // Start zeroes the counters, so per case they must equal the records delivered: a datagram
        // dropped by IgnoreLAN is not counted.
        EXPECT_EQ(monitor_.TotRecvPackets() + monitor_.TotSendPackets(), static_cast<int32_t>(packets.size())) << c.mask;
    }
}

TEST_F(MonitorSocketLive, DatagramsLongerThanTheBufferCountInFull)
{
    // An MTU of 9000 on both ends carries the 3000-byte payload in one unfragmented datagram,
    // larger than the receive buffer.
    for (const netns::Side& side : {A(), B()})
        ASSERT_TRUE(netns::Run("ip -n " + side.Namespace + " link set " + side.Interface + " mtu 9000"));
    monitor_.Start();
    netns::SendUdp(B(), B().Address, 7000, A().Address, 5900, {frames::Bytes(3000)});
    ASSERT_TRUE(ReceiveUntil(HasUdpTo(5900)));
    const Packets packets = log_.Packets();
    const auto udp = std::find_if(packets.begin(), packets.end(), [](auto& p) { return IsUdpTo(p, 5900); });
    // The wire length is the datagram's full size, 3000 + 8 + 20 + 14 = 3042. It is not limited to
    // the bytes read, and the receive byte counter shows the same 3042.
    EXPECT_EQ(udp->WireLen, 3000 + 8 + 20 + 14);
    // Only the buffer's 2001 bytes were received; the payload is what of them follows the headers.
    EXPECT_EQ(udp->PayloadLen, TMonitorSocket::kReceiveBufferSize - 28);
    // The 28 subtracted are the 20-byte IPv4 and 8-byte UDP headers.
    EXPECT_EQ(udp->Payload.size(), static_cast<std::size_t>(TMonitorSocket::kReceiveBufferSize - 28));
    EXPECT_EQ(monitor_.TotRecvBytes(), 3042);
}

TEST_F(MonitorSocketLive, RestartZeroesCounters)
{
    monitor_.Start();
    netns::SendUdp(B(), B().Address, 7000, A().Address, 6001, {frames::Bytes(10)});
    ASSERT_TRUE(ReceiveUntil(HasUdpTo(6001)));
    EXPECT_GT(monitor_.TotRecvPackets(), 0);
    // Stop closes the socket: handle -1, and ReceiveStep takes nothing.
    monitor_.Stop();
    EXPECT_FALSE(monitor_.IsOpen());
    EXPECT_EQ(monitor_.SocketHandle(), -1);
    EXPECT_FALSE(monitor_.ReceiveStep());
    monitor_.Stop();   // closing twice does nothing

    // Start begins every capture with zeroed counters, although the previous run had received
    // packets.
    monitor_.Start();
    EXPECT_EQ(monitor_.TotRecvPackets(), 0);
    EXPECT_EQ(monitor_.TotRecvBytes(), 0);
}

// Datagram times are the receive time converted with the local offset in force at that moment:
// across a daylight-saving change and after the clock steps a day ahead (as NTP or a suspend
// would), the stored times follow the wall clock.
TEST_F(MonitorSocketLive, TimesFollowTheWallClock)
{
    TScopedTimeZone berlin("Europe/Berlin");
    const time_t change = 1'774'746'000;   // 2026-03-29 01:00:00 UTC: 02:00 CET becomes 03:00 CEST
    const timespec clock[] = {{change - 1, 500'000'000}, {change, 0}, {change + 86'400 + 3'600, 250'000'000}};
    timespec now{};
    // The lambda reads now by reference, so every receive is stamped with whatever clock[i] was
    // set last, not with the real time.
    monitor_.ReceiveClock = [&now] { return now; };
    monitor_.Start();
    // Half a second before the change, exactly at it, and a day and an hour after it with a
    // quarter second. The local offset changes between the first two, so stamps half a second
    // apart are shown an hour and half a second apart.
    for (uint16_t i = 0; i < 3; ++i) {
        now = clock[i];
        netns::SendUdp(B(), B().Address, 7000, A().Address, static_cast<uint16_t>(6101 + i), {frames::Bytes(10)});
        ASSERT_TRUE(ReceiveUntil(HasUdpTo(static_cast<uint16_t>(6101 + i))));
        ReceiveRest();   // the port-unreachable answer, at the same time
    }
    monitor_.Stop();
    std::vector<std::string> times;
    // Only UDP records (protocol 17) are kept, leaving out the ICMP replies that carry the same
    // stamps.
    for (const TPacketInfo& p : log_.Packets())
        if (p.IpProtocol == 17) times.push_back(DateText(p.CaptureTime) + " " + TimeToText(p.CaptureTime));
    EXPECT_EQ(times, (std::vector<std::string>{"2026/03/29 01:59:59:500", "2026/03/29 03:00:00:000",
                                               "2026/03/30 04:00:00:250"}));
}

// An interface with IPv6 addresses only is captured on through one of them: its IPv6 datagrams
// are delivered, and one counts as sent when its source shares the local address's /64, as an
// IPv4 one does when it shares the first three octets.
class MonitorSocketIpv6Only : public netns::NetnsTest {
protected:
    // The base fixture is built with IPv6 addresses only. This fixture does no namespace entering
    // of its own, so the test below enters A's namespace itself.
    MonitorSocketIpv6Only() : netns::NetnsTest(netns::Family::Ipv6Only) {}
};

TEST_F(MonitorSocketIpv6Only, CapturesThroughTheIpv6AddressWithDirectionByItsPrefix)
{
    // A second address of B's on another /64, reached over the same link.
    ASSERT_TRUE(netns::VethPair::Exec(B(), "ip addr add fd00:78::2/64 dev " + B().Interface + " nodad"));
    netns::ScopedNamespace inside(A().Namespace);
    TMonitorSocket monitor;
    PacketLog log;
    monitor.OnPacketEvent = log.Handler();
    // Neither a foreign address nor an unassigned one on A's own /64 can be started on, and each
    // failure leaves the monitor closed.
    for (const char* absent : {"fd00:99::1", "fd00:77::99"}) {
        monitor.Addr = absent;
        EXPECT_THROW(monitor.Start(), std::system_error) << absent;
        EXPECT_FALSE(monitor.IsOpen());
    }
    monitor.Addr = A().Address;
    monitor.Start();
    const auto udp6To = [](const TPacketInfo& p, int32_t port) { return p.Ipv6 && p.IpProtocol == 17 && p.DestPort == port; };
    // From B's address on A's /64 first: it also makes B learn A's hardware address.
    netns::SendUdp6(B(), B().Address, 40001, A().Address, 5601, {frames::Text("near")});
    netns::SendUdp6(B(), "fd00:78::2", 40002, A().Address, 5602, {frames::Text("far")});
    netns::SendUdp6(A(), A().Address, 40003, B().Address, 5603, {frames::Text("out")});
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    // Same wait as ReceiveUntil, inlined for the local monitor. On timeout it prints the records
    // logged so far.
    while (!log.WaitFor([&](const Packets& p) {
        return CountOf(p, [&](auto& x) { return udp6To(x, 5601) || udp6To(x, 5602) || udp6To(x, 5603); }) == 3;
    }, 0ms)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << testing::PrintToString(Describe(log.Packets()));
        pollfd readable{monitor.SocketHandle(), POLLIN, 0};
        if (poll(&readable, 1, 50) > 0) monitor.ReceiveStep();
    }
    monitor.Stop();
    const Packets packets = log.Packets();
    const auto find = [&](int32_t port) { return *std::find_if(packets.begin(), packets.end(), [&](auto& p) { return udp6To(p, port); }); };
    const struct {
        int32_t Port;
        const char* Source;
        bool Sent;
    } cases[] = {{5601, "fd00:77::2", true}, {5602, "fd00:78::2", false}, {5603, "fd00:77::1", true}};
    for (const auto& c : cases) {
        const TPacketInfo packet = find(c.Port);
        EXPECT_EQ(Ipv6ToText(packet.SourceIp6), c.Source) << c.Port;
        EXPECT_EQ(packet.Outbound, c.Sent) << c.Port;
        EXPECT_EQ(packet.SourceMac, TMacAddress{}) << c.Port;
    }
    // 40 IPv6 header + 8 UDP + 3 payload bytes ("far"), plus the same 14 as on IPv4: 65.
    EXPECT_EQ(find(5602).WireLen, 40 + 8 + 3 + 14);
}

} // namespace
