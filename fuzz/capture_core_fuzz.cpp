// Fuzzes the decoding pipeline and the aggregator with arbitrary frames, lengths and settings.
#include "capture/host_resolver.h"
#include "capture/ip_address.h"
#include "capture/naming.h"
#include "capture/packet_pipeline.h"
#include "capture/port_name_table.h"
#include "capture/traffic_class.h"
#include "support/frame_builder.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <fstream>
#include <string>

namespace {

// Completes every lookup at once, alternating success and failure, to drive the name scan.
class InstantLookup : public TReverseLookup {
public:
    // Keeps only the newest address, so a second StartLookup before TakeCompletion replaces the
    // first and only one completion comes back.
    void StartLookup(const std::string& address) override { pending_ = address; }
    std::optional<TLookupCompletion> TakeCompletion() override
    {
        if (pending_.empty()) return std::nullopt;
        // The first field is 1 on every third completion (the third, sixth, ...) and 0 otherwise,
        // counted across all inputs since count_ is never reset; the name is "Host-" followed by
        // the address.
        TLookupCompletion done{(++count_ % 3 == 0) ? 1 : 0, "Host-" + pending_};
        // Emptied so that later calls return nothing until StartLookup is called again.
        pending_.clear();
        return done;
    }

private:
    std::string pending_;
    unsigned count_ = 0;
};

// The link types an input's fifth byte chooses from (bits 1 and up), one the decoder does not know among them.
constexpr uint32_t kLinkTypes[] = {link_type::kEthernet, link_type::kLinuxSll, link_type::kLinuxSll2, link_type::kRaw,
                                   link_type::kIpv4,     link_type::kNull,     link_type::kLoop,      link_type::kPpp,
                                   link_type::kPppSerial, link_type::kCHdlc,   105};
// Shifts the table index past bit 0, which the target reads as the port-name switch, so a seed
// never loads its frame as a port-name file: index 5 gives 10, and (10 >> 1) % 11 picks kNull.
constexpr uint8_t LinkChoice(std::size_t index)
{
    return static_cast<uint8_t>(index << 1);
}

// Lays out the 9-byte header the target expects: settings, a zero length adjustment (wire length
// equals captured length), ignored-address byte 0, the link byte, then the mask bytes 255, 255,
// 255, 0 at offsets 5 to 8.
void WriteSeed(const std::string& folder, const std::string& name, uint8_t settings, const std::vector<uint8_t>& frame,
               uint8_t linkChoice = 0)
{
    std::vector<uint8_t> input{settings, 0, 0, 0, linkChoice, 255, 255, 255, 0};
    input.insert(input.end(), frame.begin(), frame.end());
    std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(input.data()),
                                                               static_cast<std::streamsize>(input.size()));
}

