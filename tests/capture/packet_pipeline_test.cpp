// Acceptance, drop filters, counters and header decoding of both capture paths.
#include "capture/packet_pipeline.h"

#include "support/frame_builder.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace frames;

// kAdapterMac is passed to every AcceptFrame as the adapter's own address. A frame whose source is
// that MAC counts as sent, any other as received.
const Mac kAdapterMac{0x00, 0x0C, 0x29, 0xAB, 0xCD, 0xEF};
const Mac kOtherMac{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// A pipeline with a handler that keeps a copy of every delivered record.
struct Harness {
    TPacketPipeline pipeline;
    std::vector<TPacketInfo> delivered;

    explicit Harness(bool attachHandler = true)
    {
        if (attachHandler)
            pipeline.OnPacketEvent = [this](TPacketPipeline& sender, TPacketInfo& info) {
                EXPECT_EQ(&sender, &pipeline);
                delivered.push_back(info);
            };
    }

    std::optional<TPacketInfo> Frame(const std::vector<uint8_t>& frame, std::optional<int32_t> wireLen = std::nullopt,
                                     double time = 46000.25)
    {
        const std::size_t before = delivered.size();
        pipeline.AcceptFrame(frame, wireLen.value_or(static_cast<int32_t>(frame.size())), time, kAdapterMac);
        if (delivered.size() == before) return std::nullopt;
        return delivered.back();
    }

    std::optional<TPacketInfo> Datagram(const std::vector<uint8_t>& datagram, uint32_t local,
                                        std::optional<int32_t> received = std::nullopt)
    {
        const std::size_t before = delivered.size();
        pipeline.AcceptDatagram(datagram, received.value_or(static_cast<int32_t>(datagram.size())), 46000.5, local);
        if (delivered.size() == before) return std::nullopt;
        return delivered.back();
    }
};

// Builds a frame to kOtherMac from the given source MAC with the protocol forced to TCP, so
// callers choose direction by MAC alone.
std::vector<uint8_t> TcpFrame(const Mac& source, IpFields ip, uint16_t sport, uint16_t dport, uint8_t flags,
                              const std::vector<uint8_t>& payload = {})
{
    ip.Protocol = 6;
    return EthernetFrame(kOtherMac, source, 0x0800, Ipv4Datagram(ip, TcpSegment(sport, dport, flags, payload)));
}

TEST(PacketPipeline, DecodesEthernetIpv4AndTcp)
{
    Harness h;
    const IpFields ip{{192, 168, 1, 5}, {1, 2, 3, 4}};
    // The 14 + 20 + 20 = 54 header bytes are padded to 60, which is why WireLen is 60 and the
    // payload is empty.
    const auto info = h.Frame(TcpFrame(kAdapterMac, ip, 1025, 80, 0x02), std::nullopt, 46000.75);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->WireLen, 60);
    EXPECT_EQ(info->EtherType, 0x0800);
    EXPECT_EQ(info->SourceMac, kAdapterMac);
    EXPECT_EQ(info->DestMac, kOtherMac);
    EXPECT_EQ(info->SourceIp, WireAddress({192, 168, 1, 5}));
    EXPECT_EQ(info->DestIp, WireAddress({1, 2, 3, 4}));
    EXPECT_EQ(info->SourcePort, 1025);
    EXPECT_EQ(info->DestPort, 80);
    EXPECT_EQ(info->IpProtocol, 6);
    EXPECT_EQ(info->TcpFlagsWord & 0xFF, 0x02);
    // Data offset 5 means 20 bytes, held in the top four bits with the flags in the low byte.
    EXPECT_EQ(info->TcpFlagsWord >> 12, 5);   // data offset in the top bits
    EXPECT_TRUE(info->Outbound);
    EXPECT_EQ(info->PayloadLen, 0);           // the padding after the segment is not payload
    EXPECT_TRUE(info->Payload.empty());
    EXPECT_DOUBLE_EQ(info->CaptureTime, 46000.75);
}

