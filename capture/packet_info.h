// The decoded packet record that a capture component hands to its packet handler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

using TMacAddress = std::array<uint8_t, 6>;
// An IPv6 address in wire order.
using TIpv6Address = std::array<uint8_t, 16>;

constexpr uint16_t kEtherTypeIPv4 = 0x0800;
constexpr uint16_t kEtherTypeIPv6 = 0x86DD;
constexpr int32_t kEthernetHeaderLength = 14;

// One packet as both capture paths deliver it. IPv4 addresses keep wire byte order (the first
// octet is the lowest-addressed byte); ports and the Ethernet type are in host order.
// CaptureTime counts days since 1899-12-30 00:00 local time. A decoded IPv6 packet has Ipv6 set
// (and EtherType 0x86DD), its addresses in SourceIp6 and DestIp6, SourceIp and DestIp 0,
// IpProtocol the protocol after its extension headers, and for ICMPv6 the type in IcmpMsgType.
// With IPv6 decoding off its frames have EtherType 0x86DD and Ipv6 false, as any other frame.
struct TPacketInfo {
    int32_t WireLen = 0;
    uint16_t EtherType = 0;
    TMacAddress SourceMac{};
    TMacAddress DestMac{};
    uint32_t SourceIp = 0;
    uint32_t DestIp = 0;
    bool Ipv6 = false;
    TIpv6Address SourceIp6{};
    TIpv6Address DestIp6{};
    int32_t SourcePort = 0;
    int32_t DestPort = 0;
    uint8_t IpProtocol = 0;
    uint16_t TcpFlagsWord = 0;
    bool Outbound = false;
    uint8_t IcmpMsgType = 0;
    int32_t PayloadLen = 0;
    std::vector<uint8_t> Payload;
    double CaptureTime = 0.0;

    // Zero every field; the payload keeps its storage so that reusing a record allocates nothing.
    void Clear()
    {
        WireLen = 0;
        EtherType = 0;
        SourceMac = {};
        DestMac = {};
        SourceIp = 0;
        DestIp = 0;
        Ipv6 = false;
        SourceIp6 = {};
        DestIp6 = {};
        SourcePort = 0;
        DestPort = 0;
        IpProtocol = 0;
        TcpFlagsWord = 0;
        Outbound = false;
        IcmpMsgType = 0;
        PayloadLen = 0;
        Payload.clear();
        CaptureTime = 0.0;
    }
};
