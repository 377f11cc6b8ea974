// Traffic aggregation with a hash index over the keys and a key-ordered list built on demand.
#include "capture/traffic_class.h"

#include "capture/host_resolver.h"
#include "capture/ip_address.h"
#include "capture/naming.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr uint32_t kEmptySlot = UINT32_MAX;
// Set in a hot entry's ServiceProto (protocols fit in the low byte) when the key is IPv6; its
// LocalIp and RemoteIp then hold the addresses folded to 32 bits, and a match is confirmed on
// the record's whole addresses.
constexpr uint16_t kIpv6KeyFlag = 0x100;

// The addresses' bytes in wire order, then port and protocol each low byte first: 12 bytes for
// an IPv4 record, 36 for an IPv6 one.
struct TrafficKeyBytes {
    std::array<uint8_t, 36> Bytes;
    std::size_t Length;
};

TrafficKeyBytes KeyBytes(const TTrafficInfo& record)
{
    TrafficKeyBytes key{};
    uint8_t* out = key.Bytes.data();
    if (record.Ipv6) {
        std::memcpy(out, record.LocalIp6.data(), 16);
        std::memcpy(out + 16, record.RemoteIp6.data(), 16);
        out += 32;
    } else {
        std::memcpy(out, &record.LocalIp, 4);
        std::memcpy(out + 4, &record.RemoteIp, 4);
        out += 8;
    }
    out[0] = static_cast<uint8_t>(record.ServicePort & 0xFF);
    out[1] = static_cast<uint8_t>(record.ServicePort >> 8);
    out[2] = static_cast<uint8_t>(record.ServiceProto & 0xFF);
    out[3] = static_cast<uint8_t>(record.ServiceProto >> 8);
    key.Length = static_cast<std::size_t>(out + 4 - key.Bytes.data());
    return key;
}

uint32_t FoldAddress(const TIpv6Address& address)
{
    uint64_t high, low;
    std::memcpy(&high, address.data(), 8);
    std::memcpy(&low, address.data() + 8, 8);
    const uint64_t mixed = (high * 0x9E3779B97F4A7C15ull) ^ (low * 0xC2B2AE3D27D4EB4Full);
    return static_cast<uint32_t>(mixed >> 32) ^ static_cast<uint32_t>(mixed);
}

bool SameLocalAddress(const TTrafficInfo& a, const TTrafficInfo& b)
{
    return a.Ipv6 == b.Ipv6 && (a.Ipv6 ? a.LocalIp6 == b.LocalIp6 : a.LocalIp == b.LocalIp);
}

uint64_t HashKey(uint32_t localIp, uint32_t remoteIp, uint16_t port, uint16_t proto)
{
    uint64_t h = (uint64_t{localIp} << 32 | remoteIp) * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t{port} << 16 | proto) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

} // namespace

// An index entry: the upper half of the key's hash and the record number it leads to.
struct TTrafficClass::IndexSlot {
    uint32_t Tag;
    uint32_t Record;   // kEmptySlot when free
};

// What a packet for a known key needs, kept per record in arrival order and far smaller than the
// record: the key to confirm a match, the running sums and the last time seen. A packet touches
// only this and the index, both small enough to stay in cache with a hundred thousand keys; the
// records take the sums when they are read (SyncSums), since a write per packet into a record
// several cache lines long costs a miss of its own.
struct TTrafficClass::HotEntry {
    uint32_t LocalIp;
    uint32_t RemoteIp;
    uint16_t ServicePort;
    uint16_t ServiceProto;
    int64_t SentPackets;
    int64_t SentBytes;
    double LastSeen;
};

std::string LocalAddressText(const TTrafficInfo& record)
{
    return record.Ipv6 ? Ipv6ToText(record.LocalIp6) : IpToText(record.LocalIp);
}

std::string RemoteAddressText(const TTrafficInfo& record)
{
    return record.Ipv6 ? Ipv6ToText(record.RemoteIp6) : IpToText(record.RemoteIp);
}