// Payload length and copy for the transport protocols, on well-formed packets.
TEST(PacketPipeline, PayloadLengthPerProtocol)
{
    const struct {
        const char* name;
        IpFields ip;
        std::vector<uint8_t> transport;
        int32_t payloadLen;
        std::size_t copied;
        uint8_t icmpType;
        int32_t sport, dport;
    } cases[] = {
        {"tcp with data", {{10, 0, 0, 1}, {10, 0, 0, 2}, 6}, TcpSegment(80, 40000, 0x18, Bytes(100)), 100, 100, 0, 80, 40000},
        {"tcp with options", {{10, 0, 0, 1}, {10, 0, 0, 2}, 6}, TcpSegment(80, 40000, 0x18, Bytes(10), 8), 10, 10, 0, 80, 40000},
        {"udp", {{10, 0, 0, 1}, {10, 0, 0, 2}, 17}, UdpDatagram(53, 5353, Bytes(30)), 30, 30, 0, 53, 5353},
        {"icmp echo", {{10, 0, 0, 1}, {10, 0, 0, 2}, 1}, IcmpMessage(8, 0, Bytes(32)), 40, 40, 8, 0, 0},
        {"ip options", {{10, 0, 0, 1}, {10, 0, 0, 2}, 17, 24}, UdpDatagram(1234, 4321, Bytes(5)), 5, 5, 0, 1234, 4321},
        {"igmp", {{10, 0, 0, 1}, {224, 0, 0, 1}, 2}, Bytes(8), 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Harness h;
        const auto info = h.Frame(EthernetFrame(kOtherMac, kOtherMac, 0x0800, Ipv4Datagram(c.ip, c.transport)));
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->PayloadLen, c.payloadLen) << c.name;
        EXPECT_EQ(info->Payload.size(), c.copied) << c.name;
        EXPECT_EQ(info->IcmpMsgType, c.icmpType) << c.name;
        EXPECT_EQ(info->SourcePort, c.sport) << c.name;
        EXPECT_EQ(info->DestPort, c.dport) << c.name;
        EXPECT_FALSE(info->Outbound) << c.name;
    }
}

TEST(PacketPipeline, IcmpPayloadStartsAtTheIcmpHeader)
{
    Harness h;
    const auto message = IcmpMessage(8, 0, Text("abcd"));
    const auto info = h.Frame(EthernetFrame(kOtherMac, kOtherMac, 0x0800, Ipv4Datagram({{1, 1, 1, 1}, {2, 2, 2, 2}, 1}, message)));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Payload, message);
}

TEST(PacketPipeline, NonIpFrames)
{
    Harness h;
    const auto arp = EthernetFrame(kOtherMac, kAdapterMac, 0x0806, Bytes(28));
    const auto info = h.Frame(arp);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->EtherType, 0x0806);
    // 46 = the padded 60-byte frame less its 14-byte Ethernet header. The whole rest of the frame
    // is copied.
    EXPECT_EQ(info->PayloadLen, 46);
    EXPECT_EQ(info->Payload, std::vector<uint8_t>(arp.begin() + 14, arp.end()));
    EXPECT_EQ(h.pipeline.TotSendPackets(), 1);

    // Copied even with IgnoreData, which concerns IPv4 payloads only.
    h.pipeline.IgnoreData = true;
    ASSERT_TRUE(h.Frame(arp));
    EXPECT_EQ(h.delivered.back().Payload.size(), 46u);

    // A bare header is counted but not delivered.
    const std::vector<uint8_t> headerOnly(arp.begin(), arp.begin() + 14);
    EXPECT_FALSE(h.Frame(headerOnly));
    // The header-only frame is counted although not delivered: 60 + 60 + 14 = 134 bytes over three
    // sent packets.
    EXPECT_EQ(h.pipeline.TotSendPackets(), 3);
    EXPECT_EQ(h.pipeline.TotSendBytes(), 60 + 60 + 14);

    // IgnoreNonIP drops the frame before counting, so the packet count stays 3.
    h.pipeline.IgnoreNonIP = true;
    EXPECT_FALSE(h.Frame(arp));
    EXPECT_EQ(h.pipeline.TotSendPackets(), 3);
}

