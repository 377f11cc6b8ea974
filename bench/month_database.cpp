// A generated month of office traffic written as the collector's database file, for the viewer benchmarks.
#include "bench/month_database.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "capture/traffic_class.h"
#include "common/local_prefix_list.h"
#include "storage/traffic_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace monthdb {
namespace {

namespace fs = std::filesystem;

// Bump when the generated rows change, so that files made by an older generator are made again.
constexpr int kGeneratorVersion = 2;

constexpr int kFlushSeconds = 61;
constexpr int64_t kMillisecondsPerDay = 86'400'000;
constexpr int64_t kLargeTotal = int64_t{1} << 31;
// One frame per 1,448 bytes of payload is the norm for bulk TCP; 60 bytes is the smallest frame.
constexpr int64_t kFullFrame = 1514;
constexpr int64_t kSmallestFrame = 60;
// A record of one minute never carries more than a busy gigabit link moves in a minute.
constexpr double kMostBytesPerMinute = 7.0e9;

// mt19937_64 is fully specified; the distributions of <random> are not, so values are drawn by
// hand to keep a seed's month the same with every standard library.
class TRandom {
public:
    explicit TRandom(uint64_t seed) : engine_(seed) {}

    double Unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    uint64_t Below(uint64_t count) { return count == 0 ? 0 : engine_() % count; }
    int Between(int low, int high) { return low + static_cast<int>(Below(static_cast<uint64_t>(high - low + 1))); }
    bool Chance(double probability) { return Unit() < probability; }
    double Normal()
    {
        const double u = 1.0 - Unit();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * Unit());
    }
    double LogNormal(double median, double sigma) { return median * std::exp(sigma * Normal()); }

private:
    std::mt19937_64 engine_;
};

// Picks an index with a probability proportional to its weight.
class TWeightedChoice {
public:
    TWeightedChoice() = default;
    explicit TWeightedChoice(const std::vector<double>& weights)
    {
        double sum = 0.0;
        for (double weight : weights) cumulative_.push_back(sum += weight);
    }
    std::size_t Pick(TRandom& random) const
    {
        const double point = random.Unit() * cumulative_.back();
        const auto found = std::upper_bound(cumulative_.begin(), cumulative_.end(), point);
        return std::min(static_cast<std::size_t>(found - cumulative_.begin()), cumulative_.size() - 1);
    }

private:
    std::vector<double> cumulative_;
};

// Popularity by rank: the k-th most popular of n gets 1 / k^exponent.
std::vector<double> ZipfWeights(std::size_t count, double exponent)
{
    std::vector<double> weights(count);
    for (std::size_t k = 0; k < count; ++k) weights[k] = 1.0 / std::pow(static_cast<double>(k + 1), exponent);
    return weights;
}

// Wire order: the first octet in the lowest-addressed byte.
constexpr uint32_t Address(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return a | b << 8 | c << 16 | d << 24;
}

// The port the collector's aggregation names a record by: the destination port, unless only the
// source port is a well-known one.
uint16_t ServicePortOf(uint16_t sourcePort, uint16_t destinationPort)
{
    return destinationPort >= 1024 && sourcePort < 1024 ? sourcePort : destinationPort;
}

// Ethernet multicast address of an IPv4 group: 01-00-5E and the group's low 23 bits.
TMacAddress MulticastMac(uint32_t group)
{
    const uint8_t b = static_cast<uint8_t>((group >> 8) & 0x7F);
    return {0x01, 0x00, 0x5E, b, static_cast<uint8_t>(group >> 16), static_cast<uint8_t>(group >> 24)};
}

constexpr TMacAddress kGatewayMac{0x00, 0x1A, 0x8C, 0x44, 0x21, 0x01};
constexpr TMacAddress kBroadcastMac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

enum class TPool { Web, Mail, Resolvers, TimeServers, Admin, Calls, Scanners, Count };

// What a kind of conversation looks like in one minute.
enum class TShape {
    Web,          // small requests, heavy-tailed replies, now and then a large download or upload
    Mail,         // replies of a few kilobytes, sometimes a large attachment sent
    Lookup,       // a few small datagrams each way (DNS, Kerberos, LDAP)
    Time,         // one or two datagrams each way
    Interactive,  // remote sessions: steady traffic both ways
    Tunnel,       // VPN: sizeable both ways
    Ping,         // echo requests and replies, both named by type 8
    IcmpError,    // a router outside reports to a local host: one row in
    Announce,     // multicast or broadcast announcements: one row, no reply
    Scan,         // probes from outside to a local host: one row in
    FileShare,    // SMB to the file server
    Print,        // jobs to the printer
};

// Where the other side of a conversation is.
enum class TPeer { Outside, FileServer, DomainController, Printer, OtherLocal, Multicast, Broadcast };

struct TConversationKind {
    uint8_t Protocol;     // 1, 6, 17, and two the collector never stores (2, 47) for the viewers' sake
    uint16_t Port;        // server port; for ICMP the message type; 0 for IGMP and GRE
    TPeer Peer;
    TPool Pool;           // for TPeer::Outside
    TShape Shape;
    double Weight;        // share of conversations, relative
    uint32_t Group = 0;   // multicast group for TPeer::Multicast
};

