// Decoding of the link-layer headers that may carry IPv4, down to the network-layer packet.
#include "capture/link_layer.h"

namespace {

constexpr uint16_t kEtherTypeVlan = 0x8100;       // 802.1Q customer tag
constexpr uint16_t kEtherTypeQinQ = 0x88A8;       // 802.1ad service tag
constexpr uint16_t kEtherTypeQinQOld = 0x9100;    // pre-standard service tag
constexpr int kMaxVlanTags = 2;
constexpr uint32_t kVlanTagLength = 4;

constexpr uint16_t kPacketOutgoing = 4;           // cooked header packet type: sent by this host
constexpr uint16_t kArpHardwareEthernet = 1;

// Address families of the loopback headers: IPv4 is 2 everywhere, IPv6 differs per system.
constexpr uint32_t kFamilyInet = 2;
constexpr uint32_t kFamiliesInet6[] = {10, 24, 28, 30};   // Linux, NetBSD/OpenBSD, FreeBSD, macOS

constexpr uint16_t kPppIpv4 = 0x0021;
constexpr uint16_t kPppIpv6 = 0x0057;
constexpr uint8_t kPppAddress = 0xFF;
constexpr uint8_t kPppControl = 0x03;
constexpr uint8_t kCiscoUnicast = 0x0F;
constexpr uint8_t kCiscoBroadcast = 0x8F;

bool IsVlanTag(uint16_t type)
{
    return type == kEtherTypeVlan || type == kEtherTypeQinQ || type == kEtherTypeQinQOld;
}

// Ethernet II, then up to two VLAN tags (802.1ad outer, 802.1Q inner) before the payload's type.
TLinkHeader Ethernet(const ByteReader& frame)
{
    TLinkHeader header;
    header.HasMac = true;
    frame.copyTo(0, header.DestMac);
    frame.copyTo(6, header.SourceMac);
    header.Length = kEthernetHeaderLength;
    header.EtherType = frame.be16(12);
    for (int tags = 0; tags < kMaxVlanTags && IsVlanTag(header.EtherType); ++tags) {
        header.EtherType = frame.be16(header.Length + 2);
        header.Length += kVlanTagLength;
    }
    return header;
}

// Linux cooked capture v1, 16 bytes: packet type, hardware type, address length, 8 address
// bytes, protocol. The address is the sender's.
TLinkHeader LinuxSll(const ByteReader& frame)
{
    TLinkHeader header;
    header.Length = 16;
    header.Outgoing = frame.be16(0) == kPacketOutgoing;
    if (frame.be16(2) == kArpHardwareEthernet && frame.be16(4) == 6) {
        header.HasMac = true;
        frame.copyTo(6, header.SourceMac);
    }
    header.EtherType = frame.be16(14);
    return header;
}

// Linux cooked capture v2, 20 bytes: protocol, reserved, interface index, hardware type, packet
// type, address length, 8 address bytes.
TLinkHeader LinuxSll2(const ByteReader& frame)
{
    TLinkHeader header;
    header.Length = 20;
    header.EtherType = frame.be16(0);
    header.Outgoing = frame.u8(10) == kPacketOutgoing;
    if (frame.be16(8) == kArpHardwareEthernet && frame.u8(11) == 6) {
        header.HasMac = true;
        frame.copyTo(12, header.SourceMac);
    }
    return header;
}

// BSD loopback: a 4-byte address family, in the capturing host's byte order (NULL) or in
// network order (LOOP); files of both kinds exist written either way, so both are accepted.
TLinkHeader Loopback(const ByteReader& frame)
{
    TLinkHeader header;
    header.Length = 4;
    uint32_t family = frame.be32(0);
    if ((family & 0xFFFF0000u) != 0) family = frame.le32(0);
    if (family == kFamilyInet) {
        header.EtherType = kEtherTypeIPv4;
    } else {
        for (const uint32_t inet6 : kFamiliesInet6)
            if (family == inet6) header.EtherType = kEtherTypeIPv6;
    }
    return header;
}

uint16_t EtherTypeOfPpp(uint16_t protocol)
{
    if (protocol == kPppIpv4) return kEtherTypeIPv4;
    if (protocol == kPppIpv6) return kEtherTypeIPv6;
    return 0;
}

// PPP: optional address and control bytes (FF 03), then a protocol field of two bytes, or of
// one when compressed (an odd first byte).
TLinkHeader Ppp(const ByteReader& frame)
{
    TLinkHeader header;
    if (frame.u8(0) == kPppAddress && frame.u8(1) == kPppControl) header.Length = 2;
    uint16_t protocol = frame.u8(header.Length);
    if ((protocol & 1) != 0) {
        header.Length += 1;
    } else {
        protocol = frame.be16(header.Length);
        header.Length += 2;
    }
    header.EtherType = EtherTypeOfPpp(protocol);
    return header;
}

// Cisco HDLC: address, control, then an Ethernet type.
TLinkHeader CiscoHdlc(const ByteReader& frame)
{
    TLinkHeader header;
    header.Length = 4;
    header.EtherType = frame.be16(2);
    return header;
}

// Raw IP: the version nibble tells IPv4 from IPv6.
TLinkHeader RawIp(const ByteReader& frame)
{
    TLinkHeader header;
    switch (frame.u8(0) >> 4) {
    case 4: header.EtherType = kEtherTypeIPv4; break;
    case 6: header.EtherType = kEtherTypeIPv6; break;
    default: break;
    }
    return header;
}

} // namespace