namespace {

std::size_t AddressChars(bool ipv6, uint32_t ipv4, const TIpv6Address& address, char (&out)[kAddressTextLength])
{
    static_assert(kAddressTextLength == kIpv6TextLength);
    if (ipv6) return Ipv6ToChars(address, out);
    char text[15];
    const std::size_t length = IpToChars(ipv4, text);
    std::memcpy(out, text, length);
    return length;
}

} // namespace

std::size_t LocalAddressChars(const TTrafficInfo& record, char (&out)[kAddressTextLength])
{
    return AddressChars(record.Ipv6, record.LocalIp, record.LocalIp6, out);
}

std::size_t RemoteAddressChars(const TTrafficInfo& record, char (&out)[kAddressTextLength])
{
    return AddressChars(record.Ipv6, record.RemoteIp, record.RemoteIp6, out);
}

int CompareTrafficKey(const void* element, const void* key)
{
    const auto& first = *static_cast<const TTrafficInfo*>(element);
    const auto& second = *static_cast<const TTrafficInfo*>(key);
    if (first.Ipv6 != second.Ipv6) return first.Ipv6 ? 1 : -1;
    const TrafficKeyBytes a = KeyBytes(first);
    const TrafficKeyBytes b = KeyBytes(second);
    return std::memcmp(a.Bytes.data(), b.Bytes.data(), a.Length);
}

int CompareServiceKey(const void* element, const void* key)
{
    const auto& a = *static_cast<const TServiceInfo*>(element);
    const auto& b = *static_cast<const TServiceInfo*>(key);
    const std::array<uint8_t, 4> x{static_cast<uint8_t>(a.ServicePort & 0xFF), static_cast<uint8_t>(a.ServicePort >> 8),
                                   static_cast<uint8_t>(a.ServiceProto & 0xFF), static_cast<uint8_t>(a.ServiceProto >> 8)};
    const std::array<uint8_t, 4> y{static_cast<uint8_t>(b.ServicePort & 0xFF), static_cast<uint8_t>(b.ServicePort >> 8),
                                   static_cast<uint8_t>(b.ServiceProto & 0xFF), static_cast<uint8_t>(b.ServiceProto >> 8)};
    return std::memcmp(x.data(), y.data(), x.size());
}

std::vector<uint32_t> TrafficKeyOrder(std::span<const TTrafficInfo> records)
{
    // The 12 key bytes as two integers whose order is the bytes' order: the addresses' wire bytes
    // read big-endian, then port and protocol each low byte first.
    struct TSortKey {
        uint64_t Addresses;
        uint32_t Service;
        uint32_t Record;
        bool operator<(const TSortKey& other) const
        {
            if (Addresses != other.Addresses) return Addresses < other.Addresses;
            if (Service != other.Service) return Service < other.Service;
            return Record < other.Record;
        }
    };
    std::vector<TSortKey> keys;
    keys.reserve(records.size());
    std::vector<uint32_t> ipv6;   // few beside the IPv4 records, ordered after them by the whole key
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TTrafficInfo& r = records[i];
        if (r.Ipv6) {
            ipv6.push_back(static_cast<uint32_t>(i));
            continue;
        }
        const uint64_t addresses = uint64_t{__builtin_bswap32(r.LocalIp)} << 32 | __builtin_bswap32(r.RemoteIp);
        const uint32_t service = uint32_t(r.ServicePort & 0xFF) << 24 | uint32_t(r.ServicePort >> 8) << 16 |
                                 uint32_t(r.ServiceProto & 0xFF) << 8 | uint32_t(r.ServiceProto >> 8);
        keys.push_back({addresses, service, static_cast<uint32_t>(i)});
    }
    std::sort(keys.begin(), keys.end());
    std::sort(ipv6.begin(), ipv6.end(), [&records](uint32_t a, uint32_t b) {
        const int order = CompareTrafficKey(&records[a], &records[b]);
        return order != 0 ? order < 0 : a < b;
    });
    std::vector<uint32_t> order;
    order.reserve(records.size());
    for (const TSortKey& key : keys) order.push_back(key.Record);
    order.insert(order.end(), ipv6.begin(), ipv6.end());
    return order;
}