void WriteSeeds(const std::string& folder)
{
    using namespace frames;
    const Mac a{0, 1, 2, 3, 4, 5}, b{0, 0x0C, 0x29, 0xAB, 0xCD, 0xEF};
    IpFields tcp{{192, 168, 1, 5}, {1, 2, 3, 4}, 6};
    // Settings bits per seed: 2 sets IgnoreLAN, 1 IgnoreData, 4 IgnoreNonIP, 0x10 installs the
    // packet handler so the aggregator sees the packet, and 0x80 takes the datagram path with no
    // link header.
    WriteSeed(folder, "tcp-syn", 0, EthernetFrame(b, a, 0x0800, Ipv4Datagram(tcp, TcpSegment(1025, 80, 0x02))));
    WriteSeed(folder, "tcp-data", 2, EthernetFrame(b, a, 0x0800, Ipv4Datagram(tcp, TcpSegment(80, 40000, 0x18, Bytes(300)))));
    IpFields udp{{10, 0, 0, 1}, {10, 0, 0, 2}, 17, 24};
    WriteSeed(folder, "udp-options", 1, EthernetFrame(a, b, 0x0800, Ipv4Datagram(udp, UdpDatagram(53, 5353, Bytes(40)))));
    IpFields icmp{{10, 0, 0, 1}, {8, 8, 8, 8}, 1};
    WriteSeed(folder, "icmp", 4, EthernetFrame(a, b, 0x0800, Ipv4Datagram(icmp, IcmpMessage(8, 0, Bytes(32)))));
    WriteSeed(folder, "arp", 0, EthernetFrame(a, b, 0x0806, Bytes(28)));
    // With 0x80 and an IPv4 first nibble, this goes through AcceptDatagram rather than
    // AcceptFrame, so its link byte is irrelevant.
    WriteSeed(folder, "raw-datagram", 0x80, Ipv4Datagram(tcp, TcpSegment(443, 50000, 0x12)));
    const auto datagram = Ipv4Datagram(udp, UdpDatagram(53, 5353, Bytes(20)));
    WriteSeed(folder, "vlan", 0x10, TaggedEthernetFrame(a, b, {{0x88A8, 1}, {0x8100, 2}}, 0x0800, datagram), LinkChoice(0));
    WriteSeed(folder, "sll", 0x10, LinuxSllFrame(4, a, 0x0800, datagram), LinkChoice(1));
    WriteSeed(folder, "sll2", 0x10, LinuxSll2Frame(0, a, 0x0800, datagram), LinkChoice(2));
    WriteSeed(folder, "raw", 0x10, datagram, LinkChoice(3));
    WriteSeed(folder, "null", 0x10, LoopbackFrame(2, false, datagram), LinkChoice(5));
    WriteSeed(folder, "loop", 0x10, LoopbackFrame(2, true, datagram), LinkChoice(6));
    WriteSeed(folder, "ppp", 0x10, PppFrame(true, false, 0x21, datagram), LinkChoice(7));
    WriteSeed(folder, "ppp-compressed", 0x10, PppFrame(false, true, 0x21, datagram), LinkChoice(8));
    WriteSeed(folder, "c-hdlc", 0x10, CiscoHdlcFrame(0x0F, 0x0800, datagram), LinkChoice(9));

    // IPv6: every extension header, fragments, the jumbo length, ICMPv6, on every link that carries it.
    Ip6Fields v6;
    const auto segment = Ipv6Packet(v6, TcpSegment(40000, 443, 0x18, Bytes(40)));
    WriteSeed(folder, "ipv6-tcp", 0x10, EthernetFrame(b, a, 0x86DD, segment));
    Ip6Fields chain = v6;
    // Next header 0 (hop-by-hop) starts a chain through routing (43) and destination options (60)
    // into a fragment header carrying UDP (17).
    chain.NextHeader = 0;
    WriteSeed(folder, "ipv6-extensions", 0x10,
              EthernetFrame(b, a, 0x86DD,
                            Ipv6Packet(chain, Ipv6Extension(43, 1, Ipv6Extension(60, 2, Ipv6Fragment(17, 0, true, UdpDatagram(53, 5353, Bytes(30))))))));
    Ip6Fields fragment = v6;
    fragment.NextHeader = 44;
    WriteSeed(folder, "ipv6-later-fragment", 0x10, EthernetFrame(b, a, 0x86DD, Ipv6Packet(fragment, Ipv6Fragment(6, 185, false, Bytes(64)))));
    Ip6Fields jumbo = chain;
    jumbo.PayloadLength = 0;
    WriteSeed(folder, "ipv6-jumbo", 0x10,
              EthernetFrame(b, a, 0x86DD, Ipv6Packet(jumbo, {6, 0, 0xC2, 4, 0, 0, 0, 36, 0x9C, 0x40, 0x01, 0xBB})));
    Ip6Fields icmp6 = v6;
    icmp6.NextHeader = 58;
    icmp6.Source = Ipv6Of({0xfe80, 0, 0, 0, 0, 0, 0, 1});
    icmp6.Dest = Ipv6Of({0xff02, 0, 0, 0, 0, 1, 0xff00, 5});
    WriteSeed(folder, "icmpv6-neighbour", 0x10, EthernetFrame(b, a, 0x86DD, Ipv6Packet(icmp6, IcmpMessage(135, 0, Bytes(16)))));
    // 0x90 combines the datagram path with the handler; the packet's first nibble, 6, sends it to
    // AcceptDatagram6.
    WriteSeed(folder, "ipv6-raw-datagram", 0x90, segment);
    WriteSeed(folder, "ipv6-sll", 0x10, LinuxSllFrame(4, a, 0x86DD, segment), LinkChoice(1));
    WriteSeed(folder, "ipv6-sll2", 0x10, LinuxSll2Frame(0, a, 0x86DD, segment), LinkChoice(2));
    WriteSeed(folder, "ipv6-raw", 0x10, segment, LinkChoice(3));
    WriteSeed(folder, "ipv6-null", 0x10, LoopbackFrame(30, false, segment), LinkChoice(5));
    WriteSeed(folder, "ipv6-loop", 0x10, LoopbackFrame(24, true, segment), LinkChoice(6));
    WriteSeed(folder, "ipv6-ppp", 0x10, PppFrame(true, false, 0x57, segment), LinkChoice(7));
}

} // namespace

// Seeds are written only when TRAF_FUZZ_WRITE_SEEDS names a folder; a normal run skips them.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("TRAF_FUZZ_WRITE_SEEDS")) WriteSeeds(folder);
    return 0;
}

