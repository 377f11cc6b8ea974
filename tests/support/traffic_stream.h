// A deterministic stream of realistic LAN frames for benchmarks and large replay files.
#pragma once

#include "capture/ip_address.h"
#include "capture/naming.h"
#include "frame_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace frames {

struct StreamOptions {
    int LocalHosts = 200;          // 10.1.0.0/16, each with a stable MAC
    int RemoteHosts = 5000;        // outside addresses behind one gateway MAC
    int Conversations = 50000;     // each gives two traffic keys (one per direction)
    uint64_t Seed = 1;
    double StartSeconds = 1'765'000'000.0;   // capture clock of the first frame (UTC seconds)
    double FramesPerSecond = 8333.0;         // 5 million frames in about 10 minutes
    bool Payloads = true;          // real payload bytes; off: frames cut after the headers
    // The share of conversations over IPv6 (2001:db8:10::/64 inside, 2a00:1450::/32 outside; ICMP
    // becomes ICMPv6). 0 gives exactly the IPv4 stream of earlier versions.
    double Ipv6Share = 0.0;
    // When above 0, every this many frames a key never seen before (source, destination, service,
    // protocol) starts, and Conversations is not used: a busy minute of short flows. The other
    // frames go mostly to the flows started last, some to any flow started so far. Each key is
    // one direction of its flow, so a flow gives exactly one traffic record.
    int NewKeyEvery = 0;
};

struct StreamFrame {
    std::vector<uint8_t> Bytes;    // captured bytes (the whole frame)
    uint32_t WireLength = 0;
    uint32_t Seconds = 0;
    uint32_t Microseconds = 0;
    // What the frame is accounted as: the stored address texts, service and protocol.
    std::string Source;
    std::string Destination;
    uint16_t Service = 0;
    uint8_t Protocol = 0;
};

