// Traffic aggregation: one record per (source, destination, service, protocol) between resets.
#pragma once

#include "capture/find_list.h"
#include "capture/ip_protocols.h"
#include "capture/packet_info.h"
#include "capture/traffic_info.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TReverseLookup;

// The addresses of an IPv6 packet, beside its TAccountRecord.
struct TIpv6Addresses {
    TIpv6Address Source{};
    TIpv6Address Dest{};
};

// The part of one packet the aggregator reads, in 40 bytes: what a replay's reader hands its
// accounting loop instead of the whole record. ServiceProto 0: a packet that is not accounted
// (neither IPv4 ICMP, TCP or UDP nor IPv6 TCP, UDP or ICMPv6), which still moves a replay's clock on.
// An IPv6 packet's addresses travel beside it (TIpv6Addresses, see Addresses6Of), so that IPv4
// packets stay as small as they were.
struct TAccountRecord {
    double CaptureTime = 0.0;
    uint32_t SourceIp = 0;
    uint32_t DestIp = 0;
    int32_t WireLen = 0;
    uint16_t ServicePort = 0;   // the well-known side's port; for ICMP and ICMPv6 the message type
    uint8_t ServiceProto = 0;
    TMacAddress SourceMac{};
    TMacAddress DestMac{};
    bool Ipv6 = false;          // the addresses are not SourceIp and DestIp but the packet's TIpv6Addresses

    static TAccountRecord Of(const TPacketInfo& packet)
    {
        TAccountRecord record;
        Fill(packet, record);
        return record;
    }

    // The same into a record already in place, such as the end of a replay reader's batch. Inline
    // and field by field: the reader fills one per packet, and a record built aside and copied in
    // whole is read back in wider pieces than it was written, which the processor cannot forward
    // from its pending stores and waits for instead.
    static void Fill(const TPacketInfo& packet, TAccountRecord& record)
    {
        record.CaptureTime = packet.CaptureTime;
        record.SourceIp = 0;
        record.DestIp = 0;
        record.WireLen = 0;
        record.ServicePort = 0;
        record.ServiceProto = 0;
        record.SourceMac = {};
        record.DestMac = {};
        record.Ipv6 = false;
        const uint8_t protocol = packet.IpProtocol;
        if (packet.EtherType == kEtherTypeIPv4) {
            if (protocol != kProtocolIcmp && protocol != kProtocolTcp && protocol != kProtocolUdp) return;
            record.SourceIp = packet.SourceIp;
            record.DestIp = packet.DestIp;
        } else if (packet.Ipv6) {
            if (protocol != kProtocolIcmpv6 && protocol != kProtocolTcp && protocol != kProtocolUdp) return;
            record.Ipv6 = true;
        } else {
            return;
        }
        record.WireLen = packet.WireLen;
        record.ServicePort = ServicePortOf(packet);
        record.ServiceProto = protocol;
        record.SourceMac = packet.SourceMac;
        record.DestMac = packet.DestMac;
    }

    static TIpv6Addresses Addresses6Of(const TPacketInfo& packet) { return {packet.SourceIp6, packet.DestIp6}; }

private:
    static uint16_t ServicePortOf(const TPacketInfo& packet)
    {
        // Replies share the request's record.
        if (packet.IpProtocol == kProtocolIcmp) return packet.IcmpMsgType == kIcmpEchoReply ? kIcmpEchoRequest : packet.IcmpMsgType;
        if (packet.IpProtocol == kProtocolIcmpv6)
            return packet.IcmpMsgType == kIcmpv6EchoReply ? kIcmpv6EchoRequest : packet.IcmpMsgType;
        // The well-known side names the service; between two high ports, the destination does.
        if (packet.DestPort >= 1024 && packet.SourcePort < 1024) return static_cast<uint16_t>(packet.SourcePort);
        return static_cast<uint16_t>(packet.DestPort);
    }
};

// Key order of traffic records: IPv4 records first, by the 12 bytes of LocalIp and RemoteIp in
// wire order, then ServicePort and ServiceProto each low byte first, compared as unsigned bytes;
// then IPv6 records, by the 32 bytes of LocalIp6 and RemoteIp6 and the same four bytes.
int CompareTrafficKey(const void* element, const void* key);
// Key order of service records: port low byte, port high byte, protocol low, protocol high.
int CompareServiceKey(const void* element, const void* key);
// Puts records into traffic key order.
void SortByTrafficKey(std::vector<TTrafficInfo>& records);
// The record numbers in traffic key order, leaving the records where they are.
std::vector<uint32_t> TrafficKeyOrder(std::span<const TTrafficInfo> records);

// The records taken out of the aggregator at a flush, in arrival order, with the bytes counted.
struct TTrafficSnapshot {
    std::vector<TTrafficInfo> Records;
    int64_t TotalBytes = 0;
};