void SortByTrafficKey(std::vector<TTrafficInfo>& records)
{
    std::vector<TTrafficInfo> sorted;
    sorted.reserve(records.size());
    for (const uint32_t record : TrafficKeyOrder(records)) sorted.push_back(std::move(records[record]));
    records.swap(sorted);
}

TTrafficClass::TTrafficClass(TReverseLookup* lookup) : lookup_(lookup)
{
    trafficList_.Sorted = true;
    serviceList_.Sorted = true;
    Reset();
}

TTrafficClass::~TTrafficClass() = default;

// Empties a vector and gives it exactly `slots` of capacity, reusing its storage when it has that.
template <typename T>
void ResetToCapacity(std::vector<T>& items, std::size_t slots)
{
    items.clear();
    if (items.capacity() == slots) return;
    items = std::vector<T>();
    items.reserve(slots);
}

void TTrafficClass::Reset()
{
    ResetToCapacity(records_, kReservedRecords);
    ResetToCapacity(hot_, kReservedRecords);
    ResetToCapacity(index_, static_cast<std::size_t>(kInitialSlots) * 2);
    index_.resize(static_cast<std::size_t>(kInitialSlots) * 2, IndexSlot{0, kEmptySlot});
    trafficList_.Clear();
    trafficList_.SetCapacity(kInitialSlots);
    trafficListStale_ = false;
    sumsStale_ = false;
    services_.clear();
    serviceList_.Clear();
    totalBytes_ = 0;
    firstLocalCandidate_ = 0;
    firstRemoteCandidate_ = 0;
}

TTrafficSnapshot TTrafficClass::TakeSnapshot()
{
    SyncSums();
    TTrafficSnapshot snapshot{std::move(records_), totalBytes_};
    Reset();
    return snapshot;
}

void TTrafficClass::AccountPacket(const TPacketInfo& packet)
{
    const TIpv6Addresses addresses = TAccountRecord::Addresses6Of(packet);
    AccountRecord(TAccountRecord::Of(packet), &addresses);
}

void TTrafficClass::AccountRecord(const TAccountRecord& packet, const TIpv6Addresses* ipv6)
{
    if (packet.ServiceProto == 0) return;
    if (packet.Ipv6) {
        if (ipv6 != nullptr) AccountIpv6(packet, *ipv6);   // without its addresses it has no key
        return;
    }
    const HotEntry key{packet.SourceIp, packet.DestIp, packet.ServicePort, packet.ServiceProto, 0, 0, 0.0};
    totalBytes_ += packet.WireLen;
    const uint64_t hash = HashKey(key.LocalIp, key.RemoteIp, key.ServicePort, key.ServiceProto);
    const uint32_t found = FindRecord(key, hash, [](uint32_t) { return true; });
    if (found != kEmptySlot) {
        AddToHotEntry(hot_[found], packet);
        return;
    }
    AddRecord(key, hash, packet, nullptr);
}

bool TTrafficClass::KeysOutgrowCache() const
{
    // From 24,576 keys on: an index of 512 KB beside a megabyte or more of hot entries.
    return index_.size() >= 65536;
}

void TTrafficClass::PrefetchSlot(const TAccountRecord& packet) const
{
    if (packet.ServiceProto == 0 || packet.Ipv6) return;
    const uint64_t hash = HashKey(packet.SourceIp, packet.DestIp, packet.ServicePort, packet.ServiceProto);
    __builtin_prefetch(&index_[hash & (index_.size() - 1)]);
}

