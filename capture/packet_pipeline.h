// Acceptance and decoding of captured packets: drop filters, counters, Ethernet/IPv4/TCP/UDP/ICMP.
#pragma once

#include "byte_reader.h"
#include "packet_info.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class TPacketPipeline;

// Raised once per accepted packet, synchronously, on the thread that feeds the pipeline. The
// record and its payload are valid only during the call; a handler that keeps anything copies it.
using TPacketEvent = std::function<void(TPacketPipeline& Sender, TPacketInfo& PacketInfo)>;

// The settings, counters and decoding steps that both capture components share. A component
// derives from it and feeds it whole frames (packet driver) or bare IPv4 datagrams (raw socket)
// from its one capture thread. Settings are changed only while no capture runs.
class TPacketPipeline {
public:
    // Snap length of the packet driver with payloads, and the raw socket's receive buffer size.
    static constexpr int32_t kRawReceiveLimit = 2001;

    TPacketPipeline() = default;
    virtual ~TPacketPipeline() = default;
    TPacketPipeline(const TPacketPipeline&) = delete;
    TPacketPipeline& operator=(const TPacketPipeline&) = delete;

    bool IgnoreData = false;
    bool IgnoreLAN = false;
    bool IgnoreNonIP = false;      // packet-driver path only
    uint32_t NumericMask = 0;      // AddrMask parsed at start; 0 disables IgnoreLAN
    TPacketEvent OnPacketEvent;

    void AddIgnoredAddress(uint32_t address);
    void ClearIgnoredAddresses();
    const std::vector<uint32_t>& IgnoredAddresses() const { return ignoredAddresses_; }

    // Counters for display; written by the capture thread only, read from any thread.
    int64_t TotSendBytes() const { return totSendBytes_.load(std::memory_order_relaxed); }
    int64_t TotRecvBytes() const { return totRecvBytes_.load(std::memory_order_relaxed); }
    int32_t TotSendPackets() const { return totSendPackets_.load(std::memory_order_relaxed); }
    int32_t TotRecvPackets() const { return totRecvPackets_.load(std::memory_order_relaxed); }
    void ResetCounters();

    // Packet-driver path: one Ethernet frame. wireLen is the frame's length on the wire as the
    // driver reports it; captured holds the bytes actually captured (possibly fewer, or more).
    void AcceptFrame(std::span<const uint8_t> captured, int32_t wireLen, double captureTime,
                     const TMacAddress& adapterMac);

    // Raw-socket path: one IPv4 datagram of receivedLength bytes (captured holds at most the
    // receive buffer's worth of them). Outbound when the source shares the local address's
    // first three octets.
    void AcceptDatagram(std::span<const uint8_t> captured, int32_t receivedLength, double captureTime,
                        uint32_t localAddress);

private:
    void AcceptIPv4(const ByteReader& ip, int32_t lengthLimit);
    void AcceptNonIP(const ByteReader& frame);
    void Count();
    bool IsIgnored(uint32_t address) const;
    void Raise();

    std::vector<uint32_t> ignoredAddresses_;   // sorted
    std::atomic<int64_t> totSendBytes_{0};
    std::atomic<int64_t> totRecvBytes_{0};
    std::atomic<int32_t> totSendPackets_{0};
    std::atomic<int32_t> totRecvPackets_{0};
    TPacketInfo info_;   // reused for every packet so that decoding allocates nothing
};
