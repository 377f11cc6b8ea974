// Raw-socket capture over an AF_PACKET datagram socket bound to the interface carrying Addr.
#include "capture/monitor_socket.h"

#include "capture/date_time.h"
#include "capture/interface_addresses.h"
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

// The interface (of the calling thread's network namespace) that has address among its IPv4
// addresses; Index 0 when none has it.
CarryingInterface FindInterfaceCarrying(uint32_t address)
{
    const TInterfaceAddresses list;
    if (list.Error() != 0) ThrowStep("getifaddrs", list.Error());
    for (const ifaddrs& entry : list) {
        if (entry.ifa_addr == nullptr || entry.ifa_addr->sa_family != AF_INET) continue;
        sockaddr_in ipv4{};
        std::memcpy(&ipv4, entry.ifa_addr, sizeof ipv4);
        if (ipv4.sin_addr.s_addr != address) continue;
        return {if_nametoindex(entry.ifa_name), (entry.ifa_flags & IFF_LOOPBACK) != 0};
    }
    return {};
}

} // namespace

void TMonitorSocket::Start()
{
    if (socket_.IsOpen()) ThrowStep("socket", EALREADY);
    localAddress_ = TextToIp(Addr);
    AddrMask = std::string(TrimBlanks(AddrMask));
    NumericMask = AddrMask.empty() ? 0 : TextToIp(AddrMask);
    ResetCounters();
    kernelDrops_ = 0;
    rebase_ = true;

    // As binding a socket to it would: an address that no interface carries (an invalid text
    // reads as 0.0.0.0) cannot be captured on.
    const CarryingInterface carrier = localAddress_ != 0 ? FindInterfaceCarrying(localAddress_) : CarryingInterface{};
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
    const ssize_t received = recvfrom(socket_.Get(), buffer_.data(), buffer_.size(), MSG_TRUNC | MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received <= 0) return false;
    if (from.sll_protocol != htons(ETH_P_IP)) return true;
    // Loopback hands every datagram over twice, once going out and once coming in.
    if (loopback_ && from.sll_pkttype == PACKET_OUTGOING) return true;

    const std::size_t captured = std::min(static_cast<std::size_t>(received), buffer_.size());
    const int32_t length = received > INT32_MAX ? INT32_MAX : static_cast<int32_t>(received);
    AcceptDatagram(std::span<const uint8_t>(buffer_.data(), captured), length, PrecisionNow(), localAddress_);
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

double TMonitorSocket::PrecisionNow()
{
    const auto now = std::chrono::steady_clock::now();
    if (rebase_) {
        baseDateTime_ = NowDateTime();
        baseCounter_ = now;
        rebase_ = false;
    }
    return baseDateTime_ + std::chrono::duration<double>(now - baseCounter_).count() / kSecondsPerDay;
}