TEST(PacketPipeline, IgnoreDataKeepsTheLengthDropsTheCopy)
{
    Harness h;
    h.pipeline.IgnoreData = true;
    const auto info = h.Frame(TcpFrame(kOtherMac, {}, 80, 40000, 0x18, Bytes(200)));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->PayloadLen, 200);
    EXPECT_TRUE(info->Payload.empty());
}

TEST(PacketPipeline, DropFilters)
{
    // With IgnoreLAN and a mask, a frame whose two addresses share the masked network is dropped,
    // and so is one to 0.0.0.0. A mask of 0 disables both rules. A dropped frame is not counted.
    const auto mask = WireAddress({255, 255, 255, 0});
    const struct {
        const char* name;
        bool ignoreLan;
        uint32_t mask;
        Ipv4 source, dest;
        bool passes;
    } cases[] = {
        {"same network dropped", true, mask, {192, 168, 1, 5}, {192, 168, 1, 9}, false},
        {"other network passes", true, mask, {192, 168, 1, 5}, {10, 0, 0, 1}, true},
        {"to 0.0.0.0 dropped", true, mask, {10, 0, 0, 1}, {0, 0, 0, 0}, false},
        {"no mask, nothing dropped", true, 0, {192, 168, 1, 5}, {192, 168, 1, 9}, true},
        {"no mask, 0.0.0.0 kept", true, 0, {10, 0, 0, 1}, {0, 0, 0, 0}, true},
        {"flag off", false, mask, {192, 168, 1, 5}, {192, 168, 1, 9}, true},
    };
    for (const auto& c : cases) {
        Harness h;
        h.pipeline.IgnoreLAN = c.ignoreLan;
        h.pipeline.NumericMask = c.mask;
        const bool delivered = h.Frame(TcpFrame(kOtherMac, {c.source, c.dest}, 1, 2, 0)).has_value();
        EXPECT_EQ(delivered, c.passes) << c.name;
        EXPECT_EQ(h.pipeline.TotRecvPackets(), c.passes ? 1 : 0) << c.name;
    }
}

TEST(PacketPipeline, IgnoredAddressesDropEitherSide)
{
    Harness h;
    // Adding an address twice keeps one entry. A match on either the source or the destination
    // drops the frame and leaves it uncounted.
    h.pipeline.AddIgnoredAddress(WireAddress({10, 0, 0, 9}));
    h.pipeline.AddIgnoredAddress(WireAddress({10, 0, 0, 3}));
    h.pipeline.AddIgnoredAddress(WireAddress({10, 0, 0, 9}));
    EXPECT_EQ(h.pipeline.IgnoredAddresses().size(), 2u);
    EXPECT_FALSE(h.Frame(TcpFrame(kOtherMac, {{10, 0, 0, 9}, {10, 0, 0, 1}}, 1, 2, 0)));
    EXPECT_FALSE(h.Frame(TcpFrame(kOtherMac, {{10, 0, 0, 1}, {10, 0, 0, 3}}, 1, 2, 0)));
    EXPECT_TRUE(h.Frame(TcpFrame(kOtherMac, {{10, 0, 0, 1}, {10, 0, 0, 2}}, 1, 2, 0)));
    EXPECT_EQ(h.pipeline.TotRecvPackets(), 1);
    h.pipeline.ClearIgnoredAddresses();
    EXPECT_TRUE(h.Frame(TcpFrame(kOtherMac, {{10, 0, 0, 9}, {10, 0, 0, 1}}, 1, 2, 0)));
}

