// IPv6 frames on every link type, through the extension headers, to the rows they are accounted as.
#include "capture/ip_address.h"
#include "capture/link_layer.h"
#include "capture/packet_pipeline.h"
#include "capture/traffic_class.h"

#include "support/frame_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace frames;

// Passed to AcceptFrame as the adapter's own address; OnEthernet frames carry it as their source,
// so the rows expect it as the local MAC.
const Mac kAdapterMac{0x00, 0x0C, 0x29, 0xAB, 0xCD, 0xEF};
const Mac kOtherMac{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// Next Header values as IPv6 assigns them, used to chain the extension headers the builders
// produce.
constexpr uint8_t kHopByHop = 0, kRouting = 43, kFragment = 44, kNoNext = 59, kDestinationOptions = 60;
constexpr uint8_t kTcp = 6, kUdp = 17, kIcmpv6 = 58;

// What one frame comes to: refused as malformed, delivered, and the row it is accounted in.
struct Outcome {
    // Set when the pipeline counted exactly one malformed frame for this single frame.
    bool Malformed = false;
    std::optional<TPacketInfo> Packet;
    std::optional<TTrafficInfo> Row;
};

// A fresh pipeline and a fresh TTrafficClass per frame keep the counters at zero between cases;
// captured cuts the bytes handed over while the wire length stays at the full frame size unless
// wireLen is given.
Outcome Decode(const std::vector<uint8_t>& frame, uint32_t linkType = link_type::kEthernet,
               std::optional<int32_t> wireLen = std::nullopt, std::size_t captured = SIZE_MAX, bool decodeIpv6 = true)
{
    TPacketPipeline pipeline;
    pipeline.DecodeIpv6 = decodeIpv6;
    // Off, so frames that are not decoded as IP still reach OnPacketEvent; the tests of undecoded
    // IPv6 frames depend on that.
    pipeline.IgnoreNonIP = false;
    Outcome outcome;
    // Copies the info so it can be examined after AcceptFrame returns.
    pipeline.OnPacketEvent = [&outcome](TPacketPipeline&, TPacketInfo& info) { outcome.Packet = info; };
    const std::span<const uint8_t> bytes(frame.data(), std::min(captured, frame.size()));
    pipeline.AcceptFrame(bytes, wireLen.value_or(static_cast<int32_t>(frame.size())), 46000.5, kAdapterMac, linkType);
    outcome.Malformed = pipeline.MalformedFrames() == 1;
    if (outcome.Packet) {
        TTrafficClass traffic;
        traffic.AccountPacket(*outcome.Packet);
        // A row is taken only when this one packet made exactly one record; otherwise Row stays
        // empty, which the tests read as no row.
        if (traffic.TotTraffic() == 1) outcome.Row = traffic.Records()[0];
    }
    return outcome;
}

std::vector<uint8_t> OnEthernet(const std::vector<uint8_t>& packet)
{
    // 0x86DD is the IPv6 Ethernet type; the frame goes from the adapter to kOtherMac.
    return EthernetFrame(kOtherMac, kAdapterMac, 0x86DD, packet);
}

std::vector<uint8_t> Icmpv6(uint8_t type, std::size_t dataBytes = 4)
{
    // The builder adds the 8-byte ICMPv6 header, so the expected payload lengths in the table are
    // dataBytes plus 8, e.g. 56 data bytes give 64.
    return IcmpMessage(type, 0, Bytes(dataBytes));
}

// The frames of the table: each extension header, fragments, the jumbo length, ICMPv6 types.
struct RowCase {
    const char* name;
    std::vector<uint8_t> frame;
    const char* source;
    const char* destination;
    uint16_t service;
    uint16_t protocol;
    int32_t payloadLength;
};

TEST(Ipv6Decoding, FramesAndTheirRows)
{
    // The default fields give a TCP packet from 2001:db8:10::5 to 2a00:1450::200e, as the rows of
    // the cases that use them show.
    const Ip6Fields tcp{};
    // Giving a payloadLength sets the header's Payload Length field; the jumbo case needs 0 there
    // and a malformed case a too-short 12.
    auto with = [](uint8_t next, int payloadLength = -1) {
        Ip6Fields fields;
        fields.NextHeader = next;
        fields.PayloadLength = payloadLength;
        return fields;
    };
    Ip6Fields toServer = with(kUdp);
    // With the addresses swapped but the frame still sent from the adapter, 2a00:1450::200e lands
    // on the local side of the row, and port 53 is chosen as the service although it is the source
    // port.
    std::swap(toServer.Source, toServer.Dest);
    Ip6Fields neighbour = with(kIcmpv6);
    // The source is the link-local address formed from the adapter MAC by modified EUI-64, the
    // destination a solicited-node multicast group.
    neighbour.Source = Ipv6Of({0xfe80, 0, 0, 0, 0x20c, 0x29ff, 0xfeab, 0xcdef});
    neighbour.Dest = Ipv6Of({0xff02, 0, 0, 0, 0, 1, 0xff00, 5});

    // A hop-by-hop header holding only the Jumbo Payload option (RFC 2675), then the segment.
    const std::vector<uint8_t> segment = TcpSegment(40000, 443, 0x10, Bytes(300));
    // The length covers the 8-byte hop-by-hop header and the segment; only the two low bytes of
    // the 32-bit option value are set, enough while the sum stays below 65536.
    const std::size_t jumboLength = 8 + segment.size();
    // Next header TCP, header extension length 0 for 8 bytes, option type 0xC2 with 4 data bytes,
    // then the jumbo length big-endian.
    std::vector<uint8_t> jumbo{kTcp, 0, 0xC2, 4, 0, 0, static_cast<uint8_t>(jumboLength >> 8), static_cast<uint8_t>(jumboLength)};
    jumbo.insert(jumbo.end(), segment.begin(), segment.end());

    // Service is the lower, well-known port, or for ICMPv6 the type, with an echo reply counted
    // under the request's 128; payload length is the TCP or UDP data, the whole ICMPv6 message, or
    // the bytes after a later fragment's header, which carry no ports.
    const RowCase cases[] = {
        {"tcp syn", OnEthernet(Ipv6Packet(tcp, TcpSegment(40000, 443, 0x02))), "2001:db8:10::5", "2a00:1450::200e", 443, kTcp, 0},
        {"tcp with data", OnEthernet(Ipv6Packet(tcp, TcpSegment(40000, 443, 0x18, Bytes(100)))), "2001:db8:10::5",
         "2a00:1450::200e", 443, kTcp, 100},
        {"udp reply from the well-known port", OnEthernet(Ipv6Packet(toServer, UdpDatagram(53, 50000, Bytes(30)))),
         "2a00:1450::200e", "2001:db8:10::5", 53, kUdp, 30},
        {"udp between high ports", OnEthernet(Ipv6Packet(with(kUdp), UdpDatagram(50000, 6000))), "2001:db8:10::5",
         "2a00:1450::200e", 6000, kUdp, 0},
        {"icmpv6 echo request", OnEthernet(Ipv6Packet(with(kIcmpv6), Icmpv6(128, 56))), "2001:db8:10::5",
         "2a00:1450::200e", 128, kIcmpv6, 64},
        {"icmpv6 echo reply, counted with the request", OnEthernet(Ipv6Packet(with(kIcmpv6), Icmpv6(129, 56))),
         "2001:db8:10::5", "2a00:1450::200e", 128, kIcmpv6, 64},
        {"icmpv6 neighbour solicitation", OnEthernet(Ipv6Packet(neighbour, Icmpv6(135, 16))), "fe80::20c:29ff:feab:cdef",
         "ff02::1:ff00:5", 135, kIcmpv6, 24},
        {"icmpv6 packet too big", OnEthernet(Ipv6Packet(with(kIcmpv6), Icmpv6(2, 48))), "2001:db8:10::5",
         "2a00:1450::200e", 2, kIcmpv6, 56},
        {"hop-by-hop, then an mldv2 report", OnEthernet(Ipv6Packet(with(kHopByHop), Ipv6Extension(kIcmpv6, 1, Icmpv6(143, 20)))),
         "2001:db8:10::5", "2a00:1450::200e", 143, kIcmpv6, 28},
        {"routing header", OnEthernet(Ipv6Packet(with(kRouting), Ipv6Extension(kTcp, 3, TcpSegment(40000, 80, 0x10)))),
         "2001:db8:10::5", "2a00:1450::200e", 80, kTcp, 0},
        {"destination options", OnEthernet(Ipv6Packet(with(kDestinationOptions), Ipv6Extension(kUdp, 1, UdpDatagram(123, 123, Bytes(48))))),
         "2001:db8:10::5", "2a00:1450::200e", 123, kUdp, 48},
        {"all four extension headers",
         OnEthernet(Ipv6Packet(with(kHopByHop),
                               Ipv6Extension(kRouting, 1,
                                             Ipv6Extension(kDestinationOptions, 2,
                                                           Ipv6Fragment(kTcp, 0, true, TcpSegment(40000, 22, 0x18, Bytes(10))))))),
         "2001:db8:10::5", "2a00:1450::200e", 22, kTcp, 10},
        {"first fragment: ports", OnEthernet(Ipv6Packet(with(kFragment), Ipv6Fragment(kUdp, 0, true, UdpDatagram(4500, 4500, Bytes(64))))),
         "2001:db8:10::5", "2a00:1450::200e", 4500, kUdp, 64},
        {"later fragment: no ports", OnEthernet(Ipv6Packet(with(kFragment), Ipv6Fragment(kUdp, 185, false, Bytes(200)))),
         "2001:db8:10::5", "2a00:1450::200e", 0, kUdp, 200},
        {"later fragment of a tcp segment", OnEthernet(Ipv6Packet(with(kFragment), Ipv6Fragment(kTcp, 1, true, Bytes(16)))),
         "2001:db8:10::5", "2a00:1450::200e", 0, kTcp, 16},
        {"later fragment of an icmpv6 message", OnEthernet(Ipv6Packet(with(kFragment), Ipv6Fragment(kIcmpv6, 181, false, Bytes(40)))),
         "2001:db8:10::5", "2a00:1450::200e", 0, kIcmpv6, 40},
        {"jumbo payload length 0: the length is the link's", OnEthernet(Ipv6Packet(with(kHopByHop, 0), jumbo)),
         "2001:db8:10::5", "2a00:1450::200e", 443, kTcp, 300},
    };
    // Every frame here must be delivered, not refused, marked IPv6, and accounted as exactly one
    // row.
    for (const RowCase& c : cases) {
        const Outcome outcome = Decode(c.frame);
        ASSERT_TRUE(outcome.Packet) << c.name;
        EXPECT_FALSE(outcome.Malformed) << c.name;
        EXPECT_TRUE(outcome.Packet->Ipv6) << c.name;
        EXPECT_EQ(outcome.Packet->EtherType, kEtherTypeIPv6) << c.name;
        EXPECT_EQ(outcome.Packet->PayloadLen, c.payloadLength) << c.name;
        ASSERT_TRUE(outcome.Row) << c.name;
        EXPECT_EQ(LocalAddressText(*outcome.Row), c.source) << c.name;
        EXPECT_EQ(RemoteAddressText(*outcome.Row), c.destination) << c.name;
        EXPECT_EQ(outcome.Row->ServicePort, c.service) << c.name;
        EXPECT_EQ(outcome.Row->ServiceProto, c.protocol) << c.name;
        // The row counts the whole frame, Ethernet header included, not the IPv6 payload.
        EXPECT_EQ(outcome.Row->SentBytes, static_cast<int64_t>(c.frame.size())) << c.name;
        EXPECT_EQ(outcome.Row->LocalMac, kAdapterMac) << c.name;
        // The IPv4 address field stays 0 in an IPv6 row.
        EXPECT_EQ(outcome.Row->LocalIp, 0u) << c.name;
    }
}

// Frames that are refused as malformed, delivered without a row, or not decoded at all.
TEST(Ipv6Decoding, FramesWithoutARow)
{
    auto with = [](uint8_t next, int payloadLength = -1) {
        Ip6Fields fields;
        fields.NextHeader = next;
        fields.PayloadLength = payloadLength;
        return fields;
    };
    std::vector<uint8_t> version4 = Ipv6Packet(with(kTcp), TcpSegment(1, 2, 0));
    // Sets the version nibble to 4 while the Ethernet type still says IPv6.
    version4[0] = 0x40;
    // Malformed frames are neither delivered nor accounted; the delivered ones end their header
    // chain at no next header, at IPv4's ICMP number 1, or at a value the decoder does not follow,
    // and none of them makes a row.
    const struct {
        const char* name;
        std::vector<uint8_t> frame;
        bool malformed;
        bool delivered;
    } cases[] = {
        {"version 4 behind type 0x86DD", OnEthernet(version4), true, false},
        {"fixed header cut short", EthernetFrame(kOtherMac, kAdapterMac, 0x86DD, std::vector<uint8_t>(39, 0x60), false), true, false},
        {"payload length ends inside the extension header",
         OnEthernet(Ipv6Packet(with(kHopByHop, 12), Ipv6Extension(kTcp, 2, TcpSegment(1, 80, 0)))), true, false},
        {"extension header longer than the packet",
         EthernetFrame(kOtherMac, kAdapterMac, 0x86DD, Ipv6Packet(with(kRouting), {kTcp, 200, 0, 0, 0, 0, 0, 0}), false), true, false},
        {"no next header", OnEthernet(Ipv6Packet(with(kNoNext), {})), false, true},
        {"icmp (ipv4's) inside ipv6", OnEthernet(Ipv6Packet(with(1), IcmpMessage(8, 0))), false, true},
        {"an unknown extension", OnEthernet(Ipv6Packet(with(135), Bytes(16))), false, true},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Decode(c.frame);
        EXPECT_EQ(outcome.Malformed, c.malformed) << c.name;
        EXPECT_EQ(outcome.Packet.has_value(), c.delivered) << c.name;
        EXPECT_FALSE(outcome.Row) << c.name;
    }
}

// A capture cut at every byte: inside the fixed or an extension header the frame is refused;
// from the transport header on it is accounted, with the ports that were captured.
TEST(Ipv6Decoding, TruncatedAtEveryBoundary)
{
    Ip6Fields fields;
    fields.NextHeader = kHopByHop;
    const std::vector<uint8_t> frame = OnEthernet(
        Ipv6Packet(fields, Ipv6Extension(kFragment, 2, Ipv6Fragment(kTcp, 0, true, TcpSegment(40000, 443, 0x10, Bytes(40))))));
    // The offset of the TCP header: 14 Ethernet, 40 fixed IPv6, 16 hop-by-hop and 8 fragment
    // bytes, 78 in all.
    constexpr std::size_t kTransport = 14 + 40 + 16 + 8;
    // From 14 bytes on: a shorter frame has no Ethernet type, so it is no IPv6 frame at all.
    for (std::size_t captured = 14; captured <= frame.size(); ++captured) {
        const Outcome outcome = Decode(frame, link_type::kEthernet, std::nullopt, captured);
        // Any cut before the transport header leaves a header incomplete, so the frame is counted
        // malformed and not delivered.
        if (captured < kTransport) {
            EXPECT_TRUE(outcome.Malformed) << captured;
            EXPECT_FALSE(outcome.Packet) << captured;
            continue;
        }
        ASSERT_TRUE(outcome.Row) << captured;
        // The wire length stays the full frame size, so the sent bytes do not shrink with the
        // capture.
        EXPECT_EQ(outcome.Row->SentBytes, static_cast<int64_t>(frame.size())) << captured;
        // Ports past the captured bytes read 0, as in every header.
        if (captured >= kTransport + 4) {
            EXPECT_EQ(outcome.Row->ServicePort, 443) << captured;
        } else if (captured <= kTransport + 2) {
            EXPECT_EQ(outcome.Row->ServicePort, 0) << captured;
        }
        EXPECT_LE(outcome.Packet->Payload.size(), captured) << captured;
    }
}

// Every link type that carries IPv6, each telling it apart in its own way.
TEST(Ipv6Decoding, EveryLinkType)
{
    // One TCP packet to port 443 wrapped in each link's framing, so every row must come out the
    // same but for the MAC.
    const std::vector<uint8_t> packet = Ipv6Packet(Ip6Fields{}, TcpSegment(40000, 443, 0x02));
    const struct {
        const char* name;
        uint32_t linkType;
        std::vector<uint8_t> frame;
        bool hasMac;
    } cases[] = {
        {"ethernet", link_type::kEthernet, OnEthernet(packet), true},
        {"802.1Q", link_type::kEthernet, TaggedEthernetFrame(kOtherMac, kAdapterMac, {{0x8100, 7}}, 0x86DD, packet), true},
        {"802.1ad and 802.1Q", link_type::kEthernet,
         TaggedEthernetFrame(kOtherMac, kAdapterMac, {{0x88A8, 100}, {0x8100, 7}}, 0x86DD, packet), true},
        {"raw ip", link_type::kRaw, packet, false},
        {"linux cooked v1", link_type::kLinuxSll, LinuxSllFrame(4, kAdapterMac, 0x86DD, packet), true},
        {"linux cooked v2", link_type::kLinuxSll2, LinuxSll2Frame(4, kAdapterMac, 0x86DD, packet), true},
        {"null, linux family", link_type::kNull, LoopbackFrame(10, false, packet), false},
        {"null, netbsd and openbsd family", link_type::kNull, LoopbackFrame(24, false, packet), false},
        {"null, freebsd family", link_type::kNull, LoopbackFrame(28, false, packet), false},
        {"null, macos family", link_type::kNull, LoopbackFrame(30, false, packet), false},
        {"loop, network order", link_type::kLoop, LoopbackFrame(24, true, packet), false},
        {"null, written big-endian", link_type::kNull, LoopbackFrame(30, true, packet), false},
        {"ppp", link_type::kPpp, PppFrame(true, false, 0x0057, packet), false},
        {"ppp, compressed protocol", link_type::kPpp, PppFrame(false, true, 0x57, packet), false},
        {"ppp in hdlc framing", link_type::kPppSerial, PppFrame(true, false, 0x0057, packet), false},
        {"cisco hdlc", link_type::kCHdlc, CiscoHdlcFrame(0x0F, 0x86DD, packet), false},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Decode(c.frame, c.linkType);
        ASSERT_TRUE(outcome.Row) << c.name;
        EXPECT_EQ(LocalAddressText(*outcome.Row), "2001:db8:10::5") << c.name;
        EXPECT_EQ(RemoteAddressText(*outcome.Row), "2a00:1450::200e") << c.name;
        EXPECT_EQ(outcome.Row->ServicePort, 443) << c.name;
        EXPECT_EQ(outcome.Row->SentBytes, static_cast<int64_t>(c.frame.size())) << c.name;
        // Only Ethernet and the Linux cooked headers carry a hardware address; every other link
        // leaves the local MAC all zero.
        EXPECT_EQ(outcome.Row->LocalMac, c.hasMac ? kAdapterMac : Mac{}) << c.name;
    }
    // An IPv4-only link type never takes an IPv6 packet for one.
    EXPECT_TRUE(Decode(packet, link_type::kIpv4).Malformed);
}

// With IPv6 decoding off, an IPv6 frame is what it was before: a frame of another type.
TEST(Ipv6Decoding, SwitchedOff)
{
    const std::vector<uint8_t> frame = OnEthernet(Ipv6Packet(Ip6Fields{}, TcpSegment(40000, 443, 0x02)));
    // The last argument turns IPv6 decoding off.
    const Outcome outcome = Decode(frame, link_type::kEthernet, std::nullopt, SIZE_MAX, false);
    ASSERT_TRUE(outcome.Packet);
    EXPECT_FALSE(outcome.Packet->Ipv6);
    EXPECT_EQ(outcome.Packet->EtherType, kEtherTypeIPv6);
    // The payload is everything after the 14-byte Ethernet header, as for any frame that is not
    // decoded as IP.
    EXPECT_EQ(outcome.Packet->PayloadLen, static_cast<int32_t>(frame.size()) - 14);
    EXPECT_FALSE(outcome.Row);
    EXPECT_FALSE(outcome.Malformed);
    // A raw-IP capture's IPv6 packet is neither decoded nor refused.
    const Outcome raw = Decode(Ipv6Packet(Ip6Fields{}, TcpSegment(1, 2, 0)), link_type::kRaw, std::nullopt, SIZE_MAX, false);
    EXPECT_FALSE(raw.Row);
    EXPECT_FALSE(raw.Malformed);
}

// The raw socket hands over bare IPv6 datagrams; the kernel says which were sent.
TEST(Ipv6Decoding, RawSocketDatagrams)
{
    TPacketPipeline pipeline;
    std::optional<TPacketInfo> delivered;
    pipeline.OnPacketEvent = [&delivered](TPacketPipeline&, TPacketInfo& info) { delivered = info; };
    const std::vector<uint8_t> datagram = Ipv6Packet(Ip6Fields{}, UdpDatagram(50000, 53, Bytes(20)));
    // The last argument marks the datagram as sent.
    pipeline.AcceptDatagram6(datagram, static_cast<int32_t>(datagram.size()), 46000.5, true);
    ASSERT_TRUE(delivered);
    EXPECT_TRUE(delivered->Ipv6);
    EXPECT_TRUE(delivered->Outbound);
    // The wire length is counted as if a 14-byte Ethernet header had carried the datagram.
    EXPECT_EQ(delivered->WireLen, static_cast<int32_t>(datagram.size()) + 14);
    EXPECT_EQ(delivered->DestPort, 53);
    // Marked as sent, it is counted among the sent packets.
    EXPECT_EQ(pipeline.TotSendPackets(), 1);

    delivered.reset();
    pipeline.DecodeIpv6 = false;
    // With decoding off, a bare datagram from the socket is neither delivered nor counted as
    // received.
    pipeline.AcceptDatagram6(datagram, static_cast<int32_t>(datagram.size()), 46000.5, false);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(pipeline.TotRecvPackets(), 0);
}

} // namespace