// The office's mix. Client-to-outside conversations give one "out" and one "in" row, those
// between two local hosts two "inout" rows: about 42 % out, 42 % in and 16 % inout.
const std::vector<TConversationKind>& ConversationKinds()
{
    static const std::vector<TConversationKind> kinds{
        {6, 443, TPeer::Outside, TPool::Web, TShape::Web, 46.0},
        {6, 80, TPeer::Outside, TPool::Web, TShape::Web, 10.0},
        {17, 443, TPeer::Outside, TPool::Web, TShape::Web, 6.0},
        {6, 8080, TPeer::Outside, TPool::Web, TShape::Web, 0.8},
        {6, 5228, TPeer::Outside, TPool::Web, TShape::Interactive, 0.8},
        {6, 25, TPeer::Outside, TPool::Mail, TShape::Mail, 0.6},
        {6, 587, TPeer::Outside, TPool::Mail, TShape::Mail, 0.4},
        {6, 110, TPeer::Outside, TPool::Mail, TShape::Mail, 0.8},
        {6, 143, TPeer::Outside, TPool::Mail, TShape::Mail, 0.8},
        {6, 993, TPeer::Outside, TPool::Mail, TShape::Mail, 1.5},
        {6, 995, TPeer::Outside, TPool::Mail, TShape::Mail, 0.3},
        {17, 53, TPeer::Outside, TPool::Resolvers, TShape::Lookup, 4.0},
        {17, 123, TPeer::Outside, TPool::TimeServers, TShape::Time, 0.8},
        {6, 22, TPeer::Outside, TPool::Admin, TShape::Interactive, 0.8},
        {6, 21, TPeer::Outside, TPool::Admin, TShape::Interactive, 0.2},
        {6, 3389, TPeer::Outside, TPool::Admin, TShape::Interactive, 0.6},
        {6, 445, TPeer::Outside, TPool::Admin, TShape::FileShare, 0.1},
        {17, 4500, TPeer::Outside, TPool::Admin, TShape::Tunnel, 0.3},
        {17, 1194, TPeer::Outside, TPool::Admin, TShape::Tunnel, 0.2},
        {6, 1723, TPeer::Outside, TPool::Admin, TShape::Interactive, 0.1},
        {47, 0, TPeer::Outside, TPool::Admin, TShape::Tunnel, 0.15},
        {17, 3478, TPeer::Outside, TPool::Calls, TShape::Interactive, 0.6},
        {1, 8, TPeer::Outside, TPool::Web, TShape::Ping, 1.2},
        {1, 3, TPeer::Outside, TPool::Web, TShape::IcmpError, 0.35},
        {1, 11, TPeer::Outside, TPool::Web, TShape::IcmpError, 0.15},
        {6, 3389, TPeer::Outside, TPool::Scanners, TShape::Scan, 0.3},
        {6, 22, TPeer::Outside, TPool::Scanners, TShape::Scan, 0.2},
        {6, 23, TPeer::Outside, TPool::Scanners, TShape::Scan, 0.1},
        {2, 0, TPeer::Multicast, TPool::Count, TShape::Announce, 0.15, Address(224, 0, 0, 22)},
        {17, 1900, TPeer::Multicast, TPool::Count, TShape::Announce, 0.5, Address(239, 255, 255, 250)},
        {17, 5353, TPeer::Multicast, TPool::Count, TShape::Announce, 0.4, Address(224, 0, 0, 251)},
        {6, 445, TPeer::FileServer, TPool::Count, TShape::FileShare, 7.0},
        {6, 139, TPeer::FileServer, TPool::Count, TShape::FileShare, 0.2},
        {17, 53, TPeer::DomainController, TPool::Count, TShape::Lookup, 3.0},
        {6, 88, TPeer::DomainController, TPool::Count, TShape::Lookup, 0.8},
        {6, 389, TPeer::DomainController, TPool::Count, TShape::Lookup, 1.0},
        {6, 9100, TPeer::Printer, TPool::Count, TShape::Print, 0.3},
        {6, 631, TPeer::Printer, TPool::Count, TShape::Print, 0.1},
        {6, 3389, TPeer::OtherLocal, TPool::Count, TShape::Interactive, 0.5},
        {1, 8, TPeer::OtherLocal, TPool::Count, TShape::Ping, 0.5},
        {17, 137, TPeer::Broadcast, TPool::Count, TShape::Announce, 0.8},
    };
    return kinds;
}

// Local hosts 0 to 3 are the office's servers.
constexpr int kFileServer = 0;
constexpr int kDomainController = 1;
constexpr int kPrinter = 2;
constexpr int kBackupServer = 3;
constexpr int kLocalHosts = 200;
constexpr int kMacChanges = 8;

struct TLocalHost {
    uint32_t Address = 0;
    TMacAddress Mac{};
    TMacAddress LaterMac{};    // a new network card from MacChangeDay on
    int MacChangeDay = -1;
    std::string HostName;      // lower case, as the reverse lookup stores it; empty without one

    const TMacAddress& MacOn(int day) const { return MacChangeDay >= 0 && day >= MacChangeDay ? LaterMac : Mac; }
};

struct TPoolHosts {
    std::vector<uint32_t> Addresses;
    TWeightedChoice Popularity;
};

// Hour-by-hour activity of a working day and of a weekend day, relative to the busiest hour.
constexpr std::array<double, 25> kWorkday{0.05, 0.04, 0.04, 0.04, 0.04, 0.05, 0.10, 0.30, 0.75, 1.00, 1.00, 0.95, 0.60,
                                          0.90, 1.00, 1.00, 0.95, 0.70, 0.35, 0.20, 0.15, 0.12, 0.08, 0.06, 0.05};