TEST(PacketPipeline, CountersWithoutHandlerAndReset)
{
    Harness h(false);
    // Counting needs no handler and uses the given wire length, not the frame size: 1500 sent and
    // 100 received. A wire length of 0 or below is not counted at all.
    h.pipeline.AcceptFrame(TcpFrame(kAdapterMac, {}, 1, 2, 0), 1500, 1.0, kAdapterMac);
    h.pipeline.AcceptFrame(TcpFrame(kOtherMac, {}, 1, 2, 0), 100, 1.0, kAdapterMac);
    h.pipeline.AcceptFrame(TcpFrame(kOtherMac, {}, 1, 2, 0), 0, 1.0, kAdapterMac);    // not on the wire
    h.pipeline.AcceptFrame(TcpFrame(kOtherMac, {}, 1, 2, 0), -5, 1.0, kAdapterMac);
    EXPECT_EQ(h.pipeline.TotSendBytes(), 1500);
    EXPECT_EQ(h.pipeline.TotSendPackets(), 1);
    EXPECT_EQ(h.pipeline.TotRecvBytes(), 100);
    EXPECT_EQ(h.pipeline.TotRecvPackets(), 1);
    h.pipeline.ResetCounters();
    EXPECT_EQ(h.pipeline.TotSendBytes() + h.pipeline.TotRecvBytes(), 0);
    EXPECT_EQ(h.pipeline.TotSendPackets() + h.pipeline.TotRecvPackets(), 0);
}

// A capture at 100,000 packets a second passes 2^31 packets after about six hours; the count
// and the byte sum go on past every 32-bit limit.
TEST(PacketPipeline, CountersGoPastThirtyTwoBits)
{
    // Starts the counter at INT32_MAX packets and 0xFFFFFFFF bytes. Two more packets give
    // 2147483649, and the bytes grow by 1500 + 60 = 1560 without wrapping.
    TDirectionCounter counter(INT32_MAX, INT64_C(0xFFFFFFFF));
    counter.Add(1500);
    counter.Add(60);
    EXPECT_EQ(counter.Packets(), INT64_C(2147483649));
    EXPECT_EQ(counter.Bytes(), INT64_C(0xFFFFFFFF) + 1560);
    counter.Reset();
    EXPECT_EQ(counter.Packets(), 0);
    EXPECT_EQ(counter.Bytes(), 0);
}

TEST(PacketPipeline, RawSocketPath)
{
    Harness h;
    const uint32_t local = WireAddress({192, 168, 1, 5});
    const auto sent = Ipv4Datagram({{192, 168, 1, 77}, {10, 1, 1, 1}, 6}, TcpSegment(1025, 80, 0x10));
    const auto info = h.Datagram(sent, local);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->WireLen, 54);
    EXPECT_EQ(info->PayloadLen, 0);
    EXPECT_EQ(info->EtherType, 0x0800);
    EXPECT_TRUE(info->Outbound);
    EXPECT_EQ(info->SourceMac, TMacAddress{});
    EXPECT_EQ(info->DestMac, TMacAddress{});
    EXPECT_DOUBLE_EQ(info->CaptureTime, 46000.5);

    const auto received = h.Datagram(Ipv4Datagram({{10, 1, 1, 1}, {192, 168, 1, 5}, 17}, UdpDatagram(53, 999, Bytes(3))), local);
    ASSERT_TRUE(received);
    EXPECT_FALSE(received->Outbound);
    EXPECT_EQ(received->Payload, Bytes(3));
    EXPECT_EQ(h.pipeline.TotSendBytes(), 54);
    EXPECT_EQ(h.pipeline.TotRecvBytes(), 20 + 8 + 3 + 14);

    // Same first two octets but a different third: not sent by this network.
    EXPECT_FALSE(h.Datagram(Ipv4Datagram({{192, 168, 2, 5}, {10, 1, 1, 1}, 6}, TcpSegment(1, 2, 0)), local)->Outbound);
    // A received length of 0 or below is not delivered on this path either.
    EXPECT_FALSE(h.Datagram(sent, local, 0));
    EXPECT_FALSE(h.Datagram(sent, local, -2));

    // The LAN filter applies to raw datagrams as it does to frames.
    h.pipeline.IgnoreLAN = true;
    h.pipeline.NumericMask = WireAddress({255, 255, 255, 0});
    EXPECT_FALSE(h.Datagram(Ipv4Datagram({{192, 168, 1, 5}, {192, 168, 1, 9}, 6}, TcpSegment(1, 2, 0)), local));
}

