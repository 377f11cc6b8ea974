// Log texts of a packet and the capture-to-window log queue.
#include "collector/packet_log.h"

#include "capture/date_time.h"
#include "capture/naming.h"

#include <algorithm>

namespace {

constexpr uint8_t kProtocolIcmp = 1;

std::string DataText(const TPacketInfo& packet, bool fullData)
{
    std::size_t shown = packet.Payload.size();
    if (!fullData && packet.PayloadLen > static_cast<int32_t>(kLogPayloadBytes)) shown = std::min(shown, kLogPayloadBytes);
    std::string text;
    text.reserve(shown + 2);
    text.push_back('[');
    text.append(packet.Payload.begin(), packet.Payload.begin() + static_cast<std::ptrdiff_t>(shown));
    text.push_back(']');
    ReplaceControlChars(text);
    return text;
}

} // namespace

TPacketLogLine MakeLogLine(const TPacketInfo& packet, bool fullData)
{
    TPacketLogLine line;
    line.Time = TimeToText(packet.CaptureTime);
    line.DataLength = std::to_string(packet.PayloadLen);
    line.Data = DataText(packet, fullData);
    if (packet.EtherType != kEtherTypeIPv4) {
        line.Type = EtherTypeName(packet.EtherType);
        line.Source = MacToText(packet.SourceMac);
        line.Destination = MacToText(packet.DestMac);
        return line;
    }
    line.Type = IpProtocolName(packet.IpProtocol);
    line.Source = IpToText(packet.SourceIp) + ":" + std::to_string(packet.SourcePort);
    line.Destination = IpToText(packet.DestIp) + ":" + std::to_string(packet.DestPort);
    if (packet.IpProtocol == kProtocolIcmp) {
        line.Service = LowerCaseAscii(IcmpTypeName(packet.IcmpMsgType));
    } else {
        // Without payload a segment shows its flags instead (a datagram shows nothing).
        if (packet.PayloadLen == 0) line.Data = TcpFlagsText(static_cast<uint8_t>(packet.TcpFlagsWord & 0xFF));
        line.Service = LowerCaseAscii(PortServiceName(packet.SourcePort, packet.DestPort));
    }
    return line;
}

void TPacketLogQueue::Push(const TPacketInfo& packet, bool fullData)
{
    TPacketInfo copy = packet.CopyWithPayload(fullData ? packet.Payload.size() : kLogPayloadBytes);

    std::lock_guard lock(mutex_);
    if (packets_.size() >= capacity_) {
        packets_.pop_front();
        ++dropped_;
    }
    packets_.push_back(std::move(copy));
}

std::vector<TPacketLogLine> TPacketLogQueue::Drain(bool fullData, uint64_t* dropped)
{
    std::deque<TPacketInfo> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(packets_);
        if (dropped != nullptr) *dropped = dropped_;
        dropped_ = 0;
    }
    std::vector<TPacketLogLine> lines;
    lines.reserve(taken.size());
    for (const TPacketInfo& packet : taken) lines.push_back(MakeLogLine(packet, fullData));
    return lines;
}
