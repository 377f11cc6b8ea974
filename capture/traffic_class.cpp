// Traffic aggregation with a hash index over the keys and a key-ordered list built on demand.
#include "capture/traffic_class.h"

#include "capture/host_resolver.h"
#include "capture/naming.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr uint32_t kEmptySlot = UINT32_MAX;

using TrafficKeyBytes = std::array<uint8_t, 12>;

TrafficKeyBytes KeyBytes(const TTrafficInfo& record)
{
    TrafficKeyBytes key;
    std::memcpy(key.data(), &record.LocalIp, 4);
    std::memcpy(key.data() + 4, &record.RemoteIp, 4);
    key[8] = static_cast<uint8_t>(record.ServicePort & 0xFF);
    key[9] = static_cast<uint8_t>(record.ServicePort >> 8);
    key[10] = static_cast<uint8_t>(record.ServiceProto & 0xFF);
    key[11] = static_cast<uint8_t>(record.ServiceProto >> 8);
    return key;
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

int CompareTrafficKey(const void* element, const void* key)
{
    const TrafficKeyBytes a = KeyBytes(*static_cast<const TTrafficInfo*>(element));
    const TrafficKeyBytes b = KeyBytes(*static_cast<const TTrafficInfo*>(key));
    return std::memcmp(a.data(), b.data(), a.size());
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
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TTrafficInfo& r = records[i];
        const uint64_t addresses = uint64_t{__builtin_bswap32(r.LocalIp)} << 32 | __builtin_bswap32(r.RemoteIp);
        const uint32_t service = uint32_t(r.ServicePort & 0xFF) << 24 | uint32_t(r.ServicePort >> 8) << 16 |
                                 uint32_t(r.ServiceProto & 0xFF) << 8 | uint32_t(r.ServiceProto >> 8);
        keys.push_back({addresses, service, static_cast<uint32_t>(i)});
    }
    std::sort(keys.begin(), keys.end());
    std::vector<uint32_t> order;
    order.reserve(keys.size());
    for (const TSortKey& key : keys) order.push_back(key.Record);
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
    ResetToCapacity(records_, kInitialSlots);
    ResetToCapacity(hot_, kInitialSlots);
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
    AccountRecord(TAccountRecord::Of(packet));
}

void TTrafficClass::AccountRecord(const TAccountRecord& packet)
{
    if (packet.ServiceProto == 0) return;
    const HotEntry key{packet.SourceIp, packet.DestIp, packet.ServicePort, packet.ServiceProto, 0, 0, 0.0};
    totalBytes_ += packet.WireLen;

    const uint64_t hash = HashKey(key.LocalIp, key.RemoteIp, key.ServicePort, key.ServiceProto);
    const uint32_t found = FindRecord(key, hash);
    if (found != kEmptySlot) {
        HotEntry& hot = hot_[found];
        hot.SentBytes += packet.WireLen;
        hot.SentPackets += 1;
        hot.LastSeen = packet.CaptureTime;
        sumsStale_ = true;
        return;
    }

    TTrafficInfo record;
    record.LocalIp = key.LocalIp;
    record.RemoteIp = key.RemoteIp;
    record.ServicePort = key.ServicePort;
    record.ServiceProto = key.ServiceProto;
    record.SentBytes = packet.WireLen;
    record.SentPackets = 1;
    record.LocalMac = packet.SourceMac;
    record.RemoteMac = packet.DestMac;
    record.FirstSeen = packet.CaptureTime;
    record.LastSeen = packet.CaptureTime;
    InsertRecord(hash, static_cast<uint32_t>(records_.size()));
    hot_.push_back(
        HotEntry{key.LocalIp, key.RemoteIp, key.ServicePort, key.ServiceProto, 1, packet.WireLen, packet.CaptureTime});
    records_.push_back(std::move(record));
    trafficListStale_ = true;
    StartHostNameScan();
}

// The record number of the key, or kEmptySlot.
uint32_t TTrafficClass::FindRecord(const HotEntry& key, uint64_t hash) const
{
    const std::size_t mask = index_.size() - 1;
    const uint32_t tag = static_cast<uint32_t>(hash >> 32);
    for (std::size_t position = hash & mask;; position = (position + 1) & mask) {
        const IndexSlot& slot = index_[position];
        if (slot.Record == kEmptySlot) return kEmptySlot;
        if (slot.Tag != tag) continue;
        const HotEntry& hot = hot_[slot.Record];
        if (hot.LocalIp == key.LocalIp && hot.RemoteIp == key.RemoteIp && hot.ServicePort == key.ServicePort &&
            hot.ServiceProto == key.ServiceProto)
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
            if (previous.LocalIp == record.LocalIp) record.LocalHostName = previous.LocalHostName;
        }
        if (record.LocalHostName.empty()) {
            record.LookupCount += 1;
            lookup_->StartLookup(IpToText(record.LocalIp));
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
        lookup_->StartLookup(IpToText(record.RemoteIp));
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