constexpr std::array<double, 25> kWeekend{0.04, 0.03, 0.03, 0.03, 0.03, 0.03, 0.04, 0.05, 0.07, 0.09, 0.11, 0.12, 0.12,
                                          0.12, 0.12, 0.11, 0.10, 0.09, 0.08, 0.07, 0.06, 0.05, 0.05, 0.04, 0.04};

struct TTrafficKey {
    uint32_t Source;
    uint32_t Destination;
    uint16_t Port;
    uint16_t Protocol;
    bool operator==(const TTrafficKey&) const = default;
};

struct TTrafficKeyHash {
    std::size_t operator()(const TTrafficKey& key) const
    {
        const uint64_t a = uint64_t{key.Source} << 32 | key.Destination;
        const uint64_t b = uint64_t{key.Port} << 16 | key.Protocol;
        return std::hash<uint64_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};

// The month, flush by flush.
class TMonthGenerator {
public:
    TMonthGenerator(const TMonthOptions& options, double firstDay)
        : options_(options), random_(options.Seed), firstDay_(firstDay)
    {
        prefixes_.LoadFromText(kLocalPrefixes);
        MakeLocalHosts();
        MakeRemoteHosts();
        std::vector<double> weights;
        for (const TConversationKind& kind : ConversationKinds()) weights.push_back(kind.Weight);
        kinds_ = TWeightedChoice(weights);
        PlanFlushes();
    }

    int64_t FlushCount() const { return static_cast<int64_t>(rowsPerFlush_.size()); }
    const TLocalPrefixList& Prefixes() const { return prefixes_; }

    // The host name of a local address, or empty text.
    const std::string& HostNameOf(uint32_t address) const
    {
        static const std::string kNone;
        const auto found = hostByAddress_.find(address);
        return found == hostByAddress_.end() ? kNone : hosts_[static_cast<std::size_t>(found->second)].HostName;
    }

    // The records of flush `index`, in the aggregation's key order, and the flush's time.
    double Flush(int64_t index, std::vector<TTrafficInfo>& records)
    {
        records.clear();
        slots_.clear();
        const int64_t flushMs = (index + 1) * kFlushSeconds * 1000;
        const int day = static_cast<int>(flushMs / kMillisecondsPerDay);
        const int64_t wanted = rowsPerFlush_[static_cast<std::size_t>(index)];
        const int hour = static_cast<int>(flushMs % kMillisecondsPerDay / 3'600'000);
        // The nightly backup copies the file server, about 200 megabytes a minute.
        if (hour >= 1 && hour < 4 && wanted >= 2) Backup(flushMs, day, records);
        // A local key space can run out in a tiny month; give up rather than spin.
        for (int64_t attempts = 0; static_cast<int64_t>(records.size()) < wanted && attempts < wanted * 50; ++attempts)
            Conversation(flushMs, day, wanted - static_cast<int64_t>(records.size()), records);
        SortByTrafficKey(records);
        return firstDay_ + static_cast<double>(flushMs) / static_cast<double>(kMillisecondsPerDay);
    }

private:
    void MakeLocalHosts()
    {
        static constexpr std::array<std::array<uint8_t, 3>, 8> kVendors{{{0x00, 0x1B, 0x21},
                                                                         {0x3C, 0x52, 0x82},
                                                                         {0xF4, 0x8E, 0x38},
                                                                         {0x00, 0x0C, 0x29},
                                                                         {0x70, 0x85, 0xC2},
                                                                         {0xD8, 0xBB, 0xC1},
                                                                         {0x00, 0xE0, 0x4C},
                                                                         {0x28, 0xD2, 0x44}}};
        static constexpr std::array<const char*, 8> kDepartments{"acct", "sales", "eng", "hr",
                                                                 "admin", "support", "design", "ops"};
        static constexpr std::array<const char*, 4> kServerNames{"fileserver", "dc01", "printer-2f", "backup"};
        std::set<TMacAddress> macs;
        const auto newMac = [&] {
            for (;;) {
                const auto& vendor = kVendors[random_.Below(kVendors.size())];
                const TMacAddress mac{vendor[0],
                                      vendor[1],
                                      vendor[2],
                                      static_cast<uint8_t>(random_.Below(256)),
                                      static_cast<uint8_t>(random_.Below(256)),
                                      static_cast<uint8_t>(random_.Below(256))};
                if (macs.insert(mac).second) return mac;
            }
        };
        std::array<int, kDepartments.size()> numbers{};
        for (int i = 0; i < kLocalHosts; ++i) {
            TLocalHost host;
            // 120 hosts on the first floor's network from .2, 80 on the second floor's from .10.
            host.Address = i < 120 ? Address(192, 168, 1, static_cast<uint32_t>(2 + i))
                                   : Address(192, 168, 2, static_cast<uint32_t>(10 + i - 120));
            host.Mac = newMac();
            if (i < static_cast<int>(kServerNames.size())) {
                host.HostName = std::string(kServerNames[static_cast<std::size_t>(i)]) + ".office.lan";
            } else if (!random_.Chance(0.15)) {
                const std::size_t department = random_.Below(kDepartments.size());
                char name[48];
                std::snprintf(name, sizeof name, "%s-%s%02d.office.lan", kDepartments[department],
                              random_.Chance(0.3) ? "nb" : "pc", ++numbers[department]);
                host.HostName = name;
            }
            hostByAddress_[host.Address] = i;
            hosts_.push_back(std::move(host));
        }
        // A few workstations get a new network card during the month: the same address with a
        // second hardware address, which the viewer shows as a second user.
        for (int changed = 0; changed < kMacChanges;) {
            TLocalHost& host = hosts_[4 + random_.Below(kLocalHosts - 4)];
            if (host.MacChangeDay >= 0) continue;
            host.LaterMac = newMac();
            host.MacChangeDay = options_.Days < 2 ? 0 : 1 + static_cast<int>(random_.Below(static_cast<uint64_t>(options_.Days - 1)));
            ++changed;
        }
        // How much each host starts: a few heavy users and a long tail; the servers rarely
        // start anything themselves.
        std::vector<double> activity = ZipfWeights(kLocalHosts, 0.7);
        for (std::size_t i = activity.size() - 1; i > 0; --i) std::swap(activity[i], activity[random_.Below(i + 1)]);
        for (int i = 0; i <= kBackupServer; ++i) activity[static_cast<std::size_t>(i)] = 0.002;
        clients_ = TWeightedChoice(activity);
    }

