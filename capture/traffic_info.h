// The aggregated records of traffic: one per conversation direction, and per-service totals.
#pragma once

#include "capture/packet_info.h"

#include <cstddef>
#include <cstdint>
#include <string>

// One conversation direction. The key is the addresses of either family, the service and the
// protocol. An IPv6 record has Ipv6 set, its addresses in LocalIp6 and RemoteIp6, and LocalIp
// and RemoteIp 0.
struct TTrafficInfo {
    uint32_t LocalIp = 0;        // source address of the packets, wire byte order
    uint32_t RemoteIp = 0;       // destination address
    uint16_t ServicePort = 0;    // the well-known side's port; for ICMP and ICMPv6 the message type
    uint16_t ServiceProto = 0;   // 1, 6 or 17; 6, 17 or 58 for IPv6
    std::string LocalHostName;   // lower-case reverse name of LocalIp, or empty
    std::string RemoteHostName;
    std::string ServiceLabel;    // never set by the aggregator
    int64_t SentBytes = 0;       // sum of WireLen
    int64_t ReceivedBytes = 0;   // stays 0
    int64_t SentPackets = 0;
    int64_t ReceivedPackets = 0; // stays 0
    int32_t LookupCount = 0;     // reverse lookups started for either side, at most 6
    double FirstSeen = 0.0;
    double LastSeen = 0.0;
    TMacAddress LocalMac{};      // from the record's first packet
    TMacAddress RemoteMac{};
    bool Ipv6 = false;
    TIpv6Address LocalIp6{};
    TIpv6Address RemoteIp6{};
};

// The stored text of a record's addresses: dotted IPv4, or IPv6 as RFC 5952 writes it.
std::string LocalAddressText(const TTrafficInfo& record);
std::string RemoteAddressText(const TTrafficInfo& record);
// The same into a buffer wide enough for either family; returns the length.
constexpr std::size_t kAddressTextLength = 39;
std::size_t LocalAddressChars(const TTrafficInfo& record, char (&out)[kAddressTextLength]);
std::size_t RemoteAddressChars(const TTrafficInfo& record, char (&out)[kAddressTextLength]);

// Per-service totals.
struct TServiceInfo {
    uint16_t ServicePort = 0;
    uint16_t ServiceProto = 0;
    std::string ServiceLabel;
    int32_t RecordCount = 0;
    int64_t SentBytes = 0;
    int64_t ReceivedBytes = 0;
    int64_t SentPackets = 0;
    int64_t ReceivedPackets = 0;
};
