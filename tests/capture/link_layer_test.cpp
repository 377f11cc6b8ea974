// Link-layer decoding: every supported link type carrying IPv4 gives the record the Ethernet path gives.
#include "capture/link_layer.h"
#include "capture/packet_pipeline.h"
#include "capture/traffic_class.h"

#include "support/frame_builder.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace frames;

// The adapter's own address; Ethernet cases use it as source or destination to set the direction.
const Mac kAdapterMac{0x00, 0x0C, 0x29, 0xAB, 0xCD, 0xEF};
const Mac kOtherMac{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
// Expected wherever the link header carries no such address.
const Mac kNoMac{};

// The same UDP datagram inside every link: 192.168.1.5:40000 -> 8.8.8.8:53, 30 data bytes.
std::vector<uint8_t> Datagram(const Ipv4& source = {192, 168, 1, 5})
{
    // 20 bytes of IPv4 header, 8 of UDP and 30 of data: 58 bytes.
    return Ipv4Datagram({source, {8, 8, 8, 8}, 17}, UdpDatagram(40000, 53, Bytes(30)));
}

// A pipeline that keeps a copy of every packet it delivers, so each test can check what came out
// and the pipeline's counters.
struct Harness {
    TPacketPipeline pipeline;
    std::vector<TPacketInfo> delivered;

    Harness()
    {
        // An address that appears in none of the test datagrams.
        pipeline.LocalAddress = WireAddress({192, 168, 1, 77});
        pipeline.OnPacketEvent = [this](TPacketPipeline&, TPacketInfo& info) { delivered.push_back(info); };
    }

    // Returns the info only if this call delivered one; comparing the count before and after tells
    // a new delivery from an older one.
    std::optional<TPacketInfo> Frame(uint32_t linkType, const std::vector<uint8_t>& frame)
    {
        const std::size_t before = delivered.size();
        pipeline.AcceptFrame(frame, static_cast<int32_t>(frame.size()), 46000.5, kAdapterMac, linkType);
        if (delivered.size() == before) return std::nullopt;
        return delivered.back();
    }
};

// headerLength is what DecodeLinkHeader must report; the two MACs and the direction are what the
// delivered info must carry.
struct LinkCase {
    const char* name;
    uint32_t linkType;
    std::vector<uint8_t> frame;
    uint32_t headerLength;
    Mac sourceMac;
    Mac destMac;
    bool outbound;
};

// Every link that says IPv4, around the datagram d.
std::vector<LinkCase> Ipv4Cases(const std::vector<uint8_t>& d = Datagram())
{
    namespace lt = link_type;
    // Ethernet headers are 14 bytes plus 4 per tag, Linux cooked ones 16 or 20, null and loop 4,
    // PPP 4, 2 or 1 as address, control and protocol compression vary, Cisco HDLC 4; on the cooked
    // links packet type 4 or the adapter's own address makes a frame sent.
    return {
        {"ethernet", lt::kEthernet, EthernetFrame(kOtherMac, kAdapterMac, 0x0800, d, false), 14, kAdapterMac, kOtherMac, true},
        {"ethernet-received", lt::kEthernet, EthernetFrame(kAdapterMac, kOtherMac, 0x0800, d, false), 14, kOtherMac, kAdapterMac, false},
        {"802.1q", lt::kEthernet, TaggedEthernetFrame(kOtherMac, kAdapterMac, {{0x8100, 7}}, 0x0800, d), 18, kAdapterMac, kOtherMac, true},
        {"802.1ad+802.1q", lt::kEthernet, TaggedEthernetFrame(kOtherMac, kOtherMac, {{0x88A8, 100}, {0x8100, 7}}, 0x0800, d), 22,
         kOtherMac, kOtherMac, false},
        {"sll-sent", lt::kLinuxSll, LinuxSllFrame(4, kOtherMac, 0x0800, d), 16, kOtherMac, kNoMac, true},
        {"sll-received", lt::kLinuxSll, LinuxSllFrame(0, kOtherMac, 0x0800, d), 16, kOtherMac, kNoMac, false},
        {"sll-own-mac", lt::kLinuxSll, LinuxSllFrame(0, kAdapterMac, 0x0800, d), 16, kAdapterMac, kNoMac, true},
        // A tunnel seen through "any": no hardware address, so the local address decides.
        {"sll-no-address", lt::kLinuxSll, LinuxSllFrame(0, kNoMac, 0x0800, d, 65534, 0), 16, kNoMac, kNoMac, true},
        {"sll2-received", lt::kLinuxSll2, LinuxSll2Frame(0, kOtherMac, 0x0800, d), 20, kOtherMac, kNoMac, false},
        {"sll2-sent", lt::kLinuxSll2, LinuxSll2Frame(4, kOtherMac, 0x0800, d), 20, kOtherMac, kNoMac, true},
        {"raw", lt::kRaw, d, 0, kNoMac, kNoMac, true},
        {"ipv4", lt::kIpv4, d, 0, kNoMac, kNoMac, true},
        {"null-little-endian", lt::kNull, LoopbackFrame(2, false, d), 4, kNoMac, kNoMac, true},
        {"null-big-endian", lt::kNull, LoopbackFrame(2, true, d), 4, kNoMac, kNoMac, true},
        {"loop-big-endian", lt::kLoop, LoopbackFrame(2, true, d), 4, kNoMac, kNoMac, true},
        {"loop-little-endian", lt::kLoop, LoopbackFrame(2, false, d), 4, kNoMac, kNoMac, true},
        {"ppp-address-control", lt::kPpp, PppFrame(true, false, 0x0021, d), 4, kNoMac, kNoMac, true},
        {"ppp-bare", lt::kPpp, PppFrame(false, false, 0x0021, d), 2, kNoMac, kNoMac, true},
        {"ppp-compressed", lt::kPpp, PppFrame(false, true, 0x21, d), 1, kNoMac, kNoMac, true},
        {"ppp-serial", lt::kPppSerial, PppFrame(true, false, 0x0021, d), 4, kNoMac, kNoMac, true},
        {"ppp-serial-cisco", lt::kPppSerial, CiscoHdlcFrame(0x0F, 0x0800, d), 4, kNoMac, kNoMac, true},
        {"c-hdlc", lt::kCHdlc, CiscoHdlcFrame(0x8F, 0x0800, d), 4, kNoMac, kNoMac, true},
    };
}

TEST(LinkLayer, EveryLinkCarryingIpv4GivesTheEthernetRecord)
{
    for (const LinkCase& c : Ipv4Cases()) {
        SCOPED_TRACE(c.name);
        // The link header is decoded on its own first, then the whole frame runs through a fresh
        // pipeline.
        const TLinkHeader header = DecodeLinkHeader(c.linkType, ByteReader(c.frame));
        EXPECT_EQ(header.Length, c.headerLength);
        EXPECT_EQ(header.EtherType, kEtherTypeIPv4);

        Harness h;
        const auto info = h.Frame(c.linkType, c.frame);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->WireLen, static_cast<int32_t>(c.frame.size()));   // as the link reports it
        EXPECT_EQ(info->EtherType, 0x0800);
        EXPECT_EQ(info->SourceMac, c.sourceMac);
        EXPECT_EQ(info->DestMac, c.destMac);
        EXPECT_EQ(info->Outbound, c.outbound);
        EXPECT_EQ(info->SourceIp, WireAddress({192, 168, 1, 5}));
        EXPECT_EQ(info->DestIp, WireAddress({8, 8, 8, 8}));
        EXPECT_EQ(info->IpProtocol, 17);
        EXPECT_EQ(info->SourcePort, 40000);
        EXPECT_EQ(info->DestPort, 53);
        EXPECT_EQ(info->PayloadLen, 30);
        EXPECT_EQ(info->Payload, Bytes(30));
        EXPECT_DOUBLE_EQ(info->CaptureTime, 46000.5);
        // The whole frame size goes to the send or the receive total, by the frame's direction.
        EXPECT_EQ(c.outbound ? h.pipeline.TotSendBytes() : h.pipeline.TotRecvBytes(), static_cast<int64_t>(c.frame.size()));
    }
}

