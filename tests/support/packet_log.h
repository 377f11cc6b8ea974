// Collects copies of the packet records a capture component raises, for tests on any thread.
#pragma once

#include "capture/naming.h"
#include "capture/packet_pipeline.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PacketLog {
public:
    using Predicate = std::function<bool(const std::vector<TPacketInfo>&)>;

    // The handler to attach as OnPacketEvent; it may run on the capture thread.
    TPacketEvent Handler()
    {
        return [this](TPacketPipeline&, TPacketInfo& info) {
            std::lock_guard lock(mutex_);
            packets_.push_back(info);
            changed_.notify_all();
        };
    }

    std::vector<TPacketInfo> Packets() const
    {
        std::lock_guard lock(mutex_);
        return packets_;
    }

    // Waits up to timeout for the records to satisfy done.
    bool WaitFor(const Predicate& done, std::chrono::milliseconds timeout = std::chrono::seconds(3))
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return done(packets_); });
    }

    void Clear()
    {
        std::lock_guard lock(mutex_);
        packets_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TPacketInfo> packets_;
};

inline bool IsUdpTo(const TPacketInfo& packet, int32_t port)
{
    return packet.EtherType == kEtherTypeIPv4 && packet.IpProtocol == 17 && packet.DestPort == port;
}

inline bool IsIcmp(const TPacketInfo& packet, uint8_t type)
{
    return packet.EtherType == kEtherTypeIPv4 && packet.IpProtocol == 1 && packet.IcmpMsgType == type;
}

inline std::size_t CountOf(const std::vector<TPacketInfo>& packets, const std::function<bool(const TPacketInfo&)>& match)
{
    std::size_t count = 0;
    for (const auto& packet : packets) count += match(packet) ? 1 : 0;
    return count;
}

// Every field of a record in one line, so that record lists compare with readable differences.
inline std::string Describe(const TPacketInfo& p)
{
    char line[512];
    std::snprintf(line, sizeof line, "wire=%d type=%04X %s>%s %s:%d>%s:%d proto=%u flags=%04X out=%d icmp=%u len=%d payload=%zu time=%.9f",
                  p.WireLen, p.EtherType, MacToText(p.SourceMac).c_str(), MacToText(p.DestMac).c_str(),
                  IpToText(p.SourceIp).c_str(), p.SourcePort, IpToText(p.DestIp).c_str(), p.DestPort, p.IpProtocol,
                  p.TcpFlagsWord, p.Outbound ? 1 : 0, p.IcmpMsgType, p.PayloadLen, p.Payload.size(), p.CaptureTime);
    std::string text(line);
    text += " ";
    for (const uint8_t byte : p.Payload) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        text += hex;
    }
    return text;
}

inline std::vector<std::string> Describe(const std::vector<TPacketInfo>& packets)
{
    std::vector<std::string> lines;
    for (const auto& packet : packets) lines.push_back(Describe(packet));
    return lines;
}
