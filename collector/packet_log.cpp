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

std::string LogColumnText(const TPacketInfo& packet, int column, bool fullData)
{
    const bool ipv4 = packet.EtherType == kEtherTypeIPv4;
    switch (column) {
    case 0: return TimeToText(packet.CaptureTime);
    case 1: return ipv4 ? IpProtocolName(packet.IpProtocol) : EtherTypeName(packet.EtherType);
    case 2: return ipv4 ? IpToText(packet.SourceIp) + ":" + std::to_string(packet.SourcePort) : MacToText(packet.SourceMac);
    case 3: return ipv4 ? IpToText(packet.DestIp) + ":" + std::to_string(packet.DestPort) : MacToText(packet.DestMac);
    case 4:
        if (!ipv4) return {};
        if (packet.IpProtocol == kProtocolIcmp) return LowerCaseAscii(IcmpTypeName(packet.IcmpMsgType));
        return LowerCaseAscii(PortServiceName(packet.SourcePort, packet.DestPort));
    case 5: return std::to_string(packet.PayloadLen);
    case 6:
        // Without payload a segment shows its flags instead (a datagram shows nothing).
        if (ipv4 && packet.IpProtocol != kProtocolIcmp && packet.PayloadLen == 0)
            return TcpFlagsText(static_cast<uint8_t>(packet.TcpFlagsWord & 0xFF));
        return DataText(packet, fullData);
    default: return {};
    }
}

TPacketLogLine MakeLogLine(const TPacketInfo& packet, bool fullData)
{
    return TPacketLogLine{LogColumnText(packet, 0, fullData), LogColumnText(packet, 1, fullData),
                          LogColumnText(packet, 2, fullData), LogColumnText(packet, 3, fullData),
                          LogColumnText(packet, 4, fullData), LogColumnText(packet, 5, fullData),
                          LogColumnText(packet, 6, fullData)};
}

void CopyLogEntry(TPacketInfo& entry, const TPacketInfo& packet, std::size_t payloadBytes)
{
    entry.WireLen = packet.WireLen;
    entry.EtherType = packet.EtherType;
    entry.SourceMac = packet.SourceMac;
    entry.DestMac = packet.DestMac;
    entry.SourceIp = packet.SourceIp;
    entry.DestIp = packet.DestIp;
    entry.SourcePort = packet.SourcePort;
    entry.DestPort = packet.DestPort;
    entry.IpProtocol = packet.IpProtocol;
    entry.TcpFlagsWord = packet.TcpFlagsWord;
    entry.Outbound = packet.Outbound;
    entry.IcmpMsgType = packet.IcmpMsgType;
    entry.PayloadLen = packet.PayloadLen;
    entry.CaptureTime = packet.CaptureTime;
    const std::size_t kept = std::min(payloadBytes, packet.Payload.size());
    entry.Payload.assign(packet.Payload.begin(), packet.Payload.begin() + static_cast<std::ptrdiff_t>(kept));
}

void TPacketLogQueue::Push(const TPacketInfo& packet, bool fullData)
{
    const std::size_t payloadBytes = fullData ? packet.Payload.size() : kLogPayloadBytes;
    std::lock_guard lock(mutex_);
    if (count_ == capacity_) {
        // Full: the oldest slot takes the newest packet.
        CopyLogEntry(ring_[head_], packet, payloadBytes);
        head_ = (head_ + 1) % capacity_;
        ++dropped_;
        return;
    }
    if (ring_.size() < capacity_) ring_.resize(capacity_);
    CopyLogEntry(ring_[(head_ + count_) % capacity_], packet, payloadBytes);
    ++count_;
}

void TPacketLogQueue::Drain(TPacketLogBatch& batch)
{
    std::lock_guard lock(mutex_);
    // An exchange of storage: the capture thread waits for a few word copies, not for the batch.
    ring_.swap(batch.ring_);
    batch.head_ = head_;
    batch.count_ = count_;
    batch.dropped_ = dropped_;
    head_ = 0;
    count_ = 0;
    dropped_ = 0;
}