// Frames drawn from a fixed set of conversations with a skewed popularity: a few busy flows and
// a long tail, both directions, TCP/UDP/ICMP with well-known and ephemeral ports, over IPv4 and,
// for the share asked for, IPv6. Or, with NewKeyEvery, from flows that keep starting.
class TrafficStream {
public:
    explicit TrafficStream(const StreamOptions& options = {}) : options_(options), random_(options.Seed)
    {
        for (int i = 0; i < options_.LocalHosts; ++i) {
            localAddresses_.push_back({10, 1, static_cast<uint8_t>(i / 250), static_cast<uint8_t>(1 + i % 250)});
            localMacs_.push_back({0x02, 0x00, 0x5E, 0x10, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i & 0xFF)});
        }
        for (int i = 0; i < options_.RemoteHosts; ++i)
            remoteAddresses_.push_back({static_cast<uint8_t>(100 + i % 100), static_cast<uint8_t>(i / 100 % 200),
                                        static_cast<uint8_t>(7 + i % 13), static_cast<uint8_t>(1 + i % 251)});
        for (int i = 0; i < options_.LocalHosts; ++i)
            localAddresses6_.push_back(Ipv6Of({0x2001, 0xdb8, 0x10, 0, 0, 0, static_cast<uint16_t>(i >> 8), static_cast<uint16_t>(1 + i)}));
        for (int i = 0; i < options_.RemoteHosts; ++i)
            remoteAddresses6_.push_back(Ipv6Of({0x2a00, 0x1450, static_cast<uint16_t>(0x4000 + i / 100), 0x800,
                                                0, 0, 0, static_cast<uint16_t>(0x2000 + i % 100)}));
        static constexpr uint16_t kTcpServices[] = {443, 443, 443, 80, 80, 22, 25, 110, 143, 993, 3389, 8080};
        static constexpr uint16_t kUdpServices[] = {53, 53, 123, 443, 5353, 161};
        std::uniform_int_distribution<int> local(0, options_.LocalHosts - 1);
        std::uniform_int_distribution<int> remote(0, options_.RemoteHosts - 1);
        std::uniform_int_distribution<int> percent(0, 99);
        std::uniform_int_distribution<int> ephemeral(32768, 60999);
        if (options_.NewKeyEvery > 0) return;
        for (int i = 0; i < options_.Conversations; ++i) {
            Conversation c;
            c.Local = local(random_);
            c.Remote = remote(random_);
            c.LocalPort = static_cast<uint16_t>(ephemeral(random_));
            const int kind = percent(random_);
            if (kind < 78) {
                c.Protocol = 6;
                c.ServicePort = kTcpServices[static_cast<std::size_t>(percent(random_)) % std::size(kTcpServices)];
            } else if (kind < 95) {
                c.Protocol = 17;
                c.ServicePort = kUdpServices[static_cast<std::size_t>(percent(random_)) % std::size(kUdpServices)];
            } else {
                c.Protocol = 1;
            }
            // Spread evenly over busy and quiet conversations alike, without a draw of the
            // random sequence, so that the IPv4 conversations stay as they were.
            const double spread = std::fmod(static_cast<double>(i) * 0.6180339887498949, 1.0);
            c.Ipv6 = spread < options_.Ipv6Share;
            if (c.Ipv6 && c.Protocol == 1) c.Protocol = 58;
            conversations_.push_back(c);
        }
    }

    // The next frame; its buffer is reused by the following call.
    const StreamFrame& Next()
    {
        if (options_.NewKeyEvery > 0 && count_ % static_cast<uint64_t>(options_.NewKeyEvery) == 0) StartFlow();
        const Conversation& c = conversations_[PickConversation()];
        const bool outgoing = c.Direction == Conversation::kBoth ? (random_() & 1) != 0 : c.Direction == Conversation::kOut;
        const std::size_t payloadSize = PayloadSize(c.Protocol);
        payload_.resize(payloadSize, 'x');
        const uint16_t sourcePort = outgoing ? c.LocalPort : c.ServicePort;
        const uint16_t destPort = outgoing ? c.ServicePort : c.LocalPort;
        std::vector<uint8_t> transport;
        if (c.Protocol == 6) {
            transport = TcpSegment(sourcePort, destPort, payloadSize ? 0x18 : 0x10, payload_);
        } else if (c.Protocol == 17) {
            transport = UdpDatagram(sourcePort, destPort, payload_);
        } else {
            // Echo requests out, replies back; both count under the request's type.
            const bool v6 = c.Protocol == 58;
            transport = IcmpMessage(outgoing ? (v6 ? 128 : 8) : (v6 ? 129 : 0), 0, payload_);
        }
        const Mac& localMac = localMacs_[static_cast<std::size_t>(c.Local)];
        const Mac& destMac = outgoing ? kGatewayMac : localMac;
        const Mac& sourceMac = outgoing ? localMac : kGatewayMac;
        if (c.Ipv6) {
            const Ipv6& localIp = localAddresses6_[static_cast<std::size_t>(c.Local)];
            const Ipv6& remoteIp = remoteAddresses6_[static_cast<std::size_t>(c.Remote)];
            Ip6Fields ip;
            ip.Source = outgoing ? localIp : remoteIp;
            ip.Dest = outgoing ? remoteIp : localIp;
            ip.NextHeader = c.Protocol;
            frame_.Bytes = EthernetFrame(destMac, sourceMac, 0x86DD, Ipv6Packet(ip, transport));
            frame_.Source = Ipv6ToText(ip.Source);
            frame_.Destination = Ipv6ToText(ip.Dest);
        } else {
            const Ipv4& localIp = localAddresses_[static_cast<std::size_t>(c.Local)];
            const Ipv4& remoteIp = remoteAddresses_[static_cast<std::size_t>(c.Remote)];
            IpFields ip;
            ip.Source = outgoing ? localIp : remoteIp;
            ip.Dest = outgoing ? remoteIp : localIp;
            ip.Protocol = c.Protocol;
            frame_.Bytes = EthernetFrame(destMac, sourceMac, 0x0800, Ipv4Datagram(ip, transport));
            frame_.Source = IpToText(WireAddress(ip.Source));
            frame_.Destination = IpToText(WireAddress(ip.Dest));
        }
        frame_.Protocol = c.Protocol;
        // The well-known side names the service, between two high ports the destination.
        frame_.Service = c.Protocol == 1 ? 8 : c.Protocol == 58 ? 128 : (destPort >= 1024 && sourcePort < 1024 ? sourcePort : destPort);
        frame_.WireLength = static_cast<uint32_t>(frame_.Bytes.size());
        // IPv6's headers are 20 bytes longer than IPv4's.
        const std::size_t headers = c.Ipv6 ? 88 : 68;
        if (!options_.Payloads && frame_.Bytes.size() > headers) frame_.Bytes.resize(headers);

        const double when = options_.StartSeconds + static_cast<double>(count_) / options_.FramesPerSecond;
        frame_.Seconds = static_cast<uint32_t>(when);
        frame_.Microseconds = static_cast<uint32_t>((when - std::floor(when)) * 1e6);
        ++count_;
        return frame_;
    }

    static constexpr Mac kGatewayMac{0x02, 0x00, 0x5E, 0xFF, 0x00, 0x01};

