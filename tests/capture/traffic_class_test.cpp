// Traffic aggregation: keys and sums, key order, growth, service totals and the host-name scan.
#include "capture/traffic_class.h"

#include "capture/host_resolver.h"
#include "capture/ip_address.h"
#include "capture/naming.h"
#include "support/frame_builder.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <random>
#include <cstring>
#include <tuple>

namespace {

using frames::WireAddress;

TPacketInfo Packet(frames::Ipv4 source, frames::Ipv4 dest, uint8_t protocol, int32_t sport, int32_t dport,
                   int32_t wireLen = 100, double time = 46000.5)
{
    TPacketInfo p;
    p.EtherType = 0x0800;
    p.SourceIp = WireAddress(source);
    p.DestIp = WireAddress(dest);
    p.IpProtocol = protocol;
    p.SourcePort = sport;
    p.DestPort = dport;
    p.WireLen = wireLen;
    p.CaptureTime = time;
    p.SourceMac = {0, 0, 0, 0, 0, source[3]};
    p.DestMac = {0, 0, 0, 0, 0, dest[3]};
    return p;
}

// An ICMP packet is protocol 1 with both ports 0 and 74 bytes on the wire; the message type is
// what the keys below expect as the service port.
TPacketInfo Icmp(frames::Ipv4 source, frames::Ipv4 dest, uint8_t type)
{
    TPacketInfo p = Packet(source, dest, 1, 0, 0, 74);
    p.IcmpMsgType = type;
    return p;
}

// Builds an IPv6 packet on top of the IPv4 builder with both IPv4 addresses set to zero. Both MACs
// therefore end in 0, and only the IPv6 fields and the Ipv6 flag set the two sides apart.
TPacketInfo Packet6(const TIpv6Address& source, const TIpv6Address& dest, uint8_t protocol, int32_t sport, int32_t dport,
                    int32_t wireLen = 100)
{
    TPacketInfo p = Packet({0, 0, 0, 0}, {0, 0, 0, 0}, protocol, sport, dport, wireLen);
    p.EtherType = kEtherTypeIPv6;
    p.Ipv6 = true;
    p.SourceIp6 = source;
    p.DestIp6 = dest;
    return p;
}

// Copies the aggregator's list into a vector in list order, which the tests take as key order;
// each entry is cast to TTrafficInfo.
std::vector<const TTrafficInfo*> List(TTrafficClass& traffic)
{
    std::vector<const TTrafficInfo*> out;
    const TFindList& list = traffic.getTrafficList();
    for (int32_t i = 0; i < list.Count(); ++i) out.push_back(static_cast<const TTrafficInfo*>(list[i]));
    return out;
}

// Gives the record's key as comparable text and integers: local and remote address, service port
// and protocol, in that order.
std::tuple<std::string, std::string, int, int> KeyOf(const TTrafficInfo& r)
{
    return {IpToText(r.LocalIp), IpToText(r.RemoteIp), r.ServicePort, r.ServiceProto};
}

TEST(TrafficClass, ServiceKeysOfTypicalExchanges)
{
    const struct {
        const char* name;
        std::vector<TPacketInfo> packets;
        std::vector<std::tuple<std::string, std::string, int, int>> keys;   // in key order
    } cases[] = {
        {"web exchange",
         {Packet({10, 0, 0, 5}, {1, 2, 3, 4}, 6, 3345, 80), Packet({1, 2, 3, 4}, {10, 0, 0, 5}, 6, 80, 3345)},
         {{"1.2.3.4", "10.0.0.5", 80, 6}, {"10.0.0.5", "1.2.3.4", 80, 6}}},
        {"two high ports", {Packet({10, 0, 0, 5}, {10, 0, 0, 6}, 17, 5000, 6000)}, {{"10.0.0.5", "10.0.0.6", 6000, 17}}},
        {"two low ports", {Packet({10, 0, 0, 5}, {10, 0, 0, 6}, 6, 20, 21)}, {{"10.0.0.5", "10.0.0.6", 21, 6}}},
        {"echo and reply",
         {Icmp({10, 0, 0, 5}, {8, 8, 8, 8}, 8), Icmp({8, 8, 8, 8}, {10, 0, 0, 5}, 0)},
         {{"8.8.8.8", "10.0.0.5", 8, 1}, {"10.0.0.5", "8.8.8.8", 8, 1}}},
        {"icmp unreachable", {Icmp({10, 0, 0, 5}, {8, 8, 8, 8}, 3)}, {{"10.0.0.5", "8.8.8.8", 3, 1}}},
        {"high port above 32767", {Packet({10, 0, 0, 5}, {10, 0, 0, 6}, 6, 50000, 49152)}, {{"10.0.0.5", "10.0.0.6", 49152, 6}}},
    };
    for (const auto& c : cases) {
        TTrafficClass traffic;
        for (const auto& p : c.packets) traffic.AccountPacket(p);
        std::vector<std::tuple<std::string, std::string, int, int>> keys;
        for (const auto* r : List(traffic)) keys.push_back(KeyOf(*r));
        EXPECT_EQ(keys, c.keys) << c.name;
    }
}

// Only the packets that are shown to be accounted reach a record. Here an ARP EtherType with
// protocol 6 inside, IGMP (2) and GRE (47) all leave zero records and zero bytes.
TEST(TrafficClass, IgnoresWhatItDoesNotAggregate)
{
    TTrafficClass traffic;
    TPacketInfo arp = Packet({10, 0, 0, 1}, {10, 0, 0, 2}, 6, 1, 2);
    arp.EtherType = 0x0806;
    traffic.AccountPacket(arp);
    traffic.AccountPacket(Packet({10, 0, 0, 1}, {224, 0, 0, 1}, 2, 0, 0));    // IGMP
    traffic.AccountPacket(Packet({10, 0, 0, 1}, {10, 0, 0, 2}, 47, 0, 0));    // GRE
    // TotTraffic counts records and gettlen counts bytes; both must stay at zero.
    EXPECT_EQ(traffic.TotTraffic(), 0);
    EXPECT_EQ(traffic.gettlen(), 0);
}

// The second packet has another source port but the same service, 80, so it adds to the first
// packet's record instead of starting a new one.
TEST(TrafficClass, SumsTimesAndHardwareAddresses)
{
    TTrafficClass traffic;
    TPacketInfo first = Packet({10, 0, 0, 5}, {1, 2, 3, 4}, 6, 3345, 80, 60, 46000.25);
    TPacketInfo second = Packet({10, 0, 0, 5}, {1, 2, 3, 4}, 6, 3346, 80, 1514, 46000.75);
    // The second packet's different source MAC must not replace the address stored from the first
    // packet.
    second.SourceMac = {9, 9, 9, 9, 9, 9};
    traffic.AccountPacket(first);
    const TTrafficInfo* record = List(traffic).at(0);
    traffic.AccountPacket(second);

    // The pointer taken before stays valid and shows the sums (no record was created since).
    ASSERT_EQ(List(traffic).at(0), record);
    // Only the sending side is summed: 60 + 1514 = 1574 bytes over 2 packets. The received
    // counters stay at zero for this one-way traffic.
    EXPECT_EQ(record->SentBytes, 60 + 1514);
    EXPECT_EQ(record->SentPackets, 2);
    EXPECT_EQ(record->ReceivedBytes, 0);
    EXPECT_EQ(record->ReceivedPackets, 0);
    EXPECT_DOUBLE_EQ(record->FirstSeen, 46000.25);
    EXPECT_DOUBLE_EQ(record->LastSeen, 46000.75);
    EXPECT_EQ(record->LocalMac, first.SourceMac);
    EXPECT_EQ(record->RemoteMac, first.DestMac);
    EXPECT_EQ(traffic.gettlen(), 60 + 1514);
}

// The sums of a known key are kept beside the records and brought into them when they are read:
// every read after more packets, of whatever kind, must see the packets accounted before it.
TEST(TrafficClass, EveryReadSeesThePacketsAccountedBeforeIt)
{
    // One UDP key is read after each further packet in four ways. The reads are the list pointer,
    // Records(), SumTotals, and the first row of the service list, which is its TOTALS row.
    TTrafficClass traffic;
    TPacketInfo p = Packet({10, 0, 0, 5}, {8, 8, 8, 8}, 17, 40000, 53, 100, 46000.1);
    traffic.AccountPacket(p);
    const std::function<std::tuple<int64_t, int64_t, double>()> reads[] = {
        [&] { const TTrafficInfo* r = List(traffic)[0]; return std::tuple{r->SentPackets, r->SentBytes, r->LastSeen}; },
        [&] { const TTrafficInfo& r = traffic.Records()[0]; return std::tuple{r.SentPackets, r.SentBytes, r.LastSeen}; },
        [&] {
            TServiceInfo sums;
            traffic.SumTotals(sums);
            return std::tuple{sums.SentPackets, sums.SentBytes, traffic.Records()[0].LastSeen};
        },
        [&] {
            traffic.BuildServiceTotals();
            const auto* totals = static_cast<const TServiceInfo*>(traffic.getServiceList()[0]);
            return std::tuple{totals->SentPackets, totals->SentBytes, traffic.Records()[0].LastSeen};
        },
    };
    // Counts the packet already accounted, so after eight reads the expected values are 9 packets
    // and 900 bytes.
    int64_t packets = 1;
    for (int round = 0; round < 2; ++round)
        for (const auto& read : reads) {
            // Moving the time forward by 0.001 with each packet lets every read also prove that
            // LastSeen is current.
            p.CaptureTime += 0.001;
            traffic.AccountPacket(p);
            ++packets;
            EXPECT_EQ(read(), std::tuple(packets, packets * 100, p.CaptureTime)) << packets;
        }
    // One more packet after the last read: the snapshot must include it (packets + 1), while
    // FirstSeen still keeps the very first packet's time.
    p.CaptureTime += 0.001;
    traffic.AccountPacket(p);
    const TTrafficSnapshot snapshot = traffic.TakeSnapshot();
    ASSERT_EQ(snapshot.Records.size(), 1u);
    EXPECT_EQ(snapshot.Records[0].SentPackets, packets + 1);
    EXPECT_EQ(snapshot.Records[0].LastSeen, p.CaptureTime);
    EXPECT_EQ(snapshot.Records[0].FirstSeen, 46000.1);
}

TEST(TrafficClass, KeyOrderIsByteOrder)
{
    TTrafficClass traffic;
    traffic.AccountPacket(Packet({12, 16, 8, 5}, {1, 1, 1, 1}, 6, 2000, 2000));
    traffic.AccountPacket(Packet({1, 21, 68, 5}, {1, 1, 1, 1}, 6, 2000, 2000));
    traffic.AccountPacket(Packet({1, 21, 68, 5}, {1, 1, 1, 1}, 6, 40000, 1));     // port 1: bytes 01 00
    traffic.AccountPacket(Packet({1, 21, 68, 5}, {1, 1, 1, 1}, 6, 40000, 256));   // port 256: bytes 00 01
    traffic.AccountPacket(Packet({1, 21, 68, 5}, {1, 1, 1, 1}, 17, 40000, 256));
    std::vector<std::tuple<std::string, std::string, int, int>> keys;
    for (const auto* r : List(traffic)) keys.push_back(KeyOf(*r));
    const std::vector<std::tuple<std::string, std::string, int, int>> expected{
        {"1.21.68.5", "1.1.1.1", 256, 6}, {"1.21.68.5", "1.1.1.1", 256, 17}, {"1.21.68.5", "1.1.1.1", 1, 6},
        {"1.21.68.5", "1.1.1.1", 2000, 6}, {"12.16.8.5", "1.1.1.1", 2000, 6}};
    EXPECT_EQ(keys, expected);
}

// A record filled in place over one made from another packet keeps nothing of the old one: every
// kind of packet, accounted or not, over every other.
TEST(TrafficClass, AnAccountRecordFilledInPlaceForgetsItsPreviousPacket)
{
    const TIpv6Address a6{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const TIpv6Address b6{0x2a, 0x00, 0x14, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    // An ARP packet with both IPv4 addresses zeroed, so Fill is also checked against a packet with
    // no IP fields.
    TPacketInfo arp = Packet({10, 0, 0, 1}, {10, 0, 0, 2}, 0, 0, 0, 60, 46001.0);
    arp.EtherType = 0x0806;
    arp.SourceIp = arp.DestIp = 0;
    TPacketInfo ipv6Unknown = Packet6(a6, b6, 89, 0, 0);   // OSPF over IPv6: not accounted
    const std::vector<std::pair<const char*, TPacketInfo>> packets{
        {"TCP", Packet({10, 0, 0, 1}, {93, 184, 216, 34}, 6, 50000, 443, 1500, 46000.25)},
        {"UDP answer", Packet({8, 8, 8, 8}, {10, 0, 0, 1}, 17, 53, 40000, 90)},
        {"ICMP echo reply", Icmp({10, 0, 0, 2}, {10, 0, 0, 1}, 0)},
        {"IGMP", Packet({10, 0, 0, 1}, {224, 0, 0, 1}, 2, 0, 0, 46)},
        {"ARP", arp},
        {"IPv6 UDP", Packet6(a6, b6, 17, 40000, 53, 120)},
        {"IPv6 other protocol", ipv6Unknown},
    };
    // Every field of the account record takes part in the comparison. Any field left over from the
    // earlier packet therefore shows up as a mismatch.
    const auto fields = [](const TAccountRecord& r) {
        return std::tuple(r.CaptureTime, r.SourceIp, r.DestIp, r.WireLen, r.ServicePort, r.ServiceProto, r.SourceMac,
                          r.DestMac, r.Ipv6);
    };
    // All 49 ordered pairs are tried, a packet over itself included. The record made by Of from
    // the first packet and then filled with the second must equal a record made from the second
    // packet alone.
    for (const auto& [beforeName, before] : packets)
        for (const auto& [name, packet] : packets) {
            TAccountRecord record = TAccountRecord::Of(before);
            TAccountRecord::Fill(packet, record);
            EXPECT_EQ(fields(record), fields(TAccountRecord::Of(packet))) << name << " over " << beforeName;
        }
}

// Many random packets against a plain model: growth past 8192 and 16384 records keeps every sum,
// the list holds every record once in key order, and the snapshot hands them all over.
TEST(TrafficClass, MatchesAPlainModelThroughGrowth)
{
    // The expected sums for one key: bytes, packets, first and last time, and the MAC from the
    // key's first packet.
    struct Model {
        int64_t bytes = 0;
        int64_t packets = 0;
        double first = 0, last = 0;
        TMacAddress mac{};
    };
    // The 12-byte map key is laid out like the aggregator's key order: local address, remote
    // address, port low byte, port high byte, protocol. Iterating the map therefore gives the
    // expected list order.
    std::map<std::array<uint8_t, 12>, Model> model;
    // The fixed seed makes the 120000 packets the same on every run.
    std::mt19937 random(11);
    TTrafficClass traffic;
    int64_t total = 0;
    for (int i = 0; i < 120000; ++i) {
        // Sixty local hosts against 750 remote addresses (third byte 0 to 2), with three protocols
        // and 2000 ports, give well over 16384 keys.
        const uint8_t host = static_cast<uint8_t>(random() % 60);
        const uint8_t remote = static_cast<uint8_t>(random() % 250);
        const uint8_t protocol = std::array<uint8_t, 3>{1, 6, 17}[random() % 3];
        // A high source port and a non-zero ICMP type: the service is then the destination port
        // or the type itself (the choice between the sides is tested with the typical exchanges).
        TPacketInfo p = Packet({10, 0, 0, host}, {100, 0, static_cast<uint8_t>(random() % 3), remote}, protocol,
                               static_cast<int32_t>(40000 + random() % 8), static_cast<int32_t>(random() % 2000),
                               static_cast<int32_t>(40 + random() % 1500), 46000.0 + i * 1e-6);
        // ICMP types 3, 8 and 11 never include the echo reply, 0. The model can therefore take the
        // type itself as the port.
        p.IcmpMsgType = std::array<uint8_t, 3>{3, 8, 11}[random() % 3];
        p.SourceMac[0] = static_cast<uint8_t>(i);
        traffic.AccountPacket(p);
        total += p.WireLen;

        TTrafficInfo key;
        key.LocalIp = p.SourceIp;
        key.RemoteIp = p.DestIp;
        key.ServiceProto = protocol;
        // Mirrors the aggregator's service rule for these packets: the ICMP type, or else the
        // destination port cut to 16 bits.
        key.ServicePort = protocol == 1 ? p.IcmpMsgType : static_cast<uint16_t>(p.DestPort);
        std::array<uint8_t, 12> bytes{};
        // The addresses are copied as they are held in memory, the same bytes that the aggregator
        // orders its keys by.
        std::memcpy(bytes.data(), &key.LocalIp, 4);
        std::memcpy(bytes.data() + 4, &key.RemoteIp, 4);
        bytes[8] = key.ServicePort & 0xFF;
        bytes[9] = key.ServicePort >> 8;
        bytes[10] = key.ServiceProto;
        // The first packet of a key creates a zeroed model entry. Only then are the first-seen
        // time and the MAC set.
        auto [entry, created] = model.try_emplace(bytes);
        if (created) {
            entry->second.first = p.CaptureTime;
            entry->second.mac = p.SourceMac;
        }
        entry->second.bytes += p.WireLen;
        entry->second.packets += 1;
        entry->second.last = p.CaptureTime;
    }
    ASSERT_GT(model.size(), 16384u);
    // TotTraffic is an int32 count, so the model's size is cast to match.
    EXPECT_EQ(traffic.TotTraffic(), static_cast<int32_t>(model.size()));
    EXPECT_EQ(traffic.gettlen(), total);

    const auto list = List(traffic);
    ASSERT_EQ(list.size(), model.size());
    auto expected = model.begin();
    // Walks the list and the map together; the equal sizes asserted above keep the map iterator
    // from running past the end.
    for (const TTrafficInfo* r : list) {
        EXPECT_EQ(r->SentBytes, expected->second.bytes);
        EXPECT_EQ(r->SentPackets, expected->second.packets);
        EXPECT_EQ(r->FirstSeen, expected->second.first);
        EXPECT_EQ(r->LastSeen, expected->second.last);
        EXPECT_EQ(r->LocalMac, expected->second.mac);
        ++expected;
    }

    TServiceInfo sums;
    traffic.SumTotals(sums);
    EXPECT_EQ(sums.SentBytes, total);

    // Taking the snapshot hands over every record and the byte total, and leaves the aggregator
    // empty, as the two zero checks after it show.
    TTrafficSnapshot snapshot = traffic.TakeSnapshot();
    EXPECT_EQ(snapshot.Records.size(), model.size());
    EXPECT_EQ(snapshot.TotalBytes, total);
    EXPECT_EQ(traffic.TotTraffic(), 0);
    EXPECT_EQ(traffic.gettlen(), 0);
    // The snapshot is sorted by key before the comparison, so only its contents are checked
    // against the model, not the order it came in.
    SortByTrafficKey(snapshot.Records);
    expected = model.begin();
    for (const TTrafficInfo& r : snapshot.Records) {
        EXPECT_EQ(r.SentBytes, expected->second.bytes);
        ++expected;
    }
}

// IPv6 records beside IPv4 ones: their own keys (an IPv4 record of 0.0.0.0 included), the
// ICMPv6 echo pair in one record, IPv4 records first in key order, then IPv6 ones by their bytes.
TEST(TrafficClass, Ipv6RecordsBesideIpv4Ones)
{
    const TIpv6Address a = *TextToIpv6("2001:db8:10::5"), b = *TextToIpv6("2a00:1450::200e");
    const TIpv6Address zero{};
    TTrafficClass traffic;
    // b to a on port 443 forms one record. The two packets from a on source ports 40000 and 40001
    // share the key a to b on port 443.
    traffic.AccountPacket(Packet6(b, a, 6, 443, 40000, 1500));
    traffic.AccountPacket(Packet6(a, b, 6, 40000, 443, 60));
    traffic.AccountPacket(Packet6(a, b, 6, 40001, 443, 60));          // the same key
    // ICMPv6 (58) echo request 128 and reply 129. The reply from b becomes b's own record under
    // type 128. The reply sent back from a joins a's request record, which makes a's count 2.
    TPacketInfo request = Packet6(a, b, 58, 0, 0, 118), reply = Packet6(b, a, 58, 0, 0, 118), back = Packet6(a, b, 58, 0, 0, 118);
    request.IcmpMsgType = 128;
    reply.IcmpMsgType = 129;
    back.IcmpMsgType = 129;
    traffic.AccountPacket(request);
    traffic.AccountPacket(reply);
    traffic.AccountPacket(back);                                      // a reply the other way: with the request
    // The all-zero IPv6 pair and the all-zero IPv4 pair must become two different records.
    traffic.AccountPacket(Packet6(zero, zero, 17, 40000, 53));
    traffic.AccountPacket(Packet({0, 0, 0, 0}, {0, 0, 0, 0}, 17, 40000, 53));
    traffic.AccountPacket(Packet({10, 0, 0, 5}, {1, 2, 3, 4}, 6, 40000, 443));
    // Protocol 1 in IPv6 and protocol 58 in IPv4 produce no rows and add no bytes. The byte total
    // below counts only the seven accounted keys' packets.
    traffic.AccountPacket(Packet6(a, b, 1, 0, 0));                    // IPv4's ICMP number in IPv6
    traffic.AccountPacket(Packet({10, 0, 0, 5}, {1, 2, 3, 4}, 58, 0, 0));   // ICMPv6's number in IPv4

    std::vector<std::tuple<std::string, std::string, int, int, int64_t>> rows;
    for (const TTrafficInfo* r : List(traffic))
        rows.emplace_back(LocalAddressText(*r), RemoteAddressText(*r), r->ServicePort, r->ServiceProto, r->SentPackets);
    // IPv4 records come first, and then IPv6 ones by address bytes. "::" is all zeros and so comes
    // first among them, and 2001 sorts before 2a00.
    const std::vector<std::tuple<std::string, std::string, int, int, int64_t>> expected{
        {"0.0.0.0", "0.0.0.0", 53, 17, 1},
        {"10.0.0.5", "1.2.3.4", 443, 6, 1},
        {"::", "::", 53, 17, 1},
        {"2001:db8:10::5", "2a00:1450::200e", 128, 58, 2},   // port bytes low first: 80 00 before BB 01
        {"2001:db8:10::5", "2a00:1450::200e", 443, 6, 2},
        {"2a00:1450::200e", "2001:db8:10::5", 128, 58, 1},
        {"2a00:1450::200e", "2001:db8:10::5", 443, 6, 1},
    };
    EXPECT_EQ(rows, expected);
    // 1500 + 60 + 60 + 354 + 300 = 2274 bytes. The two packets whose protocol does not fit their
    // IP version are left out.
    EXPECT_EQ(traffic.gettlen(), 1500 + 60 + 60 + 3 * 118 + 100 + 100 + 100);

    // The flush's order is the same.
    TTrafficSnapshot snapshot = traffic.TakeSnapshot();
    std::vector<std::string> order;
    // TrafficKeyOrder gives indices into the snapshot's records in key order. The snapshot itself
    // is not reordered.
    for (const uint32_t i : TrafficKeyOrder(snapshot.Records))
        order.push_back(LocalAddressText(snapshot.Records[i]) + " " + std::to_string(snapshot.Records[i].ServicePort));
    EXPECT_EQ(order, (std::vector<std::string>{"0.0.0.0 53", "10.0.0.5 443", ":: 53", "2001:db8:10::5 128",
                                               "2001:db8:10::5 443", "2a00:1450::200e 128", "2a00:1450::200e 443"}));
}

// Many IPv6 keys whose addresses differ in few bits, among IPv4 ones, through the index's growth.
TEST(TrafficClass, ManyIpv6KeysKeepTheirSums)
{
    // Expected byte sums keyed by the address texts and the port. This is independent of how the
    // aggregator lays out its keys.
    std::map<std::tuple<std::string, std::string, int>, int64_t> model;
    std::mt19937 random(6);
    TTrafficClass traffic;
    for (int i = 0; i < 60000; ++i) {
        TIpv6Address source{}, dest{};
        source[0] = 0x20;
        // Each source starts as 20 00 … with one random bit flipped, so many addresses differ from
        // each other by only a few bits.
        source[static_cast<std::size_t>(random() % 16)] ^= static_cast<uint8_t>(1u << (random() % 8));
        // One random byte of the destination is set to 0 to 3. The destination may therefore stay
        // all zeros, the IPv6 "::".
        dest[static_cast<std::size_t>(random() % 16)] = static_cast<uint8_t>(random() % 4);
        const int32_t port = static_cast<int32_t>(random() % 4);
        const int32_t length = static_cast<int32_t>(40 + random() % 1000);
        if (random() % 4 == 0) {
            const TPacketInfo p = Packet({10, 0, 0, static_cast<uint8_t>(random() % 4)}, {0, 0, 0, 0}, 17, 40000, port, length);
            traffic.AccountPacket(p);
            model[{IpToText(p.SourceIp), "0.0.0.0", port}] += length;
        } else {
            traffic.AccountPacket(Packet6(source, dest, 17, 40000, port, length));
            model[{Ipv6ToText(source), Ipv6ToText(dest), port}] += length;
        }
    }
    // More than 8192 keys makes the index grow at least once during the loop.
    ASSERT_GT(model.size(), 8192u);
    ASSERT_EQ(traffic.TotTraffic(), static_cast<int32_t>(model.size()));
    // Each record looks up its expected sum by its own text key, so the record order plays no part
    // here.
    for (const TTrafficInfo& r : traffic.Records())
        EXPECT_EQ(r.SentBytes, (model[{LocalAddressText(r), RemoteAddressText(r), r.ServicePort}]));
}

TEST(TrafficClass, ResetEmptiesEverything)
{
    TTrafficClass traffic;
    traffic.AccountPacket(Packet({10, 0, 0, 5}, {1, 2, 3, 4}, 6, 3345, 80));
    traffic.BuildServiceTotals();
    traffic.Reset();
    EXPECT_EQ(traffic.TotTraffic(), 0);
    EXPECT_EQ(traffic.TotService(), 0);
    EXPECT_EQ(traffic.gettlen(), 0);
    EXPECT_EQ(traffic.getTrafficList().Count(), 0);
    TServiceInfo sums;
    // Setting a value beforehand shows that SumTotals writes the totals rather than adding to
    // them; after a reset every total is zero.
    sums.SentBytes = 99;
    traffic.SumTotals(sums);
    EXPECT_EQ(sums.SentBytes + sums.ReceivedBytes + sums.SentPackets + sums.ReceivedPackets, 0);
    // The same key after a reset starts a new record.
    traffic.AccountPacket(Packet({10, 0, 0, 5}, {1, 2, 3, 4}, 6, 3345, 80, 77));
    // 77 and not 100 + 77: the key's old sums are gone after the reset.
    EXPECT_EQ(List(traffic).at(0)->SentBytes, 77);
}

TEST(TrafficClass, ServiceTotals)
{
    TTrafficClass traffic;
    // Without any record, BuildServiceTotals yields no rows at all, not even a TOTALS row.
    traffic.BuildServiceTotals();
    EXPECT_EQ(traffic.TotService(), 0);

    traffic.AccountPacket(Packet({10, 0, 0, 5}, {1, 2, 3, 4}, 6, 3345, 80, 100));
    traffic.AccountPacket(Packet({1, 2, 3, 4}, {10, 0, 0, 5}, 6, 80, 3345, 1000));
    traffic.AccountPacket(Packet({10, 0, 0, 5}, {8, 8, 8, 8}, 17, 40000, 53, 70));
    traffic.AccountPacket(Packet({10, 0, 0, 5}, {8, 8, 8, 8}, 17, 40001, 53, 80));
    traffic.BuildServiceTotals();
    // One TOTALS row plus one row for each service (port and protocol).
    ASSERT_EQ(traffic.TotService(), 3);
    const TFindList& list = traffic.getServiceList();
    const auto row = [&list](int i) { return *static_cast<const TServiceInfo*>(list[i]); };
    EXPECT_EQ(row(0).ServiceLabel, "TOTALS");
    EXPECT_EQ(row(0).RecordCount, 3);
    EXPECT_EQ(row(0).SentBytes, 1250);
    EXPECT_EQ(row(0).SentPackets, 4);
    EXPECT_EQ(std::make_tuple(row(1).ServicePort, row(1).ServiceProto, row(1).RecordCount, row(1).SentBytes),
              std::make_tuple(uint16_t{53}, uint16_t{17}, 1, int64_t{150}));
    EXPECT_EQ(std::make_tuple(row(2).ServicePort, row(2).ServiceProto, row(2).RecordCount, row(2).SentBytes),
              std::make_tuple(uint16_t{80}, uint16_t{6}, 2, int64_t{1100}));
}

// 9000 destination ports, 20000 to 28999, make 9000 records of 10 bytes each. With the TOTALS row
// that is 9001 rows, and a totals sum of 90000.
TEST(TrafficClass, ServiceTotalsGrowPastTheirFirstArray)
{
    TTrafficClass traffic;
    for (int port = 0; port < 9000; ++port)
        traffic.AccountPacket(Packet({10, 0, 0, 1}, {10, 0, 0, 2}, 17, 30000, 20000 + port, 10));
    traffic.BuildServiceTotals();
    ASSERT_EQ(traffic.TotService(), 9001);
    const TFindList& list = traffic.getServiceList();
    EXPECT_EQ(static_cast<const TServiceInfo*>(list[0])->SentBytes, 90000);
    // After the TOTALS row, each row must compare strictly below the next one: the rows are sorted
    // and no service appears twice.
    for (int32_t i = 1; i < list.Count(); ++i)
        EXPECT_LT(CompareServiceKey(list[i - 1], list[i]), 0) << i;
}

// A lookup channel whose completions the test hands out.
class ScriptedLookup : public TReverseLookup {
public:
    // Records each address the aggregator asks about, in the order asked.
    void StartLookup(const std::string& address) override { started.push_back(address); }
    // Hands out the queued completions first in, first out, and nothing once the queue is empty.
    std::optional<TLookupCompletion> TakeCompletion() override
    {
        if (completions.empty()) return std::nullopt;
        auto next = completions.front();
        completions.pop_front();
        return next;
    }
    std::vector<std::string> started;
    std::deque<TLookupCompletion> completions;
};

TEST(TrafficClass, HostNameScanNamesLocalThenRemoteSides)
{
    ScriptedLookup lookup;
    // The aggregator gets the scripted channel, so it starts lookups as records appear.
    TTrafficClass traffic(&lookup);
    traffic.AccountPacket(Packet({10, 0, 0, 5}, {1, 2, 3, 4}, 6, 3345, 80));
    traffic.AccountPacket(Packet({10, 0, 0, 5}, {1, 2, 3, 5}, 6, 3346, 80));
    // Each new record restarts the scan at the first record.
    EXPECT_EQ(lookup.started, (std::vector<std::string>{"10.0.0.5", "10.0.0.5"}));

    // The first completion names the local side. Its text is stored in lower case, and the second
    // record, with the same source, takes the same name.
    lookup.completions.push_back({0, "PC-Five.Office"});
    traffic.PollLookups();
    // The second record takes the name of the record before it with the same source.
    EXPECT_EQ(traffic.Records()[0].LocalHostName, "pc-five.office");
    EXPECT_EQ(traffic.Records()[1].LocalHostName, "pc-five.office");
    // With the local side done, the scan moves on to the remote side, starting with the first
    // record's remote address.
    EXPECT_EQ(lookup.started.back(), "1.2.3.4");
    EXPECT_EQ(traffic.LocalCursor(), -1);
    EXPECT_EQ(traffic.RemoteCursor(), 0);

    lookup.completions.push_back({0, "Server.Example"});
    // An empty name counts as a failed lookup: the record's remote name stays empty and the scan
    // still ends.
    lookup.completions.push_back({5, ""});   // the second remote name fails
    traffic.PollLookups();
    EXPECT_EQ(traffic.Records()[0].RemoteHostName, "server.example");
    EXPECT_EQ(traffic.Records()[1].RemoteHostName, "");
    EXPECT_EQ(lookup.started, (std::vector<std::string>{"10.0.0.5", "10.0.0.5", "1.2.3.4", "1.2.3.5"}));
    EXPECT_EQ(traffic.RemoteCursor(), -1);   // scan over

    // IPv6 hosts are looked up by their RFC 5952 text.
    traffic.AccountPacket(Packet6(*TextToIpv6("2001:DB8::5"), *TextToIpv6("2a00:1450::200e"), 6, 40000, 443));
    // The address text is given in capitals but looked up in its lower-case compressed form.
    EXPECT_EQ(lookup.started.back(), "2001:db8::5");
}

TEST(TrafficClass, FailedLookupsAreRetriedUpToSixTimes)
{
    ScriptedLookup lookup;
    TTrafficClass traffic(&lookup);
    traffic.AccountPacket(Packet({10, 0, 0, 5}, {1, 2, 3, 4}, 6, 3345, 80));
    // Ten failures in a row: each one moves the scan on to the next side or record.
    for (int i = 0; i < 10; ++i) {
        lookup.completions.push_back({1, ""});
        traffic.PollLookups();
    }
    // One record, two sides: local tried first, then remote, each failure moving on; later new
    // records restart the scan and retry until six lookups were spent on the record.
    for (int i = 0; i < 10; ++i) traffic.AccountPacket(Packet({10, 0, 0, 5}, {1, 2, 3, static_cast<uint8_t>(10 + i)}, 6, 1, 80));
    EXPECT_EQ(traffic.Records()[0].LookupCount, 6);
    // Spent: later scans pass the record by. Only it has the remote side 1.2.3.4, so that
    // address is never asked again, however many lookups fail for the newer records.
    const auto remoteLookups = [&] { return std::count(lookup.started.begin(), lookup.started.end(), "1.2.3.4"); };
    const auto remoteLookupsWhenSpent = remoteLookups();
    EXPECT_GT(remoteLookupsWhenSpent, 0);
    // Thirty more failures, for the newer records only: neither the spent record's count nor its
    // lookups may grow.
    for (int i = 0; i < 30; ++i) {
        lookup.completions.push_back({1, ""});
        traffic.PollLookups();
    }
    EXPECT_EQ(traffic.Records()[0].LookupCount, 6);
    EXPECT_EQ(remoteLookups(), remoteLookupsWhenSpent);
}

TEST(TrafficClass, ResetLeavesTheCursorsAndLateCompletionsNameNothing)
{
    ScriptedLookup lookup;
    TTrafficClass traffic(&lookup);
    traffic.AccountPacket(Packet({10, 0, 0, 5}, {1, 2, 3, 4}, 6, 3345, 80));
    traffic.Reset();
    // Reset puts the local cursor back to 0 rather than -1, but no record exists at that cursor.
    EXPECT_EQ(traffic.LocalCursor(), 0);
    lookup.completions.push_back({0, "late"});
    // The late completion finds no record, so nothing is named and no further lookup is started.
    traffic.PollLookups();   // no record at the cursor: nothing named, nothing started
    EXPECT_EQ(lookup.started.size(), 1u);
    // The new record at index 0 must not take the late name; its own lookup is started.
    traffic.AccountPacket(Packet({10, 0, 0, 6}, {1, 2, 3, 4}, 6, 3345, 80));
    EXPECT_EQ(traffic.Records()[0].LocalHostName, "");
    EXPECT_EQ(lookup.started.back(), "10.0.0.6");
}

TEST(TrafficClass, NoLookupChannelNoScan)
{
    TTrafficClass traffic;
    traffic.AccountPacket(Packet({10, 0, 0, 5}, {1, 2, 3, 4}, 6, 3345, 80));
    // With no channel, polling does nothing: the cursor stays at -1 and no lookup is counted on
    // the record.
    traffic.PollLookups();
    EXPECT_EQ(traffic.LocalCursor(), -1);
    EXPECT_EQ(traffic.Records()[0].LookupCount, 0);
}

} // namespace
