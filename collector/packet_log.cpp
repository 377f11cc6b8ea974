// Log texts of a packet and the capture-to-window log queue.
#include "collector/packet_log.h"

#include "capture/date_time.h"
#include "capture/ip_protocols.h"
#include "capture/ip_address.h"
#include "capture/naming.h"

#include <algorithm>

namespace {

// Cut only shortens a payload whose captured length exceeds kLogPayloadBytes, and never past the
// bytes actually held: a 1400-byte payload queued with 96 bytes shows 96, and a 40-byte one shows
// all 40.
std::string DataText(const TPacketInfo& packet, TPayloadView view)
{
    if (view == TPayloadView::Hidden) return {};
    std::size_t shown = packet.Payload.size();
    if (view == TPayloadView::Cut && packet.PayloadLen > static_cast<int32_t>(kLogPayloadBytes)) shown = std::min(shown, kLogPayloadBytes);
    std::string text;
    text.reserve(shown + 2);
    text.push_back('[');
    // shown is at most Payload.size(), so the end iterator stays within the vector.
    text.append(packet.Payload.begin(), packet.Payload.begin() + static_cast<std::ptrdiff_t>(shown));
    text.push_back(']');
    ReplaceControlChars(text);
    return text;
}

// An endpoint as "address:port"; an IPv6 address in brackets (RFC 5952, section 6).
std::string EndpointText(const TPacketInfo& packet, bool source)
{
    // The port is printed as a plain decimal, so the same text serves IPv4 and IPv6.
    const int32_t port = source ? packet.SourcePort : packet.DestPort;
    if (packet.Ipv6)
        return "[" + Ipv6ToText(source ? packet.SourceIp6 : packet.DestIp6) + "]:" + std::to_string(port);
    return IpToText(source ? packet.SourceIp : packet.DestIp) + ":" + std::to_string(port);
}

std::string Icmpv6Text(uint8_t type)
{
    const std::optional<std::string_view> name = Icmpv6TypeName(type);
    // A type with no known name still gets a text, such as "type 200", so the column is never
    // blank for ICMPv6.
    return name ? LowerCaseAscii(std::string(*name)) : "type " + std::to_string(type);
}

} // namespace

std::string LogColumnText(const TPacketInfo& packet, int column, TPayloadView view)
{
    // IPv6 packets that the capture did not decode (IPv6 switched off) are frames of another
    // type, shown by their hardware addresses.
    const bool ip = packet.EtherType == kEtherTypeIPv4 || packet.Ipv6;
    // For IPv6 the protocol alone decides; for anything else the frame must also be IPv4, so a
    // protocol byte left over in a non-IP frame never counts as ICMP.
    const bool icmp = packet.Ipv6 ? packet.IpProtocol == kProtocolIcmpv6
                                  : packet.EtherType == kEtherTypeIPv4 && packet.IpProtocol == kProtocolIcmp;
    switch (column) {
    case 0: return LogTimeText(packet.CaptureTime);
    case 1: return ip ? IpProtocolName(packet.IpProtocol) : EtherTypeName(packet.EtherType);
    case 2: return ip ? EndpointText(packet, true) : MacToText(packet.SourceMac);
    case 3: return ip ? EndpointText(packet, false) : MacToText(packet.DestMac);
    case 4:
        // Frames that are not IP have no ports or message type, so the service column stays empty.
        if (!ip) return {};
        if (icmp && packet.Ipv6) return Icmpv6Text(packet.IcmpMsgType);
        if (icmp) return LowerCaseAscii(IcmpTypeName(packet.IcmpMsgType));
        return LowerCaseAscii(PortServiceName(packet.SourcePort, packet.DestPort));
    case 5: return std::to_string(packet.PayloadLen);
    case 6:
        // Without payload a segment shows its flags instead (a datagram shows nothing).
        if (ip && !icmp && packet.PayloadLen == 0)
            return TcpFlagsText(static_cast<uint8_t>(packet.TcpFlagsWord & 0xFF));
        return DataText(packet, view);
    default: return {};
    }
}

TPacketLogLine MakeLogLine(const TPacketInfo& packet, TPayloadView view)
{
    // Formats all seven columns at once, unlike the model, which asks LogColumnText for one cell
    // at a time.
    return TPacketLogLine{LogColumnText(packet, 0, view), LogColumnText(packet, 1, view), LogColumnText(packet, 2, view),
                          LogColumnText(packet, 3, view), LogColumnText(packet, 4, view), LogColumnText(packet, 5, view),
                          LogColumnText(packet, 6, view)};
}

void CopyLogEntry(TPacketInfo& entry, const TPacketInfo& packet, std::size_t payloadBytes)
{
    entry.WireLen = packet.WireLen;
    entry.EtherType = packet.EtherType;
    entry.SourceMac = packet.SourceMac;
    entry.DestMac = packet.DestMac;
    entry.SourceIp = packet.SourceIp;
    entry.DestIp = packet.DestIp;
    entry.Ipv6 = packet.Ipv6;
    entry.SourceIp6 = packet.SourceIp6;
    entry.DestIp6 = packet.DestIp6;
    entry.SourcePort = packet.SourcePort;
    entry.DestPort = packet.DestPort;
    entry.IpProtocol = packet.IpProtocol;
    entry.TcpFlagsWord = packet.TcpFlagsWord;
    entry.Outbound = packet.Outbound;
    entry.IcmpMsgType = packet.IcmpMsgType;
    entry.PayloadLen = packet.PayloadLen;
    entry.CaptureTime = packet.CaptureTime;
    // With payloadBytes 96 and a 1400-byte payload, 96 bytes are kept; with full data,
    // payloadBytes equals the payload's size and everything is kept.
    const std::size_t kept = std::min(payloadBytes, packet.Payload.size());
    entry.Payload.assign(packet.Payload.begin(), packet.Payload.begin() + static_cast<std::ptrdiff_t>(kept));
}

void TPacketLogQueue::Push(const TPacketInfo& packet, bool fullData)
{
    // The cut length is worked out before the lock is taken, so the lock covers only the copy into
    // the ring.
    const std::size_t payloadBytes = fullData ? packet.Payload.size() : kLogPayloadBytes;
    std::lock_guard lock(mutex_);
    if (count_ == capacity_) {
        // Full: the oldest slot takes the newest packet.
        CopyLogEntry(ring_[head_], packet, payloadBytes);
        // The slot just written becomes the newest and the next one becomes the oldest. For
        // example, with capacity 3 and head 0, slot 0 is refilled, head moves to 1, and the order
        // reads 1, 2, 0.
        head_ = (head_ + 1) % capacity_;
        ++dropped_;
        return;
    }
    // After a Drain the ring is the batch's former storage, which may be empty or never sized, so
    // it is sized before the first write. The full branch above only runs once count_ has grown
    // through here, so the ring is already sized by then.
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
    // The swapped-in storage holds stale records, so resetting head and count makes the queue
    // empty without touching them.
    head_ = 0;
    count_ = 0;
    dropped_ = 0;
}
