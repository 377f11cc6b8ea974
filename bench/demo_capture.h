// A small capture of generated office traffic over the last hours of today, for the demo database.
#pragma once

#include "support/capture_file_writer.h"
#include "support/frame_builder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace demo {

// The office's one local network, IPv4 and IPv6, as the lines of its "kestromip.txt".
inline constexpr const char* kDemoPrefixes = "192.168.1.0\n2001:db8:1::/64\n";

struct TDemoOptions {
    int64_t EndSeconds = 0;        // capture clock of the last frame (seconds since 1970, UTC)
    int Hours = 6;                 // traffic over this many hours before the end, never before today's midnight
    int BurstEveryMinutes = 20;    // one busy stretch this often...
    int BurstSeconds = 75;         // ...this long: more than a flush interval, so each gets its own rows
    uint64_t Seed = 1;
};

// Today's local midnight for a clock value, in seconds since 1970.
inline int64_t LocalMidnight(int64_t seconds)
{
    const time_t now = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&now, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

// Frames of a dozen workstations, a file server and a printer on 192.168.1.0 talking to each
// other and to the outside: web, mail, name and time lookups, file shares, remote desktop,
// printing, NetBIOS broadcasts, multicast announcements, pings and ICMP errors from outside. The
// workstations are dual-stack (2001:db8:1::/64): part of their web traffic and pings go over
// IPv6, and they find each other by neighbour discovery.
// Traffic comes in busy stretches that end at EndSeconds and go back every BurstEveryMinutes
// for Hours, so that the hours of today before now each have some.
class TDemoCapture {
public:
    explicit TDemoCapture(const TDemoOptions& options) : options_(options), random_(options.Seed)
    {
        for (int i = 0; i < kWorkstations; ++i) {
            workstations_.push_back({192, 168, 1, static_cast<uint8_t>(10 + i)});
            workstations6_.push_back(frames::Ipv6Of({0x2001, 0xdb8, 1, 0, 0, 0, 0, static_cast<uint16_t>(0x10 + i)}));
            macs_.push_back({0x00, 0x1B, 0x21, 0x3A, 0x10, static_cast<uint8_t>(0x20 + i)});
        }
        for (int i = 0; i < kRemoteHosts; ++i)
            remotes_.push_back({kRemoteFirstOctets[static_cast<std::size_t>(i) % kRemoteFirstOctets.size()],
                                static_cast<uint8_t>(random_() % 256), static_cast<uint8_t>(random_() % 256),
                                static_cast<uint8_t>(1 + random_() % 254)});
    }

    // Every frame, in time order.
    std::vector<capfile::Record> Records()
    {
        records_.clear();
        const int64_t end = options_.EndSeconds;
        const int64_t earliest = std::max(end - int64_t{options_.Hours} * 3600, LocalMidnight(end));
        for (int64_t burstEnd = end; burstEnd > earliest; burstEnd -= int64_t{options_.BurstEveryMinutes} * 60) {
            const int64_t burstStart = std::max(burstEnd - options_.BurstSeconds, earliest);
            Burst(burstStart * 1'000'000, burstEnd * 1'000'000);
        }
        std::stable_sort(records_.begin(), records_.end(), [](const capfile::Record& a, const capfile::Record& b) {
            return std::pair(a.Seconds, a.Microseconds) < std::pair(b.Seconds, b.Microseconds);
        });
        return records_;
    }

    static constexpr int kWorkstations = 12;
    static constexpr frames::Ipv4 kFileServer{192, 168, 1, 2};
    static constexpr frames::Ipv4 kPrinter{192, 168, 1, 4};

private:
    static constexpr int kRemoteHosts = 40;
    static constexpr std::array<uint8_t, 8> kRemoteFirstOctets{23, 52, 104, 142, 151, 172, 203, 216};
    static constexpr frames::Mac kGatewayMac{0x00, 0x1A, 0x8C, 0x44, 0x21, 0x01};
    static constexpr frames::Mac kFileServerMac{0x00, 0x0C, 0x29, 0x51, 0x00, 0x02};
    static constexpr frames::Mac kPrinterMac{0x3C, 0x52, 0x82, 0x70, 0x00, 0x04};
    static constexpr std::size_t kCapturedBytes = 96;   // headers only; the wire length keeps the size

    struct TEndpoint {
        frames::Ipv4 Address;
        frames::Mac Mac;
        frames::Ipv6 Address6{};   // the address of its IPv6 traffic
    };

    enum class TKind { Web, WebPlain, Dns, Mail, Ntp, Ssh, FileShare, RemoteDesktop, Print, PingOut, PingInside,
                       Unreachable, TimeExceeded, NetBios, Ssdp, NeighbourDiscovery };

    int Between(int low, int high) { return low + static_cast<int>(random_() % static_cast<uint64_t>(high - low + 1)); }

    // Busy users start more conversations than quiet ones.
    int PickWorkstation()
    {
        const int roll = Between(0, 99);
        return roll < 30 ? 0 : roll < 50 ? 1 : roll < 62 ? 2 : Between(3, kWorkstations - 1);
    }

    TKind PickKind()
    {
        static constexpr std::array<std::pair<TKind, int>, 16> kMix{{{TKind::Web, 35},
                                                                     {TKind::WebPlain, 9},
                                                                     {TKind::Dns, 12},
                                                                     {TKind::Mail, 6},
                                                                     {TKind::Ntp, 2},
                                                                     {TKind::Ssh, 2},
                                                                     {TKind::FileShare, 12},
                                                                     {TKind::RemoteDesktop, 4},
                                                                     {TKind::Print, 1},
                                                                     {TKind::PingOut, 4},
                                                                     {TKind::PingInside, 2},
                                                                     {TKind::Unreachable, 2},
                                                                     {TKind::TimeExceeded, 1},
                                                                     {TKind::NetBios, 4},
                                                                     {TKind::Ssdp, 3},
                                                                     {TKind::NeighbourDiscovery, 1}}};
        int roll = Between(0, 99);
        for (const auto& [kind, weight] : kMix) {
            if (roll < weight) return kind;
            roll -= weight;
        }
        return TKind::Web;
    }

    void Burst(int64_t startMicros, int64_t endMicros)
    {
        const int conversations = Between(25, 60);
        for (int i = 0; i < conversations; ++i) Conversation(startMicros, endMicros);
    }

    // count frames of the given IP payload size from one side to the other, spread over the span;
    // over IPv6 between the endpoints' IPv6 addresses when asked (protocol 58 is ICMPv6).
    void Frames(const TEndpoint& from, const TEndpoint& to, uint8_t protocol, uint16_t fromPort, uint16_t toPort,
                uint8_t icmpType, int count, int payloadSize, int64_t startMicros, int64_t endMicros, bool ipv6 = false)
    {
        const auto span = static_cast<uint64_t>(std::max<int64_t>(1, endMicros - startMicros));
        for (int i = 0; i < count; ++i) {
            const std::vector<uint8_t> payload = frames::Bytes(static_cast<std::size_t>(payloadSize));
            std::vector<uint8_t> transport = protocol == 6    ? frames::TcpSegment(fromPort, toPort, 0x18, payload)
                                             : protocol == 17 ? frames::UdpDatagram(fromPort, toPort, payload)
                                                              : frames::IcmpMessage(icmpType, 0, payload);
            std::vector<uint8_t> frame;
            if (ipv6) {
                frames::Ip6Fields ip;
                ip.Source = from.Address6;
                ip.Dest = to.Address6;
                ip.NextHeader = protocol;
                frame = frames::EthernetFrame(to.Mac, from.Mac, 0x86DD, frames::Ipv6Packet(ip, transport));
            } else {
                frames::IpFields ip;
                ip.Source = from.Address;
                ip.Dest = to.Address;
                ip.Protocol = protocol;
                frame = frames::EthernetFrame(to.Mac, from.Mac, 0x0800, frames::Ipv4Datagram(ip, transport));
            }
            const auto wireLength = static_cast<uint32_t>(frame.size());
            if (frame.size() > kCapturedBytes) frame.resize(kCapturedBytes);
            const int64_t at = startMicros + static_cast<int64_t>(random_() % span);
            records_.push_back({static_cast<uint32_t>(at / 1'000'000), static_cast<uint32_t>(at % 1'000'000), wireLength,
                                std::move(frame)});
        }
    }

    // A request and its answer: requests of requestSize, answers of answerSize bytes of payload.
    void Exchange(const TEndpoint& client, const TEndpoint& server, uint8_t protocol, uint16_t port, int requests,
                  int requestSize, int answers, int answerSize, int64_t startMicros, int64_t endMicros, bool ipv6 = false)
    {
        const auto clientPort = static_cast<uint16_t>(Between(49152, 65535));
        const uint16_t serverPort = port;
        const uint16_t sourcePort = port == 137 ? port : clientPort;
        Frames(client, server, protocol, sourcePort, serverPort, 0, requests, requestSize, startMicros, endMicros, ipv6);
        if (answers > 0)
            Frames(server, client, protocol, serverPort, sourcePort, 0, answers, answerSize, startMicros, endMicros, ipv6);
    }

    void Conversation(int64_t startMicros, int64_t endMicros)
    {
        const int user = PickWorkstation();
        const TEndpoint client{workstations_[static_cast<std::size_t>(user)], macs_[static_cast<std::size_t>(user)],
                               workstations6_[static_cast<std::size_t>(user)]};
        // Popular sites first: the lower indexes are picked far more often.
        const std::size_t site = static_cast<std::size_t>(Between(0, kRemoteHosts - 1) * Between(0, kRemoteHosts - 1)) /
                                 static_cast<std::size_t>(kRemoteHosts);
        const TEndpoint outside{remotes_[site], kGatewayMac,
                                frames::Ipv6Of({0x2a00, 0x1450, 0x4001, static_cast<uint16_t>(0x800 + site), 0, 0, 0, 0x200e})};
        const TEndpoint fileServer{kFileServer, kFileServerMac};
        const TEndpoint printer{kPrinter, kPrinterMac};
        const int other = (user + Between(1, kWorkstations - 1)) % kWorkstations;
        const TEndpoint colleague{workstations_[static_cast<std::size_t>(other)], macs_[static_cast<std::size_t>(other)],
                                  workstations6_[static_cast<std::size_t>(other)]};
        const int64_t from = startMicros;
        const int64_t to = endMicros;
        const TKind kind = PickKind();
        switch (kind) {
        case TKind::Web: {
            const int pages = Between(1, 100) <= 5 ? Between(300, 900) : Between(3, 60);   // now and then a download
            Exchange(client, outside, 6, 443, pages / 3 + 2, 300, pages, 1460, from, to, Between(1, 100) <= 40);
            break;
        }
        case TKind::WebPlain: Exchange(client, outside, 6, 80, Between(2, 8), 400, Between(4, 40), 1460, from, to); break;
        case TKind::Dns: {
            const int queries = Between(1, 4);
            Exchange(client, {remotes_[0], kGatewayMac}, 17, 53, queries, 40, queries, 120, from, to);
            break;
        }
        case TKind::Mail: {
            static constexpr std::array<uint16_t, 4> kPorts{25, 110, 143, 993};
            Exchange(client, outside, 6, kPorts[random_() % kPorts.size()], Between(3, 12), 200, Between(3, 30), 1200, from,
                     to);
            break;
        }
        case TKind::Ntp: Exchange(client, {remotes_[1], kGatewayMac}, 17, 123, 1, 48, 1, 48, from, to); break;
        case TKind::Ssh: Exchange(client, outside, 6, 22, Between(5, 40), 100, Between(5, 40), 300, from, to); break;
        case TKind::FileShare:
            Exchange(client, fileServer, 6, 445, Between(4, 40), 200, Between(10, 400), 1460, from, to);
            break;
        case TKind::RemoteDesktop:
            Exchange(client, colleague, 6, 3389, Between(10, 60), 150, Between(20, 120), 900, from, to);
            break;
        case TKind::Print: Exchange(client, printer, 6, 9100, Between(40, 200), 1460, Between(2, 6), 0, from, to); break;
        case TKind::PingOut:
        case TKind::PingInside: {
            const TEndpoint& peer = kind == TKind::PingOut ? outside : colleague;
            const int echoes = Between(1, 8);
            if (Between(1, 100) <= 30) {
                Frames(client, peer, 58, 0, 0, 128, echoes, 56, from, to, true);
                Frames(peer, client, 58, 0, 0, 129, echoes, 56, from, to, true);
            } else {
                Frames(client, peer, 1, 0, 0, 8, echoes, 56, from, to);
                Frames(peer, client, 1, 0, 0, 0, echoes, 56, from, to);
            }
            break;
        }
        case TKind::Unreachable: Frames(outside, client, 1, 0, 0, 3, Between(1, 3), 48, from, to); break;
        case TKind::TimeExceeded: Frames(outside, client, 1, 0, 0, 11, Between(1, 3), 48, from, to); break;
        case TKind::NetBios:
            Exchange(client, {{192, 168, 1, 255}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, 17, 137, Between(1, 3), 50, 0, 0,
                     from, to);
            break;
        case TKind::NeighbourDiscovery: {
            // A solicitation to the colleague's solicited-node multicast address, and its answer.
            const frames::Ipv6& target = colleague.Address6;
            const TEndpoint solicitedNode{{}, {0x33, 0x33, 0xFF, 0x00, 0x00, target[15]},
                                          frames::Ipv6Of({0xff02, 0, 0, 0, 0, 1, 0xff00, target[15]})};
            Frames(client, solicitedNode, 58, 0, 0, 135, 1, 24, from, to, true);
            Frames(colleague, client, 58, 0, 0, 136, 1, 24, from, to, true);
            break;
        }
        case TKind::Ssdp:
            Exchange(client, {{239, 255, 255, 250}, {0x01, 0x00, 0x5E, 0x7F, 0xFF, 0xFA}}, 17, 1900, Between(1, 4), 120,
                     0, 0, from, to);
            break;
        }
    }

    TDemoOptions options_;
    std::mt19937_64 random_;
    std::vector<frames::Ipv4> workstations_;
    std::vector<frames::Ipv6> workstations6_;
    std::vector<frames::Mac> macs_;
    std::vector<frames::Ipv4> remotes_;
    std::vector<capfile::Record> records_;
};

} // namespace demo
