// Acceptance and decoding of one captured packet into a TPacketInfo, shared by both capture paths.
#include "capture/packet_pipeline.h"

#include "capture/ip_protocols.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int32_t kMinIpv4HeaderLength = 20;
constexpr int32_t kIpv6HeaderLength = 40;

// IPv6 next-header values of the extension headers walked to reach the transport header.
constexpr uint8_t kNextHopByHop = 0;
constexpr uint8_t kNextRouting = 43;
constexpr uint8_t kNextFragment = 44;
constexpr uint8_t kNextDestinationOptions = 60;

bool IsExtensionHeader(uint8_t next)
{
    return next == kNextHopByHop || next == kNextRouting || next == kNextFragment || next == kNextDestinationOptions;
}

// An IPv4 header that can be accounted: version 4, a header length (IHL) of at least the fixed
// 20 bytes and no longer than what was captured, and a total length that holds the header.
// Anything else is not an IPv4 packet (an IPv6 one behind a link that says IPv4, say) or a
// broken one, whose addresses and ports would be read from the wrong bytes.
bool IsAccountableIpv4Header(const ByteReader& ip)
{
    const uint8_t first = ip.u8(0);
    const int32_t headerLength = (first & 0x0F) * 4;
    return ip.remaining() >= kMinIpv4HeaderLength && (first >> 4) == 4 && headerLength >= kMinIpv4HeaderLength &&
           static_cast<std::size_t>(headerLength) <= ip.remaining() && ip.be16(2) >= headerLength;
}

// The first three octets of two wire-order addresses, compared byte by byte: the same test as
// comparing their dotted-text network keys, since that text has no leading zeros.
bool SameFirstThreeOctets(uint32_t a, uint32_t b)
{
    const auto* x = reinterpret_cast<const uint8_t*>(&a);
    const auto* y = reinterpret_cast<const uint8_t*>(&b);
    return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
}

// A big-endian 16-bit field of header bytes already copied out through the reader.
template <std::size_t N>
uint16_t BigEndian16(const std::array<uint8_t, N>& bytes, std::size_t offset)
{
    return static_cast<uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

// Six bytes compared in two loads instead of a library call per packet.
bool SameMac(const TMacAddress& a, const TMacAddress& b)
{
    uint32_t a4, b4;
    uint16_t a2, b2;
    std::memcpy(&a4, a.data(), 4);
    std::memcpy(&b4, b.data(), 4);
    std::memcpy(&a2, a.data() + 4, 2);
    std::memcpy(&b2, b.data() + 4, 2);
    return a4 == b4 && a2 == b2;
}

// PayloadLen bytes from payloadOffset into the record's payload, as far as they were captured.
// Inlined into both callers: this runs for every packet of a replay.
[[gnu::always_inline]] inline void CopyPayload(TPacketInfo& info, const ByteReader& ip, int32_t payloadOffset, bool ignoreData)
{
    if (info.PayloadLen <= 0 || ignoreData) return;
    const auto payload = ip.bytes(static_cast<std::size_t>(payloadOffset), static_cast<std::size_t>(info.PayloadLen));
    info.Payload.assign(payload.begin(), payload.end());
}

// The transport header at transportOffset of ip, whose bytes end at packetLength as far as they
// were captured: ports, flags or the ICMP type, and the payload. Other protocols get neither.
[[gnu::always_inline]] inline void DecodeTransport(TPacketInfo& info, const ByteReader& ip, int32_t transportOffset,
                                                   int32_t packetLength, bool ignoreData)
{
    // The first 14 bytes of a TCP header hold all that is decoded of any of these protocols;
    // those past the captured bytes read 0.
    std::array<uint8_t, 14> transport;
    int32_t payloadOffset = 0;
    switch (info.IpProtocol) {
    case kProtocolIcmp:
    case kProtocolIcmpv6:
        // Each family has its own ICMP; the other one's number is just another protocol.
        if ((info.IpProtocol == kProtocolIcmpv6) != info.Ipv6) return;
        info.IcmpMsgType = ip.u8(static_cast<std::size_t>(transportOffset));
        payloadOffset = transportOffset;   // the ICMP header belongs to the payload
        break;
    case kProtocolTcp:
        ip.copyTo(static_cast<std::size_t>(transportOffset), transport);
        info.SourcePort = BigEndian16(transport, 0);
        info.DestPort = BigEndian16(transport, 2);
        info.TcpFlagsWord = BigEndian16(transport, 12);
        payloadOffset = transportOffset + (transport[12] >> 4) * 4;
        break;
    case kProtocolUdp:
        ip.copyTo(static_cast<std::size_t>(transportOffset), transport);
        info.SourcePort = BigEndian16(transport, 0);
        info.DestPort = BigEndian16(transport, 2);
        payloadOffset = transportOffset + 8;
        break;
    default:
        return;   // every protocol is delivered; only these are decoded further
    }
    info.PayloadLen = packetLength - payloadOffset;
    CopyPayload(info, ip, payloadOffset, ignoreData);
}

} // namespace

