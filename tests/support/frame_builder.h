// Builds link headers (Ethernet, VLAN, cooked, loopback, PPP, HDLC) and IPv4/IPv6/TCP/UDP/ICMP byte by byte for tests.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace frames {

using Mac = std::array<uint8_t, 6>;
using Ipv4 = std::array<uint8_t, 4>;

// The address as the capture code keeps it: the first octet in the lowest-addressed byte.
inline uint32_t WireAddress(const Ipv4& address)
{
    uint32_t value = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(&value);
    for (int i = 0; i < 4; ++i) bytes[i] = address[i];
    return value;
}

struct IpFields {
    Ipv4 Source{10, 0, 0, 1};
    Ipv4 Dest{10, 0, 0, 2};
    uint8_t Protocol = 6;
    uint8_t HeaderLength = 20;   // bytes; a multiple of 4 from 20 to 60 for well-formed headers
    int TotalLength = -1;        // -1: computed from the content
    uint8_t Ttl = 64;
};

inline void PutBe16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

inline void SetBe16(std::vector<uint8_t>& out, std::size_t offset, uint16_t value)
{
    out[offset] = static_cast<uint8_t>(value >> 8);
    out[offset + 1] = static_cast<uint8_t>(value & 0xFF);
}

inline uint16_t Checksum(const uint8_t* data, std::size_t length)
{
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) sum += (data[i] << 8) | data[i + 1];
    if (length % 2 != 0) sum += data[length - 1] << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// An IPv4 datagram around a transport header and payload.
inline std::vector<uint8_t> Ipv4Datagram(const IpFields& fields, const std::vector<uint8_t>& transport)
{
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(0x40 | ((fields.HeaderLength / 4) & 0x0F)));
    out.push_back(0);
    const std::size_t total = fields.HeaderLength + transport.size();
    PutBe16(out, static_cast<uint16_t>(fields.TotalLength >= 0 ? fields.TotalLength : static_cast<int>(total)));
    PutBe16(out, 0x1234);
    PutBe16(out, 0x4000);
    out.push_back(fields.Ttl);
    out.push_back(fields.Protocol);
    PutBe16(out, 0);
    out.insert(out.end(), fields.Source.begin(), fields.Source.end());
    out.insert(out.end(), fields.Dest.begin(), fields.Dest.end());
    while (out.size() < fields.HeaderLength) out.push_back(1);   // NOP options
    SetBe16(out, 10, Checksum(out.data(), out.size()));
    out.insert(out.end(), transport.begin(), transport.end());
    return out;
}

using Ipv6 = std::array<uint8_t, 16>;

// An IPv6 address from its eight groups.
inline Ipv6 Ipv6Of(std::initializer_list<uint16_t> groups)
{
    Ipv6 address{};
    std::size_t i = 0;
    for (const uint16_t group : groups) {
        address[i++] = static_cast<uint8_t>(group >> 8);
        address[i++] = static_cast<uint8_t>(group & 0xFF);
    }
    return address;
}

struct Ip6Fields {
    Ipv6 Source = Ipv6Of({0x2001, 0xdb8, 0x10, 0, 0, 0, 0, 5});
    Ipv6 Dest = Ipv6Of({0x2a00, 0x1450, 0, 0, 0, 0, 0, 0x200e});
    uint8_t NextHeader = 6;
    int PayloadLength = -1;   // -1: computed from the content
};