// Input: settings byte, wire-length adjustment (int16, big-endian), ignored-address byte,
// text-reader byte (bit 0: also load the bytes as a port-name file; the rest: the link type),
// mask (4 bytes), then the
// frame or datagram.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs shorter than the 9-byte header are skipped.
    if (size < 9) return 0;
    const uint8_t settings = data[0];
    // Big-endian signed: bytes 0xFF, 0xF6 give -10.
    const int16_t adjustment = static_cast<int16_t>(data[1] << 8 | data[2]);
    const uint8_t ignored = data[3];
    const std::span<const uint8_t> packet(data + 9, size - 9);

    // Both objects are static so the aggregator, which holds a pointer to the lookup, keeps its
    // state across inputs and the lookup outlives it.
    static InstantLookup lookup;
    static TTrafficClass traffic(&lookup);
    TPacketPipeline pipeline;
    pipeline.IgnoreData = (settings & 0x01) != 0;
    pipeline.IgnoreLAN = (settings & 0x02) != 0;
    pipeline.IgnoreNonIP = (settings & 0x04) != 0;
    // The four mask bytes are copied as they lie in the input, in memory order.
    std::memcpy(&pipeline.NumericMask, data + 5, 4);
    pipeline.LocalAddress = frames::WireAddress({10, 0, 0, 1});
    // The ignored host is 10.0.0.x, with x the input's fourth byte.
    if ((settings & 0x08) != 0) pipeline.AddIgnoredAddress(frames::WireAddress({10, 0, 0, ignored}));
    // Without bit 0x10 no handler is set and AccountPacket never runs for this input.
    if ((settings & 0x10) != 0) {
        pipeline.OnPacketEvent = [](TPacketPipeline&, TPacketInfo& info) {
            // What the collector's packet handler derives from a record.
            if (info.Payload.size() > static_cast<std::size_t>(std::max(info.PayloadLen, 0))) __builtin_trap();
            std::string text(info.Payload.begin(), info.Payload.end());
            ReplaceControlChars(text);
            (void)PortServiceName(info.SourcePort, info.DestPort);
            (void)TcpFlagsText(static_cast<uint8_t>(info.TcpFlagsWord & 0xFF));
            (void)IcmpTypeName(info.IcmpMsgType);
            (void)EtherTypeName(info.EtherType);
            (void)PrefixKey(IpToText(info.SourceIp));
            // An IPv6 source must survive formatting and parsing back unchanged.
            if (info.Ipv6 && TextToIpv6(Ipv6ToText(info.SourceIp6)) != info.SourceIp6) __builtin_trap();
            traffic.AccountPacket(info);
            traffic.PollLookups();
        };
    }

    // The adjustment lets the wire length differ from what was captured, even go negative: 100
    // bytes with -200 give -100.
    const int32_t wireLen = static_cast<int32_t>(packet.size()) + adjustment;
    // Bit 0x80 bypasses link decoding; the IP version nibble chooses between the IPv4 and IPv6
    // entry points.
    if ((settings & 0x80) != 0 && !packet.empty() && packet[0] >> 4 == 6)
        pipeline.AcceptDatagram6(packet, wireLen, 46000.5, (ignored & 1) != 0);
    else if ((settings & 0x80) != 0)
        pipeline.AcceptDatagram(packet, wireLen, 46000.5, frames::WireAddress({192, 168, 1, 5}));
    else
        pipeline.AcceptFrame(packet, wireLen, 46000.5, TMacAddress{0, 1, 2, 3, 4, 5},
                             kLinkTypes[(data[4] >> 1) % std::size(kLinkTypes)]);

    // The per-service totals must add up to the aggregator's own sent-byte count, or the run
    // aborts.
    if ((settings & 0x20) != 0) {
        traffic.BuildServiceTotals();
        TServiceInfo totals;
        traffic.SumTotals(totals);
        if (totals.SentBytes != traffic.gettlen()) __builtin_trap();
        (void)traffic.getTrafficList();
    }
    // The aggregator lives across inputs so that its arrays grow; a reset now and then.
    if ((settings & 0x40) != 0 || traffic.TotTraffic() > 40000) traffic.Reset();

    // The same bytes as text for the lenient readers.
    const std::string_view text(reinterpret_cast<const char*>(packet.data()), packet.size());
    (void)TextToIp(text);
    (void)TextToIpv4Octets(text);
    // A text that parses as IPv6 must parse to the same address after formatting.
    if (const auto address = TextToIpv6(text); address && TextToIpv6(Ipv6ToText(*address)) != address) __builtin_trap();
    (void)ReadIntLenient(text);
    (void)ExtractField(text, '.', '.', ignored % 5);
    // Bit 0 shares the link byte with the link choice, so the same input both selects a link type
    // and toggles port-name loading.
    if ((data[4] & 0x01) != 0) {
        TPortNameTable ports;
        ports.LoadFromText(text);
        (void)ports.NameOf(ignored);
    }
    return 0;
}
