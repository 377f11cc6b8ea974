// Raw-socket capture component: every IPv4 (and IPv6) datagram of one interface, no driver needed.
#pragma once

#include "capture/date_time.h"
#include "capture/file_descriptor.h"
#include "capture/packet_pipeline.h"

#include <array>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <cstdint>
#include <string>

#include <sys/socket.h>

// Captures the IPv4 datagrams, and the IPv6 ones unless DecodeIpv6 is off, sent and received on
// the interface that carries Addr, through a link-layer socket without link headers. The host
// watches SocketHandle() for readability in its event loop and calls ReceiveStep once per
// notification; OnPacketEvent runs inside that call.
// Everything runs on the host's thread; only the counters may be read from elsewhere.
class TMonitorSocket : public TPacketPipeline {
public:
    // Receive buffer size: longer datagrams are counted with their full length but only this
    // many bytes are decoded.
    static constexpr int32_t kReceiveBufferSize = kRawReceiveLimit;

    TMonitorSocket() = default;
    ~TMonitorSocket() override = default;

    std::string Addr;       // the local address to capture on: IPv4, or IPv6 for an interface without IPv4
    std::string AddrMask;   // trimmed and parsed into NumericMask at Start

    // Opens the socket on the interface carrying Addr. With an IPv6 Addr, an IPv6 datagram counts
    // as sent when its source shares Addr's /64 (as an IPv4 one shares the first three octets of
    // an IPv4 Addr), and an IPv4 datagram when the kernel says this host sent it. Throws std::system_error whose text names
    // the failed step ("getifaddrs", "socket", "bind"); the socket then stays closed. Starting
    // while open throws too and leaves the open socket as it is.
    void Start();
    // Closes the socket; no effect when closed.
    void Stop();
    bool IsOpen() const { return socket_.IsOpen(); }
    // The descriptor to watch for readability, or -1 when closed.
    int SocketHandle() const { return socket_.Get(); }

    // Takes one waiting datagram, if any, through the pipeline. Never blocks. True when a
    // datagram was taken (accepted or not), false when none was waiting or the socket is closed.
    bool ReceiveStep();

    // Frames the kernel dropped for this socket since Start because its queue was full.
    uint64_t KernelDrops();

    // Where a datagram's time comes from: the kernel's receive stamp (SO_TIMESTAMPNS), or the
    // wall clock when the kernel gives none. Either is converted to local time with the offset
    // in force at that moment, as the packet driver's stamps are, so a daylight-saving change,
    // a clock step or a suspend during a long capture keeps the stored times right. Tests set
    // this to a clock of their own, which then replaces both.
    std::function<timespec()> ReceiveClock;

private:
    double ReceiveTime(const msghdr& message);
    bool SharesLocalPrefix6(std::span<const uint8_t> datagram) const;

    uint32_t localAddress_ = 0;
    std::optional<TIpv6Address> localAddress6_;   // set when Addr is an IPv6 address
    bool loopback_ = false;
    TLocalTimeConverter localTime_;
    uint64_t kernelDrops_ = 0;
    TFileDescriptor socket_;
    std::array<uint8_t, kReceiveBufferSize> buffer_{};
};