    static bool PublicAddress(uint32_t a, uint32_t b)
    {
        return a != 0 && a != 10 && a != 100 && a != 127 && a != 169 && !(a == 172 && b >= 16 && b < 32) &&
               !(a == 192 && b == 168) && a < 224;
    }

    void MakeRemoteHosts()
    {
        // 5,000 outside hosts: mostly web servers; a handful of resolvers and time servers get
        // every lookup.
        static constexpr std::array<std::pair<TPool, int>, 7> kSizes{{{TPool::Web, 4200},
                                                                      {TPool::Mail, 120},
                                                                      {TPool::Resolvers, 4},
                                                                      {TPool::TimeServers, 6},
                                                                      {TPool::Admin, 200},
                                                                      {TPool::Calls, 50},
                                                                      {TPool::Scanners, 420}}};
        std::set<uint32_t> taken;
        for (const auto& [pool, size] : kSizes) {
            TPoolHosts& hosts = pools_[static_cast<std::size_t>(pool)];
            while (static_cast<int>(hosts.Addresses.size()) < size) {
                const auto a = static_cast<uint32_t>(1 + random_.Below(223));
                const auto b = static_cast<uint32_t>(random_.Below(256));
                if (!PublicAddress(a, b)) continue;
                const uint32_t address =
                    Address(a, b, static_cast<uint32_t>(random_.Below(256)), static_cast<uint32_t>(1 + random_.Below(254)));
                if (taken.insert(address).second) hosts.Addresses.push_back(address);
            }
            hosts.Popularity = TWeightedChoice(ZipfWeights(hosts.Addresses.size(), 1.0));
        }
    }

    // Rows per flush: the month's rows shared out by working-hours activity, a weekend lull, a
    // busier and a quieter weekday now and then, and some minute-to-minute noise.
    void PlanFlushes()
    {
        std::vector<double> dayFactor(static_cast<std::size_t>(options_.Days));
        for (double& factor : dayFactor) factor = 0.85 + 0.3 * random_.Unit();
        const int64_t monthMs = int64_t{options_.Days} * kMillisecondsPerDay;
        std::vector<double> weights;
        for (int64_t flushMs = kFlushSeconds * 1000; flushMs < monthMs; flushMs += kFlushSeconds * 1000) {
            const int day = static_cast<int>(flushMs / kMillisecondsPerDay);
            const double hour = static_cast<double>(flushMs % kMillisecondsPerDay) / 3.6e6;
            // Day 0 of the date-time scale, 1899-12-30, was a Saturday.
            const auto weekday = static_cast<int64_t>(firstDay_ + day) % 7;
            const auto& shape = weekday <= 1 ? kWeekend : kWorkday;
            const auto whole = static_cast<std::size_t>(hour);
            const double within = hour - static_cast<double>(whole);
            const double level = shape[whole] * (1.0 - within) + shape[whole + 1] * within;
            weights.push_back(level * dayFactor[static_cast<std::size_t>(day)] * (0.8 + 0.4 * random_.Unit()));
        }
        double total = 0.0;
        for (double weight : weights) total += weight;
        double before = 0.0;
        int64_t given = 0;
        for (double weight : weights) {
            before += weight;
            const auto upTo = static_cast<int64_t>(std::floor(static_cast<double>(options_.Rows) * (before / total)));
            rowsPerFlush_.push_back(std::max<int64_t>(0, upTo - given));
            given = std::max(given, upTo);
        }
        if (!rowsPerFlush_.empty()) rowsPerFlush_.back() += options_.Rows - given;
    }

    // A record's first and last frame within the minute before the flush.
    std::pair<double, double> Times(int64_t flushMs)
    {
        const int64_t first = flushMs - kFlushSeconds * 1000 + static_cast<int64_t>(random_.Below(kFlushSeconds * 1000 - 1));
        const int64_t last = first + static_cast<int64_t>(random_.Below(static_cast<uint64_t>(flushMs - first)));
        const auto at = [&](int64_t ms) { return firstDay_ + static_cast<double>(ms) / static_cast<double>(kMillisecondsPerDay); };
        return {at(first), at(last)};
    }