// Sums packets into traffic records and offers overall and per-service totals. Not thread-safe:
// the host serialises every call. Pointers from getTrafficList stay valid until the next
// AccountPacket that creates a record, or the next Reset; the records are read-only to callers.
// A record's sums and LastSeen are brought up to date by each call that hands records out
// (getTrafficList, Records, TakeSnapshot) or sums them: read them again after accounting more.
class TTrafficClass {
public:
    static constexpr int32_t kInitialSlots = 8192;
    // Records and hot entries are reserved for this many keys at each reset: address space only,
    // since a page is taken when a record first lands on it, so a quiet minute costs no more
    // memory than before. A busy one then fills its records where they stay instead of moving
    // them at every doubling into fresh pages, which cost more to fault in than to fill.
    static constexpr int32_t kReservedRecords = 131072;
    static constexpr int32_t kMaxLookups = 6;

    // lookup, when given, names the records' hosts in the background; it must outlive this.
    explicit TTrafficClass(TReverseLookup* lookup = nullptr);
    ~TTrafficClass();
    TTrafficClass(const TTrafficClass&) = delete;
    TTrafficClass& operator=(const TTrafficClass&) = delete;

    void AccountPacket(const TPacketInfo& packet);
    // The same for the compact form of a packet; ipv6 holds the addresses of an IPv6 one.
    void AccountRecord(const TAccountRecord& packet, const TIpv6Addresses* ipv6 = nullptr);
    // Hints for a caller that holds packets ahead of the one it accounts: with a hundred thousand
    // keys the index and the hot entries outgrow the processor's cache, and a lookup that waits
    // for memory costs more than the rest of the accounting. PrefetchSlot starts loading the
    // index slot of a packet's key; PrefetchEntry, called for that packet later, when its slot
    // has arrived, the hot entry the slot leads to. Neither changes anything; IPv6 packets are
    // left alone. Worth their cost only once KeysOutgrowCache: a few thousand keys stay cached.
    void PrefetchSlot(const TAccountRecord& packet) const;
    void PrefetchEntry(const TAccountRecord& packet) const;
    bool KeysOutgrowCache() const;
    void Reset();
    // Moves every record out (arrival order) with gettlen, then resets: the flush's snapshot.
    TTrafficSnapshot TakeSnapshot();

    void SumTotals(TServiceInfo& totals);
    void BuildServiceTotals();

    int32_t TotTraffic() const { return static_cast<int32_t>(records_.size()); }
    int32_t TotService() const { return static_cast<int32_t>(services_.size()); }
    int64_t gettlen() const { return totalBytes_; }
    // The records in key order.
    const TFindList& getTrafficList();
    // The service totals in key order ("TOTALS" first), after BuildServiceTotals.
    const TFindList& getServiceList() const { return serviceList_; }
    // The records in arrival order.
    std::span<const TTrafficInfo> Records();

    // Delivers the lookup channel's completion, if any, to the host-name scan. Call it on the
    // thread that runs the aggregator whenever the channel reports one.
    void PollLookups();
    // Completion of the lookup in progress: names the record at the active cursor.
    void LookupDone(int errorCode, const std::string& name);

    int32_t LocalCursor() const { return localCursor_; }
    int32_t RemoteCursor() const { return remoteCursor_; }

private:
    struct IndexSlot;
    struct HotEntry;

    void AccountIpv6(const TAccountRecord& packet, const TIpv6Addresses& addresses);
    void AddToHotEntry(HotEntry& hot, const TAccountRecord& packet);
    void AddRecord(const HotEntry& key, uint64_t hash, const TAccountRecord& packet, const TIpv6Addresses* ipv6);
    template <typename TSame>
    uint32_t FindRecord(const HotEntry& key, uint64_t hash, TSame same) const;
    void InsertRecord(uint64_t hash, uint32_t record);
    void GrowIndex();
    // Copies the running sums of the hot entries into the records, when packets changed them.
    void SyncSums();
    void StartHostNameScan();
    void ScanStep();
    int32_t NextCandidate(int32_t cursor, bool local);

    TReverseLookup* lookup_;
    std::vector<TTrafficInfo> records_;
    std::vector<HotEntry> hot_;         // one per record, same order
    std::vector<IndexSlot> index_;      // open addressing, power-of-two size
    TFindList trafficList_;             // key-ordered view, rebuilt when read after a change
    bool trafficListStale_ = false;
    bool sumsStale_ = false;            // some hot entry has sums its record lacks
    std::vector<TServiceInfo> services_;
    TFindList serviceList_;
    int64_t totalBytes_ = 0;
    int32_t localCursor_ = -1;          // -1: idle
    int32_t remoteCursor_ = -1;
    // Every record below these indexes is already named or out of lookups on that side.
    int32_t firstLocalCandidate_ = 0;
    int32_t firstRemoteCandidate_ = 0;
};