void TTrafficClass::PrefetchEntry(const TAccountRecord& packet) const
{
    if (packet.ServiceProto == 0 || packet.Ipv6) return;
    const uint64_t hash = HashKey(packet.SourceIp, packet.DestIp, packet.ServicePort, packet.ServiceProto);
    // The first slot of the probe only: most keys sit there.
    const IndexSlot& slot = index_[hash & (index_.size() - 1)];
    if (slot.Record != kEmptySlot && slot.Tag == static_cast<uint32_t>(hash >> 32)) __builtin_prefetch(&hot_[slot.Record], 1);
}

// An IPv6 key's hot entry holds its addresses folded to 32 bits and the IPv6 flag in its
// protocol: a match there is confirmed on the record's whole addresses.
void TTrafficClass::AccountIpv6(const TAccountRecord& packet, const TIpv6Addresses& addresses)
{
    const HotEntry key{FoldAddress(addresses.Source), FoldAddress(addresses.Dest), packet.ServicePort,
                       static_cast<uint16_t>(packet.ServiceProto | kIpv6KeyFlag), 0, 0, 0.0};
    totalBytes_ += packet.WireLen;
    const uint64_t hash = HashKey(key.LocalIp, key.RemoteIp, key.ServicePort, key.ServiceProto);
    const uint32_t found = FindRecord(key, hash, [this, &addresses](uint32_t record) {
        return records_[record].LocalIp6 == addresses.Source && records_[record].RemoteIp6 == addresses.Dest;
    });
    if (found != kEmptySlot) {
        AddToHotEntry(hot_[found], packet);
        return;
    }
    AddRecord(key, hash, packet, &addresses);
}

void TTrafficClass::AddToHotEntry(HotEntry& hot, const TAccountRecord& packet)
{
    hot.SentBytes += packet.WireLen;
    hot.SentPackets += 1;
    hot.LastSeen = packet.CaptureTime;
    sumsStale_ = true;
}

void TTrafficClass::AddRecord(const HotEntry& key, uint64_t hash, const TAccountRecord& packet,
                              const TIpv6Addresses* ipv6)
{
    InsertRecord(hash, static_cast<uint32_t>(records_.size()));
    hot_.push_back(
        HotEntry{key.LocalIp, key.RemoteIp, key.ServicePort, key.ServiceProto, 1, packet.WireLen, packet.CaptureTime});
    // Filled where it stays: a record is too large to build aside and move in for nothing.
    TTrafficInfo& record = records_.emplace_back();
    record.LocalIp = packet.SourceIp;
    record.RemoteIp = packet.DestIp;
    record.ServicePort = packet.ServicePort;
    record.ServiceProto = packet.ServiceProto;
    if (ipv6 != nullptr) {
        record.Ipv6 = true;
        record.LocalIp6 = ipv6->Source;
        record.RemoteIp6 = ipv6->Dest;
    }
    record.SentBytes = packet.WireLen;
    record.SentPackets = 1;
    record.LocalMac = packet.SourceMac;
    record.RemoteMac = packet.DestMac;
    record.FirstSeen = packet.CaptureTime;
    record.LastSeen = packet.CaptureTime;
    trafficListStale_ = true;
    StartHostNameScan();
}

// The record number of the key whose record `same` confirms, or kEmptySlot.
template <typename TSame>
uint32_t TTrafficClass::FindRecord(const HotEntry& key, uint64_t hash, TSame same) const
{
    const std::size_t mask = index_.size() - 1;
    const uint32_t tag = static_cast<uint32_t>(hash >> 32);
    for (std::size_t position = hash & mask;; position = (position + 1) & mask) {
        const IndexSlot& slot = index_[position];
        if (slot.Record == kEmptySlot) return kEmptySlot;
        if (slot.Tag != tag) continue;
        const HotEntry& hot = hot_[slot.Record];
        if (hot.LocalIp == key.LocalIp && hot.RemoteIp == key.RemoteIp && hot.ServicePort == key.ServicePort &&
            hot.ServiceProto == key.ServiceProto && same(slot.Record))
            return slot.Record;
    }
}