    static int64_t Packets(double bytes, int64_t frameSize)
    {
        return std::max<int64_t>(1, static_cast<int64_t>(bytes) / frameSize + 1);
    }

    // Adds a record, or sums it into the one of the same key this minute, as the aggregation does.
    void Add(std::vector<TTrafficInfo>& records, uint32_t source, const TMacAddress& sourceMac, uint32_t destination,
             const TMacAddress& destinationMac, uint16_t port, uint8_t protocol, double bytes, int64_t packets,
             std::pair<double, double> times)
    {
        packets = std::min<int64_t>(packets, 5'000'000);
        const auto sent = std::max(static_cast<int64_t>(std::min(bytes, kMostBytesPerMinute)), packets * kSmallestFrame);
        const TTrafficKey key{source, destination, port, protocol};
        const auto [slot, fresh] = slots_.try_emplace(key, records.size());
        if (!fresh) {
            TTrafficInfo& record = records[slot->second];
            record.SentBytes += sent;
            record.SentPackets += static_cast<int32_t>(packets);
            record.LastSeen = std::max(record.LastSeen, times.second);
            return;
        }
        TTrafficInfo record;
        record.LocalIp = source;
        record.RemoteIp = destination;
        record.ServicePort = port;
        record.ServiceProto = protocol;
        record.SentBytes = sent;
        record.SentPackets = static_cast<int32_t>(packets);
        record.FirstSeen = times.first;
        record.LastSeen = times.second;
        record.LocalMac = sourceMac;
        record.RemoteMac = destinationMac;
        records.push_back(std::move(record));
    }

    void Backup(int64_t flushMs, int day, std::vector<TTrafficInfo>& records)
    {
        const TLocalHost& server = hosts_[kFileServer];
        const TLocalHost& backup = hosts_[kBackupServer];
        const uint16_t clientPort = static_cast<uint16_t>(random_.Between(49152, 65535));
        const double copied = random_.LogNormal(2.0e8, 0.3);
        const auto times = Times(flushMs);
        Add(records, server.Address, server.MacOn(day), backup.Address, backup.MacOn(day),
            ServicePortOf(445, clientPort), 6, copied, Packets(copied, kFullFrame), times);
        const double acknowledged = copied / 22.0;
        Add(records, backup.Address, backup.MacOn(day), server.Address, server.MacOn(day),
            ServicePortOf(clientPort, 445), 6, acknowledged, Packets(copied, 2 * kFullFrame), times);
    }

    // The bytes a conversation's client sends and receives in one minute.
    std::pair<double, double> Volumes(TShape shape)
    {
        switch (shape) {
        case TShape::Web: {
            double received = std::min(random_.LogNormal(25e3, 2.0), 9e8);
            if (random_.Chance(0.01)) received = std::min(random_.LogNormal(1.5e7, 1.0), 9e8);
            double sent = static_cast<double>(Packets(received, 2 * kFullFrame)) * 66 + random_.LogNormal(700, 1.0);
            if (random_.Chance(0.02)) std::swap(sent, received);
            return {sent, received};
        }
        case TShape::Mail: {
            const double sent = random_.Chance(0.06) ? random_.LogNormal(1.5e6, 1.2) : random_.LogNormal(2e3, 1.0);
            return {sent, random_.LogNormal(15e3, 1.6)};
        }
        case TShape::Lookup: {
            const int queries = random_.Between(1, 12);
            return {queries * random_.Between(70, 110) * 1.0, queries * random_.Between(90, 400) * 1.0};
        }
        case TShape::Time: return {90.0 * random_.Between(1, 2), 90.0 * random_.Between(1, 2)};
        case TShape::Interactive: return {random_.LogNormal(15e3, 1.5), random_.LogNormal(120e3, 1.8)};
        case TShape::Tunnel: return {random_.LogNormal(2e5, 1.8), random_.LogNormal(8e5, 1.8)};
        case TShape::FileShare: {
            const double written = random_.Chance(0.03) ? random_.LogNormal(2e6, 1.2) : random_.LogNormal(2e4, 1.8);
            return {written, std::min(random_.LogNormal(3e5, 1.8), 9e8)};
        }
        case TShape::Print: return {random_.LogNormal(8e5, 1.2), 66.0 * random_.Between(2, 40)};
        case TShape::Ping: {
            const double echoes = random_.Chance(0.7) ? 4 : random_.Between(1, 60);
            return {74 * echoes, 74 * echoes};
        }
        case TShape::IcmpError: return {0.0, random_.Between(1, 4) * 1.0 * random_.Between(70, 590)};
        case TShape::Announce: return {random_.Between(1, 6) * 1.0 * random_.Between(60, 400), 0.0};
        case TShape::Scan: return {0.0, random_.Between(1, 3) * 60.0};
        }
        return {0.0, 0.0};
    }