// An IPv6 packet around its extension headers and transport header, as one byte string.
inline std::vector<uint8_t> Ipv6Packet(const Ip6Fields& fields, const std::vector<uint8_t>& content)
{
    std::vector<uint8_t> out{0x60, 0, 0, 0};   // version 6, no traffic class or flow label
    PutBe16(out, static_cast<uint16_t>(fields.PayloadLength >= 0 ? fields.PayloadLength : static_cast<int>(content.size())));
    out.push_back(fields.NextHeader);
    out.push_back(64);   // hop limit
    out.insert(out.end(), fields.Source.begin(), fields.Source.end());
    out.insert(out.end(), fields.Dest.begin(), fields.Dest.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// A hop-by-hop, routing or destination-options header of `units` times 8 bytes (PadN filled),
// followed by what comes after it.
inline std::vector<uint8_t> Ipv6Extension(uint8_t nextHeader, uint8_t units, const std::vector<uint8_t>& rest)
{
    std::vector<uint8_t> out{nextHeader, static_cast<uint8_t>(units - 1), 1, static_cast<uint8_t>(units * 8 - 4)};
    out.resize(static_cast<std::size_t>(units) * 8, 0);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// A fragment header (offset in 8-byte units), followed by the fragment's data.
inline std::vector<uint8_t> Ipv6Fragment(uint8_t nextHeader, uint16_t offsetUnits, bool more, const std::vector<uint8_t>& rest)
{
    std::vector<uint8_t> out{nextHeader, 0};
    PutBe16(out, static_cast<uint16_t>(offsetUnits << 3 | (more ? 1 : 0)));
    for (uint8_t b : {0x12, 0x34, 0x56, 0x78}) out.push_back(b);   // identification
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

inline std::vector<uint8_t> TcpSegment(uint16_t sourcePort, uint16_t destPort, uint8_t flags,
                                       const std::vector<uint8_t>& payload = {}, uint8_t dataOffsetWords = 5)
{
    std::vector<uint8_t> out;
    PutBe16(out, sourcePort);
    PutBe16(out, destPort);
    for (int i = 0; i < 8; ++i) out.push_back(0);   // sequence and acknowledgement numbers
    out.push_back(static_cast<uint8_t>(dataOffsetWords << 4));
    out.push_back(flags);
    PutBe16(out, 65535);
    PutBe16(out, 0);
    PutBe16(out, 0);
    while (out.size() < static_cast<std::size_t>(dataOffsetWords) * 4) out.push_back(1);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline std::vector<uint8_t> UdpDatagram(uint16_t sourcePort, uint16_t destPort, const std::vector<uint8_t>& payload = {})
{
    std::vector<uint8_t> out;
    PutBe16(out, sourcePort);
    PutBe16(out, destPort);
    PutBe16(out, static_cast<uint16_t>(8 + payload.size()));
    PutBe16(out, 0);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline std::vector<uint8_t> IcmpMessage(uint8_t type, uint8_t code, const std::vector<uint8_t>& data = {})
{
    std::vector<uint8_t> out{type, code, 0, 0, 0, 1, 0, 1};
    out.insert(out.end(), data.begin(), data.end());
    SetBe16(out, 2, Checksum(out.data(), out.size()));
    return out;
}

// An Ethernet II frame, padded to the 60-byte minimum unless pad is false.
inline std::vector<uint8_t> EthernetFrame(const Mac& dest, const Mac& source, uint16_t etherType,
                                          const std::vector<uint8_t>& body, bool pad = true)
{
    std::vector<uint8_t> out(dest.begin(), dest.end());
    out.insert(out.end(), source.begin(), source.end());
    PutBe16(out, etherType);
    out.insert(out.end(), body.begin(), body.end());
    if (pad)
        while (out.size() < 60) out.push_back(0);
    return out;
}

// An Ethernet frame with VLAN tags (outermost first: {0x88A8, 100}, {0x8100, 7}) before the type.
inline std::vector<uint8_t> TaggedEthernetFrame(const Mac& dest, const Mac& source,
                                                const std::vector<std::pair<uint16_t, uint16_t>>& tags,
                                                uint16_t etherType, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out(dest.begin(), dest.end());
    out.insert(out.end(), source.begin(), source.end());
    for (const auto& [tagType, vlan] : tags) {
        PutBe16(out, tagType);
        PutBe16(out, vlan);
    }
    PutBe16(out, etherType);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Linux cooked capture v1: packet type (0 to us, 4 sent by us), hardware type 1 (Ethernet),
// address length, 8 address bytes, protocol.
inline std::vector<uint8_t> LinuxSllFrame(uint16_t packetType, const Mac& source, uint16_t protocol,
                                          const std::vector<uint8_t>& body, uint16_t hardwareType = 1,
                                          uint16_t addressLength = 6)
{
    std::vector<uint8_t> out;
    PutBe16(out, packetType);
    PutBe16(out, hardwareType);
    PutBe16(out, addressLength);
    out.insert(out.end(), source.begin(), source.end());
    out.push_back(0);
    out.push_back(0);
    PutBe16(out, protocol);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Linux cooked capture v2: protocol, reserved, interface index, hardware type, packet type,
// address length, 8 address bytes.
inline std::vector<uint8_t> LinuxSll2Frame(uint8_t packetType, const Mac& source, uint16_t protocol,
                                           const std::vector<uint8_t>& body, uint16_t hardwareType = 1)
{
    std::vector<uint8_t> out;
    PutBe16(out, protocol);
    PutBe16(out, 0);
    for (uint8_t b : {0, 0, 0, 3}) out.push_back(b);   // interface index 3
    PutBe16(out, hardwareType);
    out.push_back(packetType);
    out.push_back(6);
    out.insert(out.end(), source.begin(), source.end());
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// BSD loopback: a 4-byte address family (2 is IPv4) in either byte order.
inline std::vector<uint8_t> LoopbackFrame(uint32_t family, bool bigEndian, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out.push_back(static_cast<uint8_t>(family >> shift));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// PPP: address and control bytes (FF 03) when asked, then the protocol (0x21 is IPv4), in one
// byte when compressed.
inline std::vector<uint8_t> PppFrame(bool addressAndControl, bool compressedProtocol, uint16_t protocol,
                                     const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out;
    if (addressAndControl) {
        out.push_back(0xFF);
        out.push_back(0x03);
    }
    if (compressedProtocol)
        out.push_back(static_cast<uint8_t>(protocol));
    else
        PutBe16(out, protocol);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Cisco HDLC: address (0x0F unicast, 0x8F broadcast), control 0, Ethernet type.
inline std::vector<uint8_t> CiscoHdlcFrame(uint8_t address, uint16_t etherType, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out{address, 0};
    PutBe16(out, etherType);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline std::vector<uint8_t> Bytes(std::size_t count, uint8_t first = 'a')
{
    std::vector<uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(first + i % 26);
    return out;
}

inline std::vector<uint8_t> Text(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace frames