void TTrafficClass::InsertRecord(uint64_t hash, uint32_t record)
{
    // At most three quarters full, so that probe runs stay short.
    if ((records_.size() + 1) * 4 > index_.size() * 3) GrowIndex();
    const std::size_t mask = index_.size() - 1;
    std::size_t position = hash & mask;
    while (index_[position].Record != kEmptySlot) position = (position + 1) & mask;
    index_[position] = IndexSlot{static_cast<uint32_t>(hash >> 32), record};
}

void TTrafficClass::GrowIndex()
{
    std::vector<IndexSlot> grown(index_.size() * 2, IndexSlot{0, kEmptySlot});
    const std::size_t mask = grown.size() - 1;
    for (uint32_t record = 0; record < hot_.size(); ++record) {
        const HotEntry& hot = hot_[record];
        const uint64_t hash = HashKey(hot.LocalIp, hot.RemoteIp, hot.ServicePort, hot.ServiceProto);
        std::size_t position = hash & mask;
        while (grown[position].Record != kEmptySlot) position = (position + 1) & mask;
        grown[position] = IndexSlot{static_cast<uint32_t>(hash >> 32), record};
    }
    index_.swap(grown);
}

void TTrafficClass::SyncSums()
{
    if (!sumsStale_) return;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const HotEntry& hot = hot_[i];
        TTrafficInfo& record = records_[i];
        record.SentBytes = hot.SentBytes;
        record.SentPackets = hot.SentPackets;
        record.LastSeen = hot.LastSeen;
    }
    sumsStale_ = false;
}

std::span<const TTrafficInfo> TTrafficClass::Records()
{
    SyncSums();
    return records_;
}

const TFindList& TTrafficClass::getTrafficList()
{
    SyncSums();
    if (trafficListStale_) {
        trafficList_.Clear();
        trafficList_.SetCapacity(std::max<int32_t>(kInitialSlots, static_cast<int32_t>(records_.capacity())));
        for (TTrafficInfo& record : records_) trafficList_.Add(&record);
        trafficList_.Sort(CompareTrafficKey);
        trafficListStale_ = false;
    }
    return trafficList_;
}

void TTrafficClass::SumTotals(TServiceInfo& totals)
{
    SyncSums();
    totals = TServiceInfo{};
    for (const TTrafficInfo& record : records_) {
        totals.SentBytes += record.SentBytes;
        totals.ReceivedBytes += record.ReceivedBytes;
        totals.SentPackets += record.SentPackets;
        totals.ReceivedPackets += record.ReceivedPackets;
    }
}

void TTrafficClass::BuildServiceTotals()
{
    SyncSums();
    serviceList_.Clear();
    services_.clear();
    if (records_.empty()) {
        services_.shrink_to_fit();
        return;
    }
    services_.reserve(kInitialSlots);
    serviceList_.SetCapacity(kInitialSlots);

    // The list points into services_, so it is rebuilt whenever the array moves.
    auto rebuildList = [this] {
        serviceList_.Clear();
        serviceList_.SetCapacity(static_cast<int32_t>(services_.capacity()));
        for (TServiceInfo& service : services_) serviceList_.Add(&service);
        serviceList_.Sort(CompareServiceKey);
    };

    TServiceInfo totalsRow;
    totalsRow.ServiceLabel = "TOTALS";
    services_.push_back(totalsRow);
    serviceList_.AddSorted(&services_[0], CompareServiceKey);

    for (const TTrafficInfo& record : records_) {
        TServiceInfo service{record.ServicePort, record.ServiceProto, record.ServiceLabel, 1,
                             record.SentBytes,  record.ReceivedBytes, record.SentPackets, record.ReceivedPackets};
        auto addCounters = [&service](TServiceInfo& row) {
            row.RecordCount += 1;
            row.SentBytes += service.SentBytes;
            row.ReceivedBytes += service.ReceivedBytes;
            row.SentPackets += service.SentPackets;
            row.ReceivedPackets += service.ReceivedPackets;
        };
        addCounters(services_[0]);
        int32_t found = 0;
        if (serviceList_.FindKey(&service, CompareServiceKey, found)) {
            addCounters(*static_cast<TServiceInfo*>(serviceList_[found]));
            continue;
        }
        if (services_.size() == services_.capacity()) {
            services_.reserve(services_.capacity() * 2);
            rebuildList();
        }
        services_.push_back(std::move(service));
        serviceList_.AddSorted(&services_.back(), CompareServiceKey);
    }
    services_.shrink_to_fit();
    rebuildList();
}

