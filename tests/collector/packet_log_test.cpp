// Log lines of packets and the bounded log queue.
#include "collector/packet_log.h"

#include "support/frame_builder.h"

#include <gtest/gtest.h>

namespace {

using frames::WireAddress;

TPacketInfo Ipv4(uint8_t protocol, int32_t sport, int32_t dport, std::vector<uint8_t> payload = {})
{
    TPacketInfo p;
    p.EtherType = 0x0800;
    p.IpProtocol = protocol;
    p.SourceIp = WireAddress({10, 0, 0, 5});
    p.DestIp = WireAddress({1, 2, 3, 4});
    p.SourcePort = sport;
    p.DestPort = dport;
    // Read before the move on the next line, because the moved-from vector's size can no longer be
    // relied on.
    p.PayloadLen = static_cast<int32_t>(payload.size());
    p.Payload = std::move(payload);
    // The whole part counts days and the fraction is the time of day: (32400 + 300 + 7.042) /
    // 86400, which every line below shows as "09:05:07.042".
    p.CaptureTime = 46000.0 + (9 * 3600 + 5 * 60 + 7.042) / 86400.0;
    return p;
}

TEST(PacketLog, LinesOfTypicalPackets)
{
    TPacketInfo syn = Ipv4(6, 1025, 80);
    // The low byte 0x12 holds SYN (0x02) and ACK (0x10), shown as "SYN ACK". The 5 in the top
    // nibble leaves the flags column unchanged.
    syn.TcpFlagsWord = 0x5012;
    TPacketInfo udp = Ipv4(17, 40000, 53);
    // The payload is the whole ICMP message: an 8-byte header and the 4 bytes of "ping", so the
    // data length is "12".
    TPacketInfo echo = Ipv4(1, 0, 0, frames::IcmpMessage(8, 0, frames::Text("ping")));
    // Set on its own: the service column "echo" is taken from this field.
    echo.IcmpMsgType = 8;
    TPacketInfo igmp = Ipv4(2, 0, 0);
    // Built without Ipv4, so it has no IP addresses or capture time. Its source and destination
    // columns are the MACs in upper-case hex joined by hyphens.
    TPacketInfo arp;
    arp.EtherType = 0x0806;
    arp.SourceMac = {0x00, 0x0C, 0x29, 0xAB, 0xCD, 0xEF};
    arp.DestMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    arp.PayloadLen = 46;
    arp.Payload = std::vector<uint8_t>(46, 'A');
    // 19 bytes: 15 of text, then CR, LF and TAB, then "x". Each of the three control characters
    // shows as a blank in the data column.
    TPacketInfo web = Ipv4(6, 80, 40000, frames::Text("HTTP/1.1 200 OK\r\n\tx"));

    // The data column of the echo is checked on its own below.
    const struct {
        const char* name;
        TPacketInfo packet;
        TPacketLogLine line;
        // Off only for the echo, whose type byte is a control character; its data is checked in
        // IcmpDataStartsAtTheTypeByte.
        bool checkData = true;
    } cases[] = {
        {"syn ack", syn, {"09:05:07.042", "TCP", "10.0.0.5:1025", "1.2.3.4:80", "http", "0", "SYN ACK"}},
        {"empty udp", udp, {"09:05:07.042", "UDP", "10.0.0.5:40000", "1.2.3.4:53", "dns", "0", ""}},
        {"icmp echo", echo, {"09:05:07.042", "ICMP", "10.0.0.5:0", "1.2.3.4:0", "echo", "12", ""}, false},
        {"igmp", igmp, {"09:05:07.042", "IGMP", "10.0.0.5:0", "1.2.3.4:0", "loopback", "0", ""}},
        {"arp", arp, {"09:05:07.042", "ARP", "00-0C-29-AB-CD-EF", "FF-FF-FF-FF-FF-FF", "", "46", "[" + std::string(46, 'A') + "]"}},
        {"control characters", web, {"09:05:07.042", "TCP", "10.0.0.5:80", "1.2.3.4:40000", "http", "19", "[HTTP/1.1 200 OK   x]"}},
    };
    for (const auto& c : cases) {
        TPacketInfo packet = c.packet;
        // Gives the ARP packet, which Ipv4 did not build, the same time as the others, so every
        // case expects "09:05:07.042".
        packet.CaptureTime = syn.CaptureTime;
        const TPacketLogLine line = MakeLogLine(packet, TPayloadView::Cut);
        EXPECT_EQ(line.Time, c.line.Time) << c.name;
        EXPECT_EQ(line.Type, c.line.Type) << c.name;
        EXPECT_EQ(line.Source, c.line.Source) << c.name;
        EXPECT_EQ(line.Destination, c.line.Destination) << c.name;
        EXPECT_EQ(line.Service, c.line.Service) << c.name;
        EXPECT_EQ(line.DataLength, c.line.DataLength) << c.name;
        if (c.checkData) {
            EXPECT_EQ(line.Data, c.line.Data) << c.name;
        }
    }
}

// IPv6 packets show like IPv4 ones, their addresses in brackets before the port; undecoded ones
// (IPv6 switched off) like any other frame.
TEST(PacketLog, LinesOfIpv6Packets)
{
    // Starts from an IPv4 packet and zeroes its IPv4 addresses. Any address in the columns must
    // then come from the IPv6 fields, written compressed and in brackets.
    auto ipv6 = [](uint8_t protocol, int32_t sport, int32_t dport) {
        TPacketInfo p = Ipv4(protocol, sport, dport);
        p.EtherType = 0x86DD;
        p.Ipv6 = true;
        p.SourceIp = p.DestIp = 0;
        p.SourceIp6 = frames::Ipv6Of({0x2001, 0xdb8, 0x10, 0, 0, 0, 0, 5});
        p.DestIp6 = frames::Ipv6Of({0xff02, 0, 0, 0, 0, 1, 0xff00, 5});
        return p;
    };
    TPacketInfo syn = ipv6(6, 40000, 443);
    // SYN alone (0x02); port 443 gives the service "https".
    syn.TcpFlagsWord = 0x5002;
    TPacketInfo solicit = ipv6(58, 0, 0);
    // Type 135 is shown by name. Type 200, below, has none and is shown as "type 200".
    solicit.IcmpMsgType = 135;
    TPacketInfo unnamed = ipv6(58, 0, 0);
    unnamed.IcmpMsgType = 200;
    TPacketInfo undecoded = ipv6(6, 0, 0);
    // The EtherType still says IPv6, but with the flag off the line has type "IPV6", MAC columns
    // and no service.
    undecoded.Ipv6 = false;
    undecoded.SourceMac = {0x00, 0x0C, 0x29, 0xAB, 0xCD, 0xEF};
    undecoded.DestMac = {0x33, 0x33, 0xFF, 0x00, 0x00, 0x05};
    const struct {
        const char* name;
        TPacketInfo packet;
        std::vector<std::string> columns;   // type, source, destination, service, data
    } cases[] = {
        {"tcp syn", syn, {"TCP", "[2001:db8:10::5]:40000", "[ff02::1:ff00:5]:443", "https", "SYN"}},
        {"neighbour solicitation", solicit, {"ICMPV6", "[2001:db8:10::5]:0", "[ff02::1:ff00:5]:0", "neighbor-solicit", "[]"}},
        {"unnamed icmpv6 type", unnamed, {"ICMPV6", "[2001:db8:10::5]:0", "[ff02::1:ff00:5]:0", "type 200", "[]"}},
        {"not decoded", undecoded, {"IPV6", "00-0C-29-AB-CD-EF", "33-33-FF-00-00-05", "", "[]"}},
    };
    for (const auto& c : cases) {
        const TPacketLogLine line = MakeLogLine(c.packet, TPayloadView::Cut);
        EXPECT_EQ((std::vector<std::string>{line.Type, line.Source, line.Destination, line.Service, line.Data}), c.columns)
            << c.name;
    }
    // The log's copy keeps what the line needs.
    TPacketInfo copy;
    CopyLogEntry(copy, solicit, 0);
    EXPECT_EQ(MakeLogLine(copy, TPayloadView::Cut).Destination, "[ff02::1:ff00:5]:0");
}

TEST(PacketLog, IcmpDataStartsAtTheTypeByte)
{
    TPacketInfo echo = Ipv4(1, 0, 0, frames::IcmpMessage(8, 0, frames::Text("ping")));
    echo.IcmpMsgType = 8;
    const std::string data = MakeLogLine(echo, TPayloadView::Cut).Data;
    // The two brackets plus all 12 bytes of the ICMP message.
    ASSERT_EQ(data.size(), 2u + 12u);
    EXPECT_EQ(data.substr(1, 1), " ");   // type 8 is a control character, shown as a blank
    // Offsets 1 to 8 are the 8-byte ICMP header, so the text from offset 9 is "ping" and the
    // closing bracket.
    EXPECT_EQ(data.substr(9), "ping]");
}

// Cut at 96 bytes unless the whole payload is asked for; hidden, no byte of it shows, but a
// segment without payload still shows its flags. The data length is the payload's in each view.
TEST(PacketLog, PayloadViews)
{
    TPacketInfo syn = Ipv4(6, 1025, 80);
    // A SYN with no payload. The loop at the end expects "SYN" in every view, Hidden included.
    syn.TcpFlagsWord = 0x02;
    TPacketInfo echo = Ipv4(1, 0, 0, frames::IcmpMessage(8, 0, frames::Text("ping")));
    echo.IcmpMsgType = 8;
    TPacketInfo arp;
    arp.EtherType = 0x0806;
    arp.PayloadLen = 28;
    arp.Payload = frames::Bytes(28);
    const struct {
        const char* name;
        TPacketInfo packet;
        TPayloadView view;
        std::size_t dataSize;   // the data text's, brackets included
        const char* dataLength;
    } cases[] = {
        {"200 bytes cut", Ipv4(6, 80, 40000, frames::Bytes(200)), TPayloadView::Cut, 96 + 2, "200"},
        {"200 bytes whole", Ipv4(6, 80, 40000, frames::Bytes(200)), TPayloadView::Whole, 200 + 2, "200"},
        {"200 bytes hidden", Ipv4(6, 80, 40000, frames::Bytes(200)), TPayloadView::Hidden, 0, "200"},
        {"96 bytes cut", Ipv4(6, 80, 40000, frames::Bytes(96)), TPayloadView::Cut, 96 + 2, "96"},
        {"icmp hidden", echo, TPayloadView::Hidden, 0, "12"},
        {"arp hidden", arp, TPayloadView::Hidden, 0, "28"},
        {"udp hidden", Ipv4(17, 40000, 53, frames::Text("query")), TPayloadView::Hidden, 0, "5"},
    };
    for (const auto& c : cases) {
        const TPacketLogLine line = MakeLogLine(c.packet, c.view);
        EXPECT_EQ(line.Data.size(), c.dataSize) << c.name;
        EXPECT_EQ(line.DataLength, c.dataLength) << c.name;
    }
    // Whatever the view, a segment without payload shows its flags rather than brackets.
    for (const TPayloadView view : {TPayloadView::Hidden, TPayloadView::Cut, TPayloadView::Whole})
        EXPECT_EQ(MakeLogLine(syn, view).Data, "SYN");
}

TEST(PacketLogQueue, KeepsTheNewestAndCountsTheDropped)
{
    // Holds at most three packets.
    TPacketLogQueue queue(3);
    // Five 300-byte packets into room for three: the two oldest, ports 1 and 2, are dropped and
    // counted.
    for (int port = 1; port <= 5; ++port) queue.Push(Ipv4(17, port, 53, frames::Bytes(300)), false);
    TPacketLogBatch batch;
    queue.Drain(batch);
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch.Dropped(), 2u);
    EXPECT_EQ(batch[0].SourcePort, 3);
    EXPECT_EQ(batch[2].SourcePort, 5);
    // The length stays the packet's 300 even though only 96 bytes of payload were kept.
    EXPECT_EQ(batch[2].PayloadLen, 300);
    EXPECT_EQ(batch[2].Payload.size(), 96u);   // only what the log shows was kept
    EXPECT_EQ(MakeLogLine(batch[2], TPayloadView::Cut).Data.size(), 96u + 2);

    // The batch's storage went back to the queue: the next packets refill it in place.
    queue.Push(Ipv4(17, 6, 53, frames::Bytes(10)), true);
    // Dropped is 0 again: the count covers only what was lost since the previous drain.
    queue.Drain(batch);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch.Dropped(), 0u);
    EXPECT_EQ(batch[0].SourcePort, 6);
    EXPECT_EQ(batch[0].Payload, frames::Bytes(10));
    // Draining an empty queue leaves the batch empty, not holding the previous packets.
    queue.Drain(batch);
    EXPECT_TRUE(batch.empty());
}

} // namespace