bool IsSupportedLinkType(uint32_t linkType)
{
    // Asked once per frame: a plain switch, no name built.
    switch (linkType) {
    case link_type::kNull:
    case link_type::kEthernet:
    case link_type::kPpp:
    case link_type::kPppSerial:
    case link_type::kRaw:
    case link_type::kCHdlc:
    case link_type::kLoop:
    case link_type::kLinuxSll:
    case link_type::kIpv4:
    case link_type::kLinuxSll2: return true;
    default: return false;
    }
}

uint32_t LinkTypeOfDlt(int dlt)
{
    // DLT_RAW is 12 on most systems (14 on OpenBSD); every other type used here keeps its number.
    if (dlt == 12 || dlt == 14) return link_type::kRaw;
    return static_cast<uint32_t>(dlt);
}

std::optional<std::string> SupportedLinkTypeName(uint32_t linkType)
{
    switch (linkType) {
    case link_type::kNull: return "NULL";
    case link_type::kEthernet: return "EN10MB";
    case link_type::kPpp: return "PPP";
    case link_type::kPppSerial: return "PPP_SERIAL";
    case link_type::kRaw: return "RAW";
    case link_type::kCHdlc: return "C_HDLC";
    case link_type::kLoop: return "LOOP";
    case link_type::kLinuxSll: return "LINUX_SLL";
    case link_type::kIpv4: return "IPV4";
    case link_type::kLinuxSll2: return "LINUX_SLL2";
    default: return std::nullopt;
    }
}

TLinkHeader DecodeLinkHeader(uint32_t linkType, const ByteReader& frame)
{
    switch (linkType) {
    case link_type::kEthernet: return Ethernet(frame);
    case link_type::kLinuxSll: return LinuxSll(frame);
    case link_type::kLinuxSll2: return LinuxSll2(frame);
    case link_type::kNull:
    case link_type::kLoop: return Loopback(frame);
    case link_type::kPpp: return Ppp(frame);
    case link_type::kPppSerial: {
        // Cisco HDLC is also captured under this type; its address byte tells it apart.
        const uint8_t address = frame.u8(0);
        return address == kCiscoUnicast || address == kCiscoBroadcast ? CiscoHdlc(frame) : Ppp(frame);
    }
    case link_type::kCHdlc: return CiscoHdlc(frame);
    case link_type::kIpv4: {
        TLinkHeader header;
        header.EtherType = kEtherTypeIPv4;
        return header;
    }
    case link_type::kRaw: return RawIp(frame);
    default: return TLinkHeader{};
    }
}