void TTrafficClass::StartHostNameScan()
{
    if (lookup_ == nullptr || records_.empty()) return;
    localCursor_ = 0;
    remoteCursor_ = -1;
    ScanStep();
}

// The first record at or after cursor whose name on that side is still wanted. Records below the
// remembered first candidate were already named or ran out of lookups, and stay so until Reset.
int32_t TTrafficClass::NextCandidate(int32_t cursor, bool local)
{
    int32_t& firstCandidate = local ? firstLocalCandidate_ : firstRemoteCandidate_;
    const bool fromFirst = cursor <= firstCandidate;
    int32_t position = std::max(cursor, firstCandidate);
    while (position < TotTraffic()) {
        const TTrafficInfo& record = records_[static_cast<std::size_t>(position)];
        const std::string& name = local ? record.LocalHostName : record.RemoteHostName;
        if (name.empty() && record.LookupCount < kMaxLookups) break;
        ++position;
    }
    if (fromFirst) firstCandidate = position;
    return position;
}

void TTrafficClass::ScanStep()
{
    if (lookup_ == nullptr || records_.empty()) return;
    while (localCursor_ >= 0) {
        localCursor_ = NextCandidate(localCursor_, true);
        if (localCursor_ >= TotTraffic()) {
            localCursor_ = -1;
            remoteCursor_ = 0;
            break;
        }
        TTrafficInfo& record = records_[static_cast<std::size_t>(localCursor_)];
        if (localCursor_ > 0) {
            const TTrafficInfo& previous = records_[static_cast<std::size_t>(localCursor_ - 1)];
            if (SameLocalAddress(previous, record)) record.LocalHostName = previous.LocalHostName;
        }
        if (record.LocalHostName.empty()) {
            record.LookupCount += 1;
            lookup_->StartLookup(LocalAddressText(record));
            return;
        }
        ++localCursor_;
    }
    if (remoteCursor_ >= 0) {
        remoteCursor_ = NextCandidate(remoteCursor_, false);
        if (remoteCursor_ >= TotTraffic()) {
            remoteCursor_ = -1;
            return;
        }
        TTrafficInfo& record = records_[static_cast<std::size_t>(remoteCursor_)];
        record.LookupCount += 1;
        lookup_->StartLookup(RemoteAddressText(record));
    }
}

void TTrafficClass::LookupDone(int errorCode, const std::string& name)
{
    if (localCursor_ >= 0) {
        if (errorCode == 0 && localCursor_ < TotTraffic())
            records_[static_cast<std::size_t>(localCursor_)].LocalHostName = LowerCaseAscii(name);
        ++localCursor_;
    } else if (remoteCursor_ >= 0) {
        if (errorCode == 0 && remoteCursor_ < TotTraffic())
            records_[static_cast<std::size_t>(remoteCursor_)].RemoteHostName = LowerCaseAscii(name);
        ++remoteCursor_;
    }
    ScanStep();
}

void TTrafficClass::PollLookups()
{
    if (lookup_ == nullptr) return;
    while (auto completion = lookup_->TakeCompletion()) LookupDone(completion->ErrorCode, completion->Name);
}
