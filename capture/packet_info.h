// The decoded packet record that a capture component hands to its packet handler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

using TMacAddress = std::array<uint8_t, 6>;

constexpr uint16_t kEtherTypeIPv4 = 0x0800;
constexpr int32_t kEthernetHeaderLength = 14;

// One packet as both capture paths deliver it. IPv4 addresses keep wire byte order (the first
// octet is the lowest-addressed byte); ports and the Ethernet type are in host order.
// CaptureTime counts days since 1899-12-30 00:00 local time.
struct TPacketInfo {
    int32_t WireLen = 0;
    uint16_t EtherType = 0;
    TMacAddress SourceMac{};
    TMacAddress DestMac{};
    uint32_t SourceIp = 0;
    uint32_t DestIp = 0;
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