    // One conversation of the minute: its one or two records (at most `room`).
    void Conversation(int64_t flushMs, int day, int64_t room, std::vector<TTrafficInfo>& records)
    {
        const TConversationKind& kind = ConversationKinds()[kinds_.Pick(random_)];
        const int clientIndex = static_cast<int>(clients_.Pick(random_));
        const TLocalHost& client = hosts_[static_cast<std::size_t>(clientIndex)];
        const TMacAddress& clientMac = client.MacOn(day);

        uint32_t server = 0;
        TMacAddress serverMac = kGatewayMac;
        switch (kind.Peer) {
        case TPeer::Outside: {
            const TPoolHosts& pool = pools_[static_cast<std::size_t>(kind.Pool)];
            server = pool.Addresses[pool.Popularity.Pick(random_)];
            break;
        }
        case TPeer::FileServer:
        case TPeer::DomainController:
        case TPeer::Printer:
        case TPeer::OtherLocal: {
            int index = kind.Peer == TPeer::FileServer ? kFileServer
                        : kind.Peer == TPeer::DomainController ? kDomainController
                        : kind.Peer == TPeer::Printer ? kPrinter
                                                      : static_cast<int>(random_.Below(kLocalHosts));
            if (index == clientIndex) index = (index + 1) % kLocalHosts;
            server = hosts_[static_cast<std::size_t>(index)].Address;
            serverMac = hosts_[static_cast<std::size_t>(index)].MacOn(day);
            break;
        }
        case TPeer::Multicast:
            server = kind.Group;
            serverMac = MulticastMac(kind.Group);
            break;
        case TPeer::Broadcast:
            server = (client.Address & 0x00FFFFFFu) | 0xFF000000u;
            serverMac = kBroadcastMac;
            break;
        }

        const auto [sent, received] = Volumes(kind.Shape);
        const auto times = Times(flushMs);
        const uint8_t protocol = kind.Protocol;
        const bool ports = protocol == 6 || protocol == 17;
        const uint16_t clientPort = kind.Peer == TPeer::Broadcast || kind.Port == 5353
                                        ? kind.Port
                                        : static_cast<uint16_t>(random_.Between(49152, 65535));
        const uint16_t requestPort = ports ? ServicePortOf(clientPort, kind.Port) : kind.Port;
        const uint16_t replyPort = ports ? ServicePortOf(kind.Port, clientPort) : kind.Port;
        const int64_t frame = protocol == 6 ? kFullFrame : 600;

        if (kind.Shape == TShape::Scan || kind.Shape == TShape::IcmpError) {
            // Only the outside host sends: one "in" row towards the local host.
            Add(records, server, kGatewayMac, client.Address, clientMac, kind.Shape == TShape::Scan ? kind.Port : replyPort,
                protocol, received, Packets(received, 590), times);
            return;
        }
        Add(records, client.Address, clientMac, server, serverMac, requestPort, protocol, sent, Packets(sent, frame), times);
        if (received <= 0.0 || room < 2) return;
        const double delay = random_.Unit() * 0.2 / 86400.0;
        Add(records, server, kind.Peer == TPeer::Outside ? kGatewayMac : serverMac, client.Address, clientMac, replyPort,
            protocol, received, Packets(received, frame), {std::min(times.first + delay, times.second), times.second});
    }

    TMonthOptions options_;
    TRandom random_;
    double firstDay_;
    TLocalPrefixList prefixes_;
    std::vector<TLocalHost> hosts_;
    std::unordered_map<uint32_t, int> hostByAddress_;
    TWeightedChoice clients_;
    std::array<TPoolHosts, static_cast<std::size_t>(TPool::Count)> pools_;
    TWeightedChoice kinds_;
    std::vector<int64_t> rowsPerFlush_;
    std::unordered_map<TTrafficKey, std::size_t, TTrafficKeyHash> slots_;
};

// "yyyy/mm/dd" to the date-time of its midnight, or nothing for a text that is not a real date.
std::optional<double> ParseDay(const std::string& text)
{
    int year = 0, month = 0, day = 0;
    char tail = 0;
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d/%2d/%2d%c", &year, &month, &day, &tail) != 3)
        return std::nullopt;
    const double midnight = EncodeDateTime({year, month, day, 0, 0, 0, 0});
    if (DateText(midnight) != text) return std::nullopt;
    return midnight;
}

// An SQLite connection of the generator's own, closed with the object.
class TConnection {
public:
    explicit TConnection(const std::string& path, int flags = SQLITE_OPEN_READWRITE)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            error_ = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~TConnection() { sqlite3_close(db_); }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    sqlite3* Handle() const { return db_; }
    const std::string& Error() const { return error_; }

    bool Exec(const std::string& sql)
    {
        if (db_ == nullptr) return false;
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
        error_ = sql.substr(0, sql.find(' ')) + ": " + (message != nullptr ? message : "error");
        sqlite3_free(message);
        return false;
    }