private:
    struct Conversation {
        int Local = 0;
        int Remote = 0;
        uint16_t LocalPort = 0;
        uint16_t ServicePort = 0;
        uint8_t Protocol = 6;
        bool Ipv6 = false;
        enum : uint8_t { kBoth, kOut, kIn } Direction = kBoth;
    };

    // In the many-keys stream, three frames in four go to one of this many flows started last.
    static constexpr std::size_t kRecentFlows = 64;

    // A flow of the many-keys stream: one direction between a local and a remote host, IPv4,
    // whose (source, destination, service, protocol) no earlier flow had.
    void StartFlow()
    {
        static constexpr uint16_t kTcpServices[] = {443, 443, 443, 80, 80, 22, 25, 110, 143, 993, 3389, 8080};
        static constexpr uint16_t kUdpServices[] = {53, 53, 123, 443, 5353, 161};
        for (;;) {
            Conversation c;
            c.Local = static_cast<int>(random_() % static_cast<uint64_t>(options_.LocalHosts));
            c.Remote = static_cast<int>(random_() % static_cast<uint64_t>(options_.RemoteHosts));
            c.LocalPort = static_cast<uint16_t>(32768 + random_() % 28232);
            const unsigned kind = static_cast<unsigned>(random_() % 100);
            if (kind < 78) {
                c.Protocol = 6;
                c.ServicePort = kTcpServices[random_() % std::size(kTcpServices)];
            } else if (kind < 95) {
                c.Protocol = 17;
                c.ServicePort = kUdpServices[random_() % std::size(kUdpServices)];
            } else {
                c.Protocol = 1;
            }
            c.Direction = (random_() & 1) != 0 ? Conversation::kOut : Conversation::kIn;
            // The key: the pair of hosts, the direction, the service as the aggregator names it (a
            // high service port answering names the local port; ICMP counts under one) and protocol.
            const bool answerToHighPort = c.Direction == Conversation::kIn && c.ServicePort >= 1024;
            const uint64_t service = c.Protocol == 1 ? 0 : answerToHighPort ? c.LocalPort : c.ServicePort;
            const uint64_t key = (uint64_t(c.Local) << 48) | (uint64_t(c.Remote) << 32) | (uint64_t(c.Direction) << 24) |
                                 (service << 8) | c.Protocol;
            if (!startedKeys_.insert(key).second) continue;
            conversations_.push_back(c);
            return;
        }
    }

    // Half the frames from the busiest 2% of conversations, the rest spread over all of them.
    std::size_t PickConversation()
    {
        const std::size_t n = conversations_.size();
        if (options_.NewKeyEvery > 0) {
            // The flow just started first, so that every flow has a frame.
            if ((count_ % static_cast<uint64_t>(options_.NewKeyEvery)) == 0) return n - 1;
            if (random_() % 4 != 0) return n - 1 - static_cast<std::size_t>(random_() % std::min(n, kRecentFlows));
            return static_cast<std::size_t>(random_() % n);
        }
        const std::size_t hot = n / 50 + 1;
        if ((random_() & 1) != 0) return static_cast<std::size_t>(random_() % hot);
        return static_cast<std::size_t>(random_() % n);
    }

    std::size_t PayloadSize(uint8_t protocol)
    {
        const unsigned roll = static_cast<unsigned>(random_() % 100);
        if (protocol == 1 || protocol == 58) return 32 + roll % 32;
        if (protocol == 17) return 40 + roll * 4;
        if (roll < 40) return 0;                 // pure acknowledgements
        if (roll < 70) return 1460;              // full segments
        return 1 + (roll * 37) % 600;
    }

    StreamOptions options_;
    std::mt19937_64 random_;
    std::vector<Ipv4> localAddresses_;
    std::vector<Mac> localMacs_;
    std::vector<Ipv4> remoteAddresses_;
    std::vector<Ipv6> localAddresses6_;
    std::vector<Ipv6> remoteAddresses6_;
    std::vector<Conversation> conversations_;
    std::unordered_set<uint64_t> startedKeys_;   // the many-keys stream's flows so far
    std::vector<uint8_t> payload_;
    StreamFrame frame_;
    uint64_t count_ = 0;
};

} // namespace frames