// Malformed and truncated input: nothing is read outside the captured bytes (the sanitizers
// watch), an IPv4 header that is not one is refused and counted as malformed, and past the IPv4
// header the computed payload length follows the headers as given.
TEST(PacketPipeline, MalformedAndTruncatedInput)
{
    const auto tcp = [](uint8_t dataOffset) {
        IpFields ip;
        ip.Protocol = 6;
        return EthernetFrame(kOtherMac, kOtherMac, 0x0800, Ipv4Datagram(ip, TcpSegment(1, 2, 0, Bytes(40), dataOffset)), false);
    };
    auto withIpByte = [](std::vector<uint8_t> frame, std::size_t offset, uint8_t value) {
        frame[14 + offset] = value;
        return frame;
    };
    auto withTotalLength = [](std::vector<uint8_t> frame, uint16_t length) {
        SetBe16(frame, 16, length);
        return frame;
    };
    auto cut = [](std::vector<uint8_t> frame, std::size_t size) {
        frame.resize(size);
        return frame;
    };
    // Unpadded frames, so each case's numbers follow from 94 bytes: 14 Ethernet, 20 IPv4, 20 TCP,
    // 40 payload.
    const auto good = tcp(5);   // 14 + 20 + 20 + 40 = 94 bytes
    const struct {
        const char* name;
        std::vector<uint8_t> frame;
        int32_t wireLen;
        bool delivered;
        int32_t payloadLen;
        std::size_t copied;
    } cases[] = {
        {"whole", good, 94, true, 40, 40},
        {"snap length 68", cut(good, 68), 94, true, 40, 14},
        {"cut inside the ip header", cut(good, 20), 94, false, 0, 0},
        {"only the link header", cut(good, 14), 94, false, 0, 0},
        {"ten bytes", cut(good, 10), 94, true, 80, 0},   // type reads 0: a non-IP frame of 94 bytes
        {"empty capture", {}, 94, true, 80, 0},
        {"ihl 0", withIpByte(good, 0, 0x40), 94, false, 0, 0},
        {"ihl 60 beyond the capture", withIpByte(cut(good, 40), 0, 0x4F), 94, false, 0, 0},
        {"ihl 60 captured", withIpByte(good, 0, 0x4F), 94, true, -4, 0},   // the tcp header read 60 bytes in
        {"tcp data offset 0", tcp(0), 94, true, 60, 60},
        {"ip total length 0", withTotalLength(good, 0), 94, false, 0, 0},
        {"ip total length of the headers", withTotalLength(good, 40), 94, true, 0, 0},
        {"ip total length beyond the frame", withTotalLength(good, 60000), 94, true, 40, 40},
        {"wire length below the capture", good, 60, true, 6, 6},
        {"wire length 0", good, 0, false, 0, 0},
        {"negative wire length", good, -100, false, 0, 0},
        {"huge wire length", good, INT32_MAX, true, 40, 40},
    };
    for (const auto& c : cases) {
        Harness h;
        const auto info = h.Frame(c.frame, c.wireLen);
        ASSERT_EQ(info.has_value(), c.delivered) << c.name;
        // The frames that are not delivered here all say IPv4, apart from those of no wire length.
        EXPECT_EQ(h.pipeline.MalformedFrames(), !c.delivered && c.wireLen > 0 ? 1 : 0) << c.name;
        if (!info) continue;
        EXPECT_EQ(info->PayloadLen, c.payloadLen) << c.name;
        EXPECT_EQ(info->Payload.size(), c.copied) << c.name;
    }
}

TEST(PacketPipeline, TruncatedHeaderFieldsReadZero)
{
    Harness h;
    IpFields ip{{10, 0, 0, 1}, {10, 0, 0, 2}, 6};
    auto frame = EthernetFrame(kOtherMac, kOtherMac, 0x0800, Ipv4Datagram(ip, TcpSegment(1025, 80, 0x12)), false);
    // 20 IPv4 bytes and 3 TCP bytes are kept, so the source port is whole while the destination
    // port and the flags, partly or wholly missing, read 0.
    frame.resize(14 + 20 + 3);   // the destination port is cut in half
    const auto info = h.Frame(frame, 54);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->SourcePort, 1025);
    EXPECT_EQ(info->DestPort, 0);
    EXPECT_EQ(info->TcpFlagsWord, 0);
}

} // namespace
