// Acceptance and decoding of captured packets: drop filters, counters, link headers, IPv4/IPv6/TCP/UDP/ICMP.
#pragma once

#include "capture/byte_reader.h"
#include "capture/link_layer.h"
#include "capture/packet_info.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class TPacketPipeline;

// Packets and bytes of one direction, counted by the capture thread and read from any thread.
// 64-bit: at 100,000 packets a second a 32-bit count overflows after about six hours.
class TDirectionCounter {
public:
    explicit TDirectionCounter(int64_t packets = 0, int64_t bytes = 0) : packets_(packets), bytes_(bytes) {}

    // Single writer: a plain load and store, no locked instruction per packet.
    void Add(int64_t bytes)
    {
        packets_.store(packets_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        bytes_.store(bytes_.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
    }
    void Reset()
    {
        packets_.store(0, std::memory_order_relaxed);
        bytes_.store(0, std::memory_order_relaxed);
    }
    int64_t Packets() const { return packets_.load(std::memory_order_relaxed); }
    int64_t Bytes() const { return bytes_.load(std::memory_order_relaxed); }

private:
    std::atomic<int64_t> packets_;
    std::atomic<int64_t> bytes_;
};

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
    // Off: IPv6 packets are not decoded and pass as any other non-IPv4 frame does (packet-driver
    // path) or are not read (raw socket), as before the collector knew IPv6.
    bool DecodeIpv6 = true;
    uint32_t NumericMask = 0;      // AddrMask parsed at start; 0 disables IgnoreLAN
    // The local address (wire order), for links without hardware addresses: their packets
    // count as sent when the source shares its first three octets. 0: never.
    uint32_t LocalAddress = 0;
    TPacketEvent OnPacketEvent;
    // A plain function in place of OnPacketEvent, for a host that copies a few fields of every
    // packet at file-reading speed; when set, OnPacketEvent is not raised.
    using TPacketSink = void (*)(void* user, const TPacketInfo& packet);
    void SetPacketSink(TPacketSink sink, void* user)
    {
        sink_ = sink;
        sinkUser_ = user;
    }

    void AddIgnoredAddress(uint32_t address);
    void ClearIgnoredAddresses();
    const std::vector<uint32_t>& IgnoredAddresses() const { return ignoredAddresses_; }

    // Counters for display; written by the capture thread only, read from any thread.
    int64_t TotSendBytes() const { return sent_.Bytes(); }
    int64_t TotRecvBytes() const { return received_.Bytes(); }
    int64_t TotSendPackets() const { return sent_.Packets(); }
    int64_t TotRecvPackets() const { return received_.Packets(); }
    // Frames whose link says IPv4 or IPv6 but whose header is not one, or whose IPv6 extension
    // headers run past the captured bytes or the packet (see AcceptIPv4, AcceptIPv6): refused,
    // neither counted above nor delivered.
    int64_t MalformedFrames() const { return malformed_.load(std::memory_order_relaxed); }
    void ResetCounters();

    // Packet-driver path: one frame of the given link type (Ethernet unless said otherwise).
    // wireLen is the frame's length on the wire as the driver reports it, link header included;
    // captured holds the bytes actually captured (possibly fewer, or more). Frames of a link type
    // the decoder does not know are ignored: not counted, no event.
    void AcceptFrame(std::span<const uint8_t> captured, int32_t wireLen, double captureTime,
                     const TMacAddress& adapterMac, uint32_t linkType = link_type::kEthernet);

    // Raw-socket path: one IPv4 datagram of receivedLength bytes (captured holds at most the
    // receive buffer's worth of them). Outbound when the source shares the local address's
    // first three octets.
    void AcceptDatagram(std::span<const uint8_t> captured, int32_t receivedLength, double captureTime,
                        uint32_t localAddress);
    // Raw-socket path: one IPv4 datagram whose direction the caller knows (on an interface
    // captured through an IPv6 address, as the socket reports it).
    void AcceptDatagram4(std::span<const uint8_t> captured, int32_t receivedLength, double captureTime, bool outbound);
    // Raw-socket path: one IPv6 datagram; outgoing as the socket reports it. Ignored unless
    // DecodeIpv6 is set.
    void AcceptDatagram6(std::span<const uint8_t> captured, int32_t receivedLength, double captureTime, bool outgoing);

private:
    void AcceptIPv4(const ByteReader& ip, int32_t lengthLimit);
    void AcceptIPv6(const ByteReader& ip, int32_t lengthLimit);
    void RefuseMalformed();
    void AcceptNonIP(const ByteReader& frame, int32_t linkHeaderLength);
    void Count();
    bool IsIgnored(uint32_t address) const;
    void Raise();
    bool HasHandler() const { return sink_ != nullptr || static_cast<bool>(OnPacketEvent); }

    std::vector<uint32_t> ignoredAddresses_;   // sorted
    TDirectionCounter sent_;
    TDirectionCounter received_;
    std::atomic<int64_t> malformed_{0};
    TPacketInfo info_;   // reused for every packet so that decoding allocates nothing
    TPacketSink sink_ = nullptr;
    void* sinkUser_ = nullptr;
};