    // The first column of every row, as text.
    std::vector<std::string> Column(const std::string& sql)
    {
        std::vector<std::string> values;
        sqlite3_stmt* statement = nullptr;
        if (db_ == nullptr || sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return values;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            values.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(statement);
        return values;
    }

private:
    sqlite3* db_ = nullptr;
    std::string error_;
};

class TStatement {
public:
    TStatement(sqlite3* db, const char* sql) : db_(db) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
    ~TStatement() { sqlite3_finalize(statement_); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    bool Ready() const { return statement_ != nullptr; }
    // The text must live until Step.
    void Text(int parameter, std::string_view text)
    {
        sqlite3_bind_text(statement_, parameter, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    void Number(int parameter, int64_t value) { sqlite3_bind_int64(statement_, parameter, value); }
    bool Step(std::string& error)
    {
        const bool done = sqlite3_step(statement_) == SQLITE_DONE;
        if (!done) error = sqlite3_errmsg(db_);
        sqlite3_reset(statement_);
        return done;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

void RemoveDatabaseFiles(const std::string& path)
{
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix, ignored);
}

// Per user (address, hardware address): the month's bytes in send and in receive mode.
class TUserTotals {
public:
    void Count(const TTrafficInfo& record, const char* direction)
    {
        const std::string_view dir = direction;
        if (dir != "in") send_[{record.LocalIp, record.LocalMac}] += record.SentBytes;
        if (dir != "out") receive_[{record.RemoteIp, record.RemoteMac}] += record.SentBytes;
    }
    int64_t LargeSenders() const { return Large(send_); }
    int64_t LargeReceivers() const { return Large(receive_); }

private:
    using TTotals = std::map<std::pair<uint32_t, TMacAddress>, int64_t>;
    static int64_t Large(const TTotals& totals)
    {
        return std::count_if(totals.begin(), totals.end(), [](const auto& entry) { return entry.second >= kLargeTotal; });
    }
    TTotals send_;
    TTotals receive_;
};

// Generates the rows into an open, provisioned file in one transaction.
bool FillMonth(TConnection& connection, const TMonthOptions& options, double firstDay, TWriteSummary& summary,
               void (*progress)(double))
{
    sqlite3* db = connection.Handle();
    std::string error;
    const auto failed = [&](const std::string& what) {
        summary.Error = what + ": " + (error.empty() ? connection.Error() : error);
        return false;
    };
    // The file is thrown away if anything fails, so there is nothing for a journal to protect.
    if (!connection.Exec("PRAGMA journal_mode=OFF") || !connection.Exec("PRAGMA synchronous=OFF") ||
        !connection.Exec("PRAGMA cache_size=-262144"))
        return failed("cannot prepare the file");
    // The collector's indexes are dropped while the rows go in and made again from their own
    // definitions afterwards: building an index once is much faster than keeping it up to date.
    const std::vector<std::string> indexes =
        connection.Column("select sql from sqlite_master where type='index' and tbl_name='ov_traffic' and sql is not null");
    for (const std::string& name :
         connection.Column("select name from sqlite_master where type='index' and tbl_name='ov_traffic' and sql is not null"))
        if (!connection.Exec("drop index \"" + name + "\"")) return failed("cannot drop an index");
    if (!connection.Exec("BEGIN")) return failed("cannot begin");

    TStatement insert(db, "insert into ov_traffic values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    TStatement localHost(db, "insert into ov_localip (u_lip, u_lmac, u_lhost) values(?1, ?2, ?3)");
    if (!insert.Ready() || !localHost.Ready()) return failed("cannot prepare the inserts");

    TMonthGenerator generator(options, firstDay);
    std::vector<TTrafficInfo> records;
    std::set<std::pair<uint32_t, TMacAddress>> registered;
    TUserTotals totals;
    const int64_t flushes = generator.FlushCount();
    double lastFlush = firstDay;
    for (int64_t flush = 0; flush < flushes; ++flush) {
        const double flushTime = generator.Flush(flush, records);
        if (records.empty()) continue;
        lastFlush = flushTime;
        ++summary.Flushes;
        const std::string date = DateText(flushTime);
        for (const TTrafficInfo& record : records) {
            const char* direction = generator.Prefixes().ClassifyDirection(record.LocalIp, record.RemoteIp);
            const std::string localIp = IpToText(record.LocalIp);
            const std::string remoteIp = IpToText(record.RemoteIp);
            const std::string firstTime = TimeOfDayText(record.FirstSeen);
            const std::string lastTime = TimeOfDayText(record.LastSeen);
            const std::string localMac = MacToText(record.LocalMac);
            const std::string remoteMac = MacToText(record.RemoteMac);
            insert.Text(1, date);
            insert.Text(2, localIp);
            insert.Text(3, remoteIp);
            insert.Number(4, record.ServiceProto);
            insert.Number(5, record.ServicePort);
            insert.Number(6, record.SentBytes);
            insert.Number(7, record.SentPackets);
            insert.Number(8, record.ReceivedBytes);
            insert.Number(9, record.ReceivedPackets);
            insert.Text(10, firstTime);
            insert.Text(11, lastTime);
            insert.Text(12, "1");
            insert.Text(13, localMac);
            insert.Text(14, remoteMac);
            insert.Text(15, direction);
            if (!insert.Step(error)) return failed("cannot insert a traffic row");
            ++summary.Rows;
            const std::string_view dir = direction;
            ++summary.RowsByDirection[dir == "out" ? 0 : dir == "in" ? 1 : 2];
            totals.Count(record, direction);
            // The collector registers the sender of every outgoing row the first time it sees it.
            if (dir == "out" && registered.emplace(record.LocalIp, record.LocalMac).second) {
                localHost.Text(1, localIp);
                localHost.Text(2, localMac);
                localHost.Text(3, generator.HostNameOf(record.LocalIp));
                if (!localHost.Step(error)) return failed("cannot insert a local host");
            }
        }
        if (progress != nullptr && flush % 2000 == 0) progress(static_cast<double>(flush) / static_cast<double>(flushes));
    }
    summary.LocalHosts = static_cast<int64_t>(registered.size());
    summary.LargeSenders = totals.LargeSenders();
    summary.LargeReceivers = totals.LargeReceivers();
    summary.LastDay = DateText(lastFlush);

    char record[256];
    std::snprintf(record, sizeof record,
                  "create table %s (seed text, rows integer, first_day text, days integer, generator integer); "
                  "insert into %s values('%llu', %lld, '%s', %d, %d)",
                  kGenerationTable, kGenerationTable, static_cast<unsigned long long>(options.Seed),
                  static_cast<long long>(options.Rows), options.FirstDay.c_str(), options.Days, kGeneratorVersion);
    if (!connection.Exec(record) || !connection.Exec("COMMIT")) return failed("cannot finish the rows");
    for (const std::string& sql : indexes)
        if (!connection.Exec(sql)) return failed("cannot make the index again");
    if (progress != nullptr) progress(1.0);
    // Back to the collector's journal mode: the file is then as the collector leaves it.
    if (!connection.Exec("PRAGMA journal_mode=WAL")) return failed("cannot switch the file to WAL");
    return true;
}

} // namespace

std::string OptionsProblem(const TMonthOptions& options)
{
    if (options.Rows <= 0) return "the number of rows must be at least 1";
    if (options.Days <= 0 || options.Days > 3660) return "the number of days must be between 1 and 3660";
    if (!ParseDay(options.FirstDay)) return "the first day must be a date written yyyy/mm/dd, not \"" + options.FirstDay + "\"";
    return {};
}

// True for a file that holds the generation record, whatever generator version made it.
bool IsGeneratedFile(const std::string& path)
{
    TConnection connection(path, SQLITE_OPEN_READONLY);
    return !connection.Column(std::string("select name from sqlite_master where type='table' and name='") +
                              kGenerationTable + "'")
                .empty();
}

std::optional<TMonthOptions> RecordedOptions(const std::string& path)
{
    std::error_code ignored;
    if (!fs::is_regular_file(path, ignored)) return std::nullopt;
    TConnection connection(path, SQLITE_OPEN_READONLY);
    const std::vector<std::string> version =
        connection.Column(std::string("select generator from ") + kGenerationTable);
    if (version.size() != 1 || version.front() != std::to_string(kGeneratorVersion)) return std::nullopt;
    const auto column = [&](const char* name) { return connection.Column(std::string("select ") + name + " from " + kGenerationTable).front(); };
    TMonthOptions options;
    try {
        options.Seed = std::stoull(column("seed"));
        options.Rows = std::stoll(column("rows"));
        options.FirstDay = column("first_day");
        options.Days = std::stoi(column("days"));
    } catch (const std::exception&) {
        return std::nullopt;   // a record made by hand or damaged: make the file again
    }
    return options;
}

TWriteSummary WriteMonthDatabase(const std::string& path, const TMonthOptions& options, bool force,
                                 void (*progress)(double))
{
    TWriteSummary summary;
    const auto started = std::chrono::steady_clock::now();
    if (std::string problem = OptionsProblem(options); !problem.empty()) {
        summary.Error = problem;
        return summary;
    }
    if (!force && RecordedOptions(path) == options) {
        summary.Ok = summary.UpToDate = true;
        return summary;
    }
    // A collector's real database given by mistake must not be replaced by a generated month.
    std::error_code missing;
    if (!force && fs::exists(path, missing) && !IsGeneratedFile(path)) {
        summary.Error = path + " exists and was not made by this generator; remove it or force its replacement";
        return summary;
    }
    const std::string partial = path + ".partial";
    RemoveDatabaseFiles(partial);
    {
        // The collector's own code makes the tables, the date index and the service names.
        TTrafficStore collector(partial);
        if (TStoreResult opened = collector.Open(); !opened.Ok) {
            summary.Error = opened.Error;
            return summary;
        }
    }
    bool filled = false;
    {
        TConnection connection(partial);
        filled = connection.Handle() != nullptr && FillMonth(connection, options, *ParseDay(options.FirstDay), summary, progress);
        if (connection.Handle() == nullptr) summary.Error = "cannot open " + partial + ": " + connection.Error();
    }
    std::error_code error;
    if (filled) {
        RemoveDatabaseFiles(path);
        fs::rename(partial, path, error);
        if (error) summary.Error = "cannot rename " + partial + " to " + path + ": " + error.message();
    }
    if (!filled || error) {
        RemoveDatabaseFiles(partial);
        return summary;
    }
    summary.Ok = true;
    summary.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return summary;
}

std::optional<TBenchArguments> BenchArguments(const char* program, int argc, char* argv[], int defaultRuns)
{
    const char* fromEnvironment = std::getenv("TRAF_MONTH_DB");
    TBenchArguments arguments;
    arguments.Path = argc > 1 ? argv[1] : fromEnvironment != nullptr ? fromEnvironment : "/var/tmp/traf-month.sqlite";
    arguments.Runs = argc > 2 ? std::atoi(argv[2]) : defaultRuns;
    const std::optional<TMonthOptions> options = RecordedOptions(arguments.Path);
    if (!options) {
        std::printf("%s: skipped, no generated month database at %s\n"
                    "  make it with: bench/make-month-db.sh %s   (or name another with TRAF_MONTH_DB)\n",
                    program, arguments.Path.c_str(), arguments.Path.c_str());
        return std::nullopt;
    }
    arguments.Options = *options;
    std::printf("%s: %s, %lld rows over %d days from %s, %d alternating runs each\n", program, arguments.Path.c_str(),
                static_cast<long long>(options->Rows), options->Days, options->FirstDay.c_str(), arguments.Runs);
    return arguments;
}

} // namespace monthdb