void TPacketPipeline::AddIgnoredAddress(uint32_t address)
{
    auto position = std::lower_bound(ignoredAddresses_.begin(), ignoredAddresses_.end(), address);
    if (position == ignoredAddresses_.end() || *position != address) ignoredAddresses_.insert(position, address);
}

void TPacketPipeline::ClearIgnoredAddresses()
{
    ignoredAddresses_.clear();
}

void TPacketPipeline::ResetCounters()
{
    sent_.Reset();
    received_.Reset();
    malformed_.store(0, std::memory_order_relaxed);
}

void TPacketPipeline::RefuseMalformed()
{
    // Single writer, as for the direction counters.
    malformed_.store(malformed_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool TPacketPipeline::IsIgnored(uint32_t address) const
{
    return std::binary_search(ignoredAddresses_.begin(), ignoredAddresses_.end(), address);
}

void TPacketPipeline::Count()
{
    (info_.Outbound ? sent_ : received_).Add(info_.WireLen);
}

void TPacketPipeline::Raise()
{
    if (sink_ != nullptr)
        sink_(sinkUser_, info_);
    else
        OnPacketEvent(*this, info_);
}

void TPacketPipeline::AcceptFrame(std::span<const uint8_t> captured, int32_t wireLen, double captureTime,
                                  const TMacAddress& adapterMac, uint32_t linkType)
{
    info_.Clear();
    if (wireLen <= 0 || !IsSupportedLinkType(linkType)) return;
    info_.WireLen = wireLen;

    const ByteReader frame(captured);
    const TLinkHeader link = DecodeLinkHeader(linkType, frame);
    const ByteReader packet = frame.skip(link.Length);
    info_.EtherType = link.EtherType;
    info_.SourceMac = link.SourceMac;
    info_.DestMac = link.DestMac;
    if (link.HasMac)
        info_.Outbound = link.Outgoing || SameMac(info_.SourceMac, adapterMac);
    else
        info_.Outbound = link.Outgoing || (LocalAddress != 0 && info_.EtherType == kEtherTypeIPv4 &&
                                           SameFirstThreeOctets(packet.wire32(12), LocalAddress));
    info_.CaptureTime = captureTime;

    const int32_t headerLength = static_cast<int32_t>(link.Length);
    if (info_.EtherType == kEtherTypeIPv4) {
        AcceptIPv4(packet, wireLen - headerLength);
    } else if (info_.EtherType == kEtherTypeIPv6 && DecodeIpv6) {
        AcceptIPv6(packet, wireLen - headerLength);
    } else {
        AcceptNonIP(frame, headerLength);
    }
}

void TPacketPipeline::AcceptDatagram(std::span<const uint8_t> captured, int32_t receivedLength,
                                     double captureTime, uint32_t localAddress)
{
    AcceptDatagram4(captured, receivedLength, captureTime, SameFirstThreeOctets(ByteReader(captured).wire32(12), localAddress));
}

void TPacketPipeline::AcceptDatagram4(std::span<const uint8_t> captured, int32_t receivedLength, double captureTime,
                                      bool outbound)
{
    info_.Clear();
    if (receivedLength <= 0) return;
    // Both paths count an Ethernet header's worth of bytes per packet.
    info_.WireLen = receivedLength > INT32_MAX - kEthernetHeaderLength ? INT32_MAX
                                                                       : receivedLength + kEthernetHeaderLength;
    info_.EtherType = kEtherTypeIPv4;
    info_.Outbound = outbound;
    info_.CaptureTime = captureTime;
    AcceptIPv4(ByteReader(captured), kRawReceiveLimit);
}

void TPacketPipeline::AcceptDatagram6(std::span<const uint8_t> captured, int32_t receivedLength,
                                      double captureTime, bool outgoing)
{
    info_.Clear();
    if (receivedLength <= 0 || !DecodeIpv6) return;
    info_.WireLen = receivedLength > INT32_MAX - kEthernetHeaderLength ? INT32_MAX
                                                                       : receivedLength + kEthernetHeaderLength;
    info_.EtherType = kEtherTypeIPv6;
    info_.Outbound = outgoing;
    info_.CaptureTime = captureTime;
    AcceptIPv6(ByteReader(captured), kRawReceiveLimit);
}

// ip starts at the IPv4 header. lengthLimit caps the IP total length when the payload length is
// computed: the frame's wire length minus its link header, or the receive buffer size.
void TPacketPipeline::AcceptIPv4(const ByteReader& ip, int32_t lengthLimit)
{
    if (!IsAccountableIpv4Header(ip)) {
        RefuseMalformed();
        return;
    }
    // The fixed header, known to be captured, in one checked copy instead of a check per field:
    // this runs for every packet of a replay.
    std::array<uint8_t, kMinIpv4HeaderLength> header;
    ip.copyTo(0, header);
    std::memcpy(&info_.SourceIp, header.data() + 12, 4);   // wire order, as captured
    std::memcpy(&info_.DestIp, header.data() + 16, 4);
    info_.IpProtocol = header[9];

    if (!ignoredAddresses_.empty() && (IsIgnored(info_.SourceIp) || IsIgnored(info_.DestIp))) return;
    if (NumericMask != 0 && IgnoreLAN &&
        ((NumericMask & info_.SourceIp) == (NumericMask & info_.DestIp) || info_.DestIp == 0))
        return;

    Count();
    if (!HasHandler()) return;

    const int32_t headerLength = (header[0] & 0x0F) * 4;   // 20 to 60, checked above
    // The IP total length excludes Ethernet padding; the limit keeps a bogus one from counting
    // bytes that were never on the wire.
    DecodeTransport(info_, ip, headerLength, std::min<int32_t>(BigEndian16(header, 2), lengthLimit), IgnoreData);
    Raise();
}

// ip starts at the IPv6 header; lengthLimit as for IPv4. The extension headers that may stand
// between it and the transport header (RFC 8200: hop-by-hop, routing, fragment, destination
// options) are walked, each checked to lie within the captured bytes and the packet.
void TPacketPipeline::AcceptIPv6(const ByteReader& ip, int32_t lengthLimit)
{
    if (ip.remaining() < kIpv6HeaderLength || (ip.u8(0) >> 4) != 6) {
        RefuseMalformed();
        return;
    }
    std::array<uint8_t, kIpv6HeaderLength> header;
    ip.copyTo(0, header);
    info_.Ipv6 = true;
    std::memcpy(info_.SourceIp6.data(), header.data() + 8, 16);
    std::memcpy(info_.DestIp6.data(), header.data() + 24, 16);
    // A payload length of 0 is a jumbogram's (RFC 2675) or that of a segmentation-offload
    // packet handed up before it was cut: only the link knows the length then.
    const int32_t payloadLength = BigEndian16(header, 4);
    const int32_t declaredEnd = payloadLength == 0 ? INT32_MAX : kIpv6HeaderLength + payloadLength;

    uint8_t next = header[6];
    std::size_t offset = kIpv6HeaderLength;
    bool laterFragment = false;
    while (!laterFragment && IsExtensionHeader(next)) {
        // Every extension header begins with its next-header byte; all but the fragment header
        // then give their length in 8-byte units after the first 8.
        const std::size_t length = next == kNextFragment ? 8 : (std::size_t{ip.u8(offset + 1)} + 1) * 8;
        if (offset + length > ip.remaining() || offset + length > static_cast<std::size_t>(declaredEnd)) {
            RefuseMalformed();
            return;
        }
        // A fragment other than the first starts inside the transport data: it has no ports.
        if (next == kNextFragment) laterFragment = (ip.be16(offset + 2) & 0xFFF8) != 0;
        next = ip.u8(offset);
        offset += length;
    }
    info_.IpProtocol = next;

    Count();
    if (!HasHandler()) return;
    const int32_t packetLength = std::min(declaredEnd, lengthLimit);
    if (laterFragment) {
        info_.PayloadLen = packetLength - static_cast<int32_t>(offset);
        CopyPayload(info_, ip, static_cast<int32_t>(offset), IgnoreData);
        Raise();
        return;
    }
    DecodeTransport(info_, ip, static_cast<int32_t>(offset), packetLength, IgnoreData);
    Raise();
}

void TPacketPipeline::AcceptNonIP(const ByteReader& frame, int32_t linkHeaderLength)
{
    if (IgnoreNonIP) return;
    Count();
    if (!HasHandler()) return;
    const int32_t payloadLength = info_.WireLen - linkHeaderLength;
    if (payloadLength <= 0) return;
    info_.PayloadLen = payloadLength;
    // Copied even with IgnoreData: that switch only concerns IPv4 payloads.
    const auto payload = frame.bytes(static_cast<std::size_t>(linkHeaderLength), static_cast<std::size_t>(payloadLength));
    info_.Payload.assign(payload.begin(), payload.end());
    Raise();
}
