// The aggregated records of traffic: one per conversation direction, and per-service totals.
#pragma once

#include "capture/packet_info.h"

#include <cstdint>
#include <string>

// One conversation direction. The key is the first four fields.
struct TTrafficInfo {
    uint32_t LocalIp = 0;        // source address of the packets, wire byte order
    uint32_t RemoteIp = 0;       // destination address
    uint16_t ServicePort = 0;    // the well-known side's port; for ICMP the message type
    uint16_t ServiceProto = 0;   // 1, 6 or 17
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
};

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