// The payload is bounded by the wire length minus each link's own header, as Ethernet's is.
TEST(LinkLayer, WireLengthBelowTheIpTotalLengthCutsThePayloadAfterTheLinkHeader)
{
    for (const LinkCase& c : Ipv4Cases()) {
        SCOPED_TRACE(c.name);
        Harness h;
        // The IP header still says 58 bytes, but the smaller wire length leaves room for only 10
        // data bytes after the link, IP and UDP headers.
        const int32_t wireLen = static_cast<int32_t>(c.headerLength) + 28 + 10;   // headers and 10 data bytes
        h.pipeline.AcceptFrame(c.frame, wireLen, 0, kAdapterMac, c.linkType);
        ASSERT_EQ(h.delivered.size(), 1u);
        EXPECT_EQ(h.delivered[0].PayloadLen, 10);
        EXPECT_EQ(h.delivered[0].Payload, Bytes(10));
    }
}

TEST(LinkLayer, OtherProtocolsAreNonIpFramesAfterTheLinkHeader)
{
    namespace lt = link_type;
    const std::vector<uint8_t> arp = Bytes(28);
    // A first byte of 0x60 gives version 6, which raw IP reads to tell IPv6 apart.
    const std::vector<uint8_t> ipv6 = [] {
        std::vector<uint8_t> packet = Bytes(48);
        packet[0] = 0x60;
        return packet;
    }();
    const struct {
        const char* name;
        uint32_t linkType;
        std::vector<uint8_t> frame;
        uint16_t etherType;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"vlan-arp", lt::kEthernet, TaggedEthernetFrame(kOtherMac, kOtherMac, {{0x8100, 7}}, 0x0806, arp), 0x0806, arp},
        // A third tag is not unwrapped: the frame stays a tagged non-IPv4 frame.
        {"three-tags", lt::kEthernet,
         TaggedEthernetFrame(kOtherMac, kOtherMac, {{0x88A8, 1}, {0x8100, 2}, {0x8100, 3}}, 0x0800, Datagram()), 0x8100,
         [] {
             // After two tags are unwrapped, the payload starts at the third tag's control field,
             // VLAN 3, and its inner type 0x0800, then the datagram.
             std::vector<uint8_t> rest{0x00, 0x03, 0x08, 0x00};
             const auto d = Datagram();
             rest.insert(rest.end(), d.begin(), d.end());
             return rest;
         }()},
        {"sll-arp", lt::kLinuxSll, LinuxSllFrame(0, kOtherMac, 0x0806, arp), 0x0806, arp},
        {"sll2-ipv6", lt::kLinuxSll2, LinuxSll2Frame(0, kOtherMac, 0x86DD, ipv6), 0x86DD, ipv6},
        {"raw-ipv6", lt::kRaw, ipv6, 0x86DD, ipv6},
        {"null-ipv6-freebsd", lt::kNull, LoopbackFrame(28, false, ipv6), 0x86DD, ipv6},
        {"loop-ipv6-openbsd", lt::kLoop, LoopbackFrame(24, true, ipv6), 0x86DD, ipv6},
        {"null-unknown-family", lt::kNull, LoopbackFrame(17, false, arp), 0, arp},
        {"ppp-lcp", lt::kPpp, PppFrame(true, false, 0xC021, arp), 0, arp},
        {"ppp-ipv6", lt::kPpp, PppFrame(true, false, 0x0057, ipv6), 0x86DD, ipv6},
        {"c-hdlc-ipv6", lt::kCHdlc, CiscoHdlcFrame(0x0F, 0x86DD, ipv6), 0x86DD, ipv6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With IPv6 decoding off an IPv6 packet is one of these frames too, its link's type
        // kept (decoded IPv6 behind every link: ipv6_decoding_test.cpp).
        Harness h;
        // Off, so the IPv6 cases stay frames that are not decoded, their link's type kept.
        h.pipeline.DecodeIpv6 = false;
        const auto info = h.Frame(c.linkType, c.frame);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->EtherType, c.etherType);
        EXPECT_EQ(info->PayloadLen, static_cast<int32_t>(c.payload.size()));
        EXPECT_EQ(info->Payload, c.payload);
        EXPECT_EQ(info->SourceIp, 0u);
        EXPECT_FALSE(info->Ipv6);

        Harness ignoring;
        ignoring.pipeline.DecodeIpv6 = false;
        // With IgnoreNonIP on, the same frames are dropped without being delivered or counted.
        ignoring.pipeline.IgnoreNonIP = true;
        EXPECT_FALSE(ignoring.Frame(c.linkType, c.frame));
        EXPECT_EQ(ignoring.pipeline.TotRecvPackets() + ignoring.pipeline.TotSendPackets(), 0);
    }
}

