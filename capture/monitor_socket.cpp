// Raw-socket capture over an AF_PACKET datagram socket bound to the interface carrying Addr.
#include "capture/monitor_socket.h"

#include "capture/date_time.h"
#include "capture/interface_addresses.h"
#include "capture/ip_address.h"
#include "capture/naming.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <system_error>

#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowStep(const char* step, int error)
{
    throw std::system_error(error, std::generic_category(), step);
}

struct CarryingInterface {
    unsigned Index = 0;
    bool Loopback = false;
};

// The interface (of the calling thread's network namespace) that has the address among its
// addresses: an IPv4 one when ipv6 is null, else that IPv6 one. Index 0 when none has it.
CarryingInterface FindInterfaceCarrying(uint32_t address, const TIpv6Address* ipv6)
{
    const TInterfaceAddresses list;
    if (list.Error() != 0) ThrowStep("getifaddrs", list.Error());
    for (const ifaddrs& entry : list) {
        if (entry.ifa_addr == nullptr) continue;
        if (ipv6 == nullptr && entry.ifa_addr->sa_family == AF_INET) {
            sockaddr_in ipv4{};
            std::memcpy(&ipv4, entry.ifa_addr, sizeof ipv4);
            if (ipv4.sin_addr.s_addr != address) continue;
        } else if (ipv6 != nullptr && entry.ifa_addr->sa_family == AF_INET6) {
            sockaddr_in6 carried{};
            std::memcpy(&carried, entry.ifa_addr, sizeof carried);
            if (std::memcmp(carried.sin6_addr.s6_addr, ipv6->data(), ipv6->size()) != 0) continue;
        } else {
            continue;
        }
        return {if_nametoindex(entry.ifa_name), (entry.ifa_flags & IFF_LOOPBACK) != 0};
    }
    return {};
}

} // namespace

void TMonitorSocket::Start()
{
    if (socket_.IsOpen()) ThrowStep("socket", EALREADY);
    Addr = std::string(TrimBlanks(Addr));
    // An interface with IPv6 addresses only is captured on through one of them.
    localAddress6_ = Addr.find(':') != std::string::npos ? TextToIpv6(Addr) : std::nullopt;
    localAddress_ = localAddress6_ ? 0 : TextToIp(Addr);
    AddrMask = std::string(TrimBlanks(AddrMask));
    NumericMask = AddrMask.empty() ? 0 : TextToIp(AddrMask);
    ResetCounters();
    kernelDrops_ = 0;
    localTime_ = TLocalTimeConverter();

    // As binding a socket to it would: an address that no interface carries (an invalid text
    // reads as 0.0.0.0) cannot be captured on.
    const CarryingInterface carrier = localAddress6_  ? FindInterfaceCarrying(0, &*localAddress6_)
                                      : localAddress_ != 0 ? FindInterfaceCarrying(localAddress_, nullptr)
                                                           : CarryingInterface{};
    if (carrier.Index == 0) ThrowStep("bind", EADDRNOTAVAIL);

    // Protocol 0 at creation: the socket receives nothing until bind names the protocol and the
    // interface, so no datagram of another interface slips in between.
    TFileDescriptor fd(socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.IsOpen()) ThrowStep("socket", errno);
    // ETH_P_ALL rather than ETH_P_IP: only then does the kernel hand over outgoing datagrams too.
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_ALL);
    link.sll_ifindex = static_cast<int>(carrier.Index);
    if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&link), sizeof link) != 0) ThrowStep("bind", errno);
    // Without receive stamps (an old kernel) each datagram takes the wall clock when it is read.
    const int on = 1;
    [[maybe_unused]] const int stamped = setsockopt(fd.Get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    loopback_ = carrier.Loopback;
    socket_ = std::move(fd);
}

void TMonitorSocket::Stop()
{
    socket_.Reset();
}

bool TMonitorSocket::ReceiveStep()
{
    if (!socket_.IsOpen()) return false;
    sockaddr_ll from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC makes the kernel report the datagram's real length even when only the buffer's
    // worth is copied: segmentation-offload super-packets of up to 64 KiB are counted in full
    // instead of being dropped.
    iovec data{buffer_.data(), buffer_.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(timespec))> control{};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = fromLength;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t received = recvmsg(socket_.Get(), &message, MSG_TRUNC | MSG_DONTWAIT);
    if (received <= 0) return false;
    const bool ipv6 = from.sll_protocol == htons(ETH_P_IPV6);
    if (from.sll_protocol != htons(ETH_P_IP) && !(ipv6 && DecodeIpv6)) return true;
    // Loopback hands every datagram over twice, once going out and once coming in.
    if (loopback_ && from.sll_pkttype == PACKET_OUTGOING) return true;

    const std::size_t captured = std::min(static_cast<std::size_t>(received), buffer_.size());
    const int32_t length = received > INT32_MAX ? INT32_MAX : static_cast<int32_t>(received);
    const std::span<const uint8_t> datagram(buffer_.data(), captured);
    const bool outgoing = from.sll_pkttype == PACKET_OUTGOING;
    // A datagram counts as sent when its source shares the local address's network part: the
    // first three octets of an IPv4 one, the /64 of an IPv6 one. A datagram of the other family
    // than the local address counts as sent when the kernel says this host sent it.
    if (ipv6)
        AcceptDatagram6(datagram, length, ReceiveTime(message), localAddress6_ ? SharesLocalPrefix6(datagram) : outgoing);
    else if (localAddress6_)
        AcceptDatagram4(datagram, length, ReceiveTime(message), outgoing);
    else
        AcceptDatagram(datagram, length, ReceiveTime(message), localAddress_);
    return true;
}

uint64_t TMonitorSocket::KernelDrops()
{
    if (!socket_.IsOpen()) return kernelDrops_;
    // Reading the statistics resets the kernel's counters, so they are summed here.
    tpacket_stats statistics{};
    socklen_t length = sizeof statistics;
    if (getsockopt(socket_.Get(), SOL_PACKET, PACKET_STATISTICS, &statistics, &length) == 0)
        kernelDrops_ += statistics.tp_drops;
    return kernelDrops_;
}

bool TMonitorSocket::SharesLocalPrefix6(std::span<const uint8_t> datagram) const
{
    // The source address is bytes 8 to 23 of the IPv6 header; its /64 is the first half.
    constexpr std::size_t kSourceOffset = 8;
    constexpr std::size_t kPrefixBytes = 8;
    return localAddress6_ && datagram.size() >= kSourceOffset + kPrefixBytes &&
           std::memcmp(datagram.data() + kSourceOffset, localAddress6_->data(), kPrefixBytes) == 0;
}

double TMonitorSocket::ReceiveTime(const msghdr& message)
{
    timespec stamp{};
    bool stamped = false;
    if (ReceiveClock) {
        stamp = ReceiveClock();
        stamped = true;
    }
    for (const cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr && !stamped;
         header = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(header))) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_TIMESTAMPNS) continue;
        if (header->cmsg_len < CMSG_LEN(sizeof stamp)) continue;
        std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
        stamped = true;
    }
    if (!stamped) clock_gettime(CLOCK_REALTIME, &stamp);
    // The converter counts unsigned 32-bit seconds, as capture files do (until 2106).
    const auto seconds = static_cast<uint32_t>(std::clamp<int64_t>(stamp.tv_sec, 0, UINT32_MAX));
    const auto microseconds = static_cast<uint32_t>(std::clamp<long>(stamp.tv_nsec, 0, 999'999'999) / 1000);
    return localTime_.ToDateTime(seconds, microseconds);
}
