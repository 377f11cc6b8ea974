// A deterministic stream of realistic LAN frames for benchmarks and large replay files.
#pragma once

#include "frame_builder.h"

#include <cmath>
#include <cstdint>
#include <random>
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
};

struct StreamFrame {
    std::vector<uint8_t> Bytes;    // captured bytes (the whole frame)
    uint32_t WireLength = 0;
    uint32_t Seconds = 0;
    uint32_t Microseconds = 0;
};

// Frames drawn from a fixed set of conversations with a skewed popularity: a few busy flows and
// a long tail, both directions, TCP/UDP/ICMP with well-known and ephemeral ports.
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
        static constexpr uint16_t kTcpServices[] = {443, 443, 443, 80, 80, 22, 25, 110, 143, 993, 3389, 8080};
        static constexpr uint16_t kUdpServices[] = {53, 53, 123, 443, 5353, 161};
        std::uniform_int_distribution<int> local(0, options_.LocalHosts - 1);
        std::uniform_int_distribution<int> remote(0, options_.RemoteHosts - 1);
        std::uniform_int_distribution<int> percent(0, 99);
        std::uniform_int_distribution<int> ephemeral(32768, 60999);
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
            conversations_.push_back(c);
        }
    }

    // The next frame; its buffer is reused by the following call.
    const StreamFrame& Next()
    {
        const Conversation& c = conversations_[PickConversation()];
        const bool outgoing = (random_() & 1) != 0;
        const Ipv4& localIp = localAddresses_[static_cast<std::size_t>(c.Local)];
        const Ipv4& remoteIp = remoteAddresses_[static_cast<std::size_t>(c.Remote)];
        IpFields ip;
        ip.Source = outgoing ? localIp : remoteIp;
        ip.Dest = outgoing ? remoteIp : localIp;
        ip.Protocol = c.Protocol;

        const std::size_t payloadSize = PayloadSize(c.Protocol);
        payload_.resize(payloadSize, 'x');
        std::vector<uint8_t> transport;
        if (c.Protocol == 6) {
            transport = outgoing ? TcpSegment(c.LocalPort, c.ServicePort, payloadSize ? 0x18 : 0x10, payload_)
                                 : TcpSegment(c.ServicePort, c.LocalPort, payloadSize ? 0x18 : 0x10, payload_);
        } else if (c.Protocol == 17) {
            transport = outgoing ? UdpDatagram(c.LocalPort, c.ServicePort, payload_)
                                 : UdpDatagram(c.ServicePort, c.LocalPort, payload_);
        } else {
            transport = IcmpMessage(outgoing ? 8 : 0, 0, payload_);
        }
        const Mac& localMac = localMacs_[static_cast<std::size_t>(c.Local)];
        frame_.Bytes = EthernetFrame(outgoing ? kGatewayMac : localMac, outgoing ? localMac : kGatewayMac, 0x0800,
                                     Ipv4Datagram(ip, transport));
        frame_.WireLength = static_cast<uint32_t>(frame_.Bytes.size());
        if (!options_.Payloads && frame_.Bytes.size() > 68) frame_.Bytes.resize(68);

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
    };

    // Half the frames from the busiest 2% of conversations, the rest spread over all of them.
    std::size_t PickConversation()
    {
        const std::size_t n = conversations_.size();
        const std::size_t hot = n / 50 + 1;
        if ((random_() & 1) != 0) return static_cast<std::size_t>(random_() % hot);
        return static_cast<std::size_t>(random_() % n);
    }

    std::size_t PayloadSize(uint8_t protocol)
    {
        const unsigned roll = static_cast<unsigned>(random_() % 100);
        if (protocol == 1) return 32 + roll % 32;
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
    std::vector<Conversation> conversations_;
    std::vector<uint8_t> payload_;
    StreamFrame frame_;
    uint64_t count_ = 0;
};

} // namespace frames