// Headers that are not accountable IPv4 behind every link that says IPv4, and from the raw
// socket: refused and counted as malformed, never a row. The boundaries of each rule still give
// their row. Raw IP is the one link that reads the version itself: a version other than 4 makes
// the frame a non-IPv4 one there, not a malformed one.
TEST(LinkLayer, MalformedIpv4HeadersAreRefusedOnEveryLink)
{
    const std::vector<uint8_t> good = Datagram();   // 20 + 8 + 30 bytes
    const auto withByte = [&good](std::size_t offset, uint8_t value) {
        std::vector<uint8_t> packet = good;
        packet[offset] = value;
        return packet;
    };
    // Writes the IPv4 total length, big-endian at offset 2.
    const auto withTotalLength = [&good](uint16_t length) {
        std::vector<uint8_t> packet = good;
        SetBe16(packet, 2, length);
        return packet;
    };
    const auto cut = [](std::vector<uint8_t> packet, std::size_t size) {
        packet.resize(size);
        return packet;
    };
    struct Row {
        uint16_t servicePort;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> packet;
        std::optional<Row> row;        // the aggregator's record, or none
        // Only the version cases set this; raw IP reads the version itself, so there they give a
        // frame that is not IPv4.
        bool versionOnly = false;      // refused for its version: on raw IP a non-IPv4 frame
    } cases[] = {
        {"well formed", good, Row{53}},
        {"version 6", withByte(0, 0x65), std::nullopt, true},
        {"version 0", withByte(0, 0x05), std::nullopt, true},
        {"header length 0", withByte(0, 0x40), std::nullopt},
        {"header length 4", withByte(0, 0x41), std::nullopt},
        {"header length 8", withByte(0, 0x42), std::nullopt},
        {"header length 12", withByte(0, 0x43), std::nullopt},
        {"header length 16", withByte(0, 0x44), std::nullopt},
        {"header of 60 bytes, 40 captured", cut(withByte(0, 0x4F), 40), std::nullopt},
        {"header of 24 bytes, 20 captured", cut(withByte(0, 0x46), 20), std::nullopt},
        {"19 bytes captured", cut(good, 19), std::nullopt},
        {"header exactly the capture", cut(good, 20), Row{0}},   // the ports were not captured
        {"total length 19", withTotalLength(19), std::nullopt},
        {"total length 0", withTotalLength(0), std::nullopt},
        {"total length 20", withTotalLength(20), Row{53}},
    };
    // Accounts the packet in a fresh TTrafficClass; any row must carry the datagram's addresses
    // and UDP.
    const auto rowOf = [](const TPacketInfo& info) -> std::optional<Row> {
        TTrafficClass traffic;
        traffic.AccountPacket(info);
        if (traffic.TotTraffic() == 0) return std::nullopt;
        const TTrafficInfo& record = traffic.Records()[0];
        EXPECT_EQ(record.LocalIp, WireAddress({192, 168, 1, 5}));
        EXPECT_EQ(record.RemoteIp, WireAddress({8, 8, 8, 8}));
        EXPECT_EQ(record.ServiceProto, 17);
        return Row{record.ServicePort};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const LinkCase& link : Ipv4Cases(c.packet)) {
            SCOPED_TRACE(link.name);
            // The one combination that is delivered and counted without being refused or giving a
            // row.
            const bool nonIpv4 = link.linkType == link_type::kRaw && c.versionOnly;
            Harness h;
            const auto info = h.Frame(link.linkType, link.frame);
            const std::optional<Row> row = info ? rowOf(*info) : std::nullopt;
            EXPECT_EQ(row.has_value(), c.row.has_value());
            if (row && c.row) {
                EXPECT_EQ(row->servicePort, c.row->servicePort);
            }
            // Refused frames are counted as malformed once and not as traffic; the rest count as
            // one packet.
            const bool refused = !c.row && !nonIpv4;
            EXPECT_EQ(h.pipeline.MalformedFrames(), refused ? 1 : 0);
            // A refused frame is not counted as traffic either; a non-IPv4 one is, as before.
            EXPECT_EQ(h.pipeline.TotSendPackets() + h.pipeline.TotRecvPackets(), refused ? 0 : 1);
        }
        Harness socket;
        // The raw socket path has no link to read the version from, so every case without a row is
        // refused there, version cases included.
        socket.pipeline.AcceptDatagram(c.packet, static_cast<int32_t>(c.packet.size()), 0, 0);
        EXPECT_EQ(socket.delivered.size(), c.row ? 1u : 0u);
        EXPECT_EQ(socket.pipeline.MalformedFrames(), c.row ? 0 : 1);
    }
}

