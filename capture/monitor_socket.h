// Raw-socket capture component: every IPv4 datagram through one local address, no driver needed.
#pragma once

#include "capture/file_descriptor.h"
#include "capture/packet_pipeline.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

// Captures the IPv4 datagrams sent and received on the interface that carries Addr, through a
// link-layer socket without link headers. The host watches SocketHandle() for readability in its
// event loop and calls ReceiveStep once per notification; OnPacketEvent runs inside that call.
// Everything runs on the host's thread; only the counters may be read from elsewhere.
class TMonitorSocket : public TPacketPipeline {
public:
    // Receive buffer size: longer datagrams are counted with their full length but only this
    // many bytes are decoded.
    static constexpr int32_t kReceiveBufferSize = kRawReceiveLimit;

    TMonitorSocket() = default;
    ~TMonitorSocket() override = default;

    std::string Addr;       // the local address to capture on
    std::string AddrMask;   // trimmed and parsed into NumericMask at Start

    // Opens the socket on the interface carrying Addr. Throws std::system_error whose text names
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

    // Local date-time of a smooth monotonic clock, anchored to the wall clock at its first call
    // after each Start.
    double PrecisionNow();

private:
    uint32_t localAddress_ = 0;
    bool loopback_ = false;
    bool rebase_ = true;
    double baseDateTime_ = 0.0;
    std::chrono::steady_clock::time_point baseCounter_;
    uint64_t kernelDrops_ = 0;
    TFileDescriptor socket_;
    std::array<uint8_t, kReceiveBufferSize> buffer_{};
};