TEST(LinkLayer, UnknownLinkTypesAreNeitherCountedNorDelivered)
{
    Harness h;
    // Unsupported link types give neither a delivery nor any count.
    for (const uint32_t linkType : {105u, 127u, 189u, 65535u}) {
        EXPECT_FALSE(IsSupportedLinkType(linkType));
        EXPECT_FALSE(h.Frame(linkType, Datagram()));
    }
    EXPECT_EQ(h.pipeline.TotRecvPackets() + h.pipeline.TotSendPackets(), 0);
    EXPECT_EQ(LinkTypeOfDlt(12), link_type::kRaw);   // libpcap's number for raw IP on Linux
    EXPECT_EQ(LinkTypeOfDlt(113), link_type::kLinuxSll);
}

// Every link's frame cut at every length: nothing is read past the captured bytes (the
// sanitizers watch), and a payload copy never exceeds the captured bytes or the computed length.
TEST(LinkLayer, FramesCutAnywhereAreReadOnlyInsideTheCapturedBytes)
{
    for (const LinkCase& c : Ipv4Cases()) {
        SCOPED_TRACE(c.name);
        for (std::size_t length = 0; length <= c.frame.size(); ++length) {
            Harness h;
            // Only the captured bytes shrink; the wire length stays the full frame's.
            const std::vector<uint8_t> cut(c.frame.begin(), c.frame.begin() + static_cast<std::ptrdiff_t>(length));
            h.pipeline.AcceptFrame(cut, static_cast<int32_t>(c.frame.size()), 0, kAdapterMac, c.linkType);
            for (const TPacketInfo& info : h.delivered) {
                EXPECT_LE(info.Payload.size(), length);
                // A negative computed length counts as 0, so no payload may be copied then.
                EXPECT_LE(static_cast<int64_t>(info.Payload.size()), std::max<int64_t>(info.PayloadLen, 0));
            }
        }
    }
}

} // namespace
