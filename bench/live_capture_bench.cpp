// Live capture rate: a sender in one test namespace blasts small UDP datagrams over a veth pair for
// 10 s; both capture components in the other namespace report what reached their handler.
#include "capture/monitor_pcap.h"
#include "capture/monitor_socket.h"
#include "support/netns_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <poll.h>
#include <sys/socket.h>

namespace {

using namespace std::chrono_literals;
constexpr auto kBlastTime = 10s;
constexpr uint16_t kPort = 9;
constexpr int kBatch = 64;

// Sends 18-byte datagrams from B to A as fast as the sender's core allows; returns the count.
uint64_t Blast(const netns::Side& from, const netns::Side& to, const std::atomic<bool>& stop)
{
    netns::ScopedNamespace inside(from.Namespace);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in dest = netns::SocketAddress(to.Address, kPort);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&dest), sizeof dest) != 0) return 0;
    char payload[18] = "trafcap-bench-udp";
    iovec vector{payload, sizeof payload};
    mmsghdr messages[kBatch]{};
    for (auto& message : messages) {
        message.msg_hdr.msg_iov = &vector;
        message.msg_hdr.msg_iovlen = 1;
    }
    uint64_t sent = 0;
    while (!stop.load(std::memory_order_relaxed)) {
        const int count = sendmmsg(fd, messages, kBatch, 0);
        if (count > 0) sent += static_cast<uint64_t>(count);
    }
    close(fd);
    return sent;
}

struct Figures {
    uint64_t Sent = 0;
    uint64_t Delivered = 0;
    uint64_t Drops = 0;
};

void Print(const char* component, const Figures& f)
{
    const double seconds = std::chrono::duration<double>(kBlastTime).count();
    std::printf("%-14s sent %8.0f pkt/s, delivered to handler %8.0f pkt/s (%5.1f%%), kernel drops %llu\n", component,
                static_cast<double>(f.Sent) / seconds, static_cast<double>(f.Delivered) / seconds,
                f.Sent ? 100.0 * static_cast<double>(f.Delivered) / static_cast<double>(f.Sent) : 0.0,
                static_cast<unsigned long long>(f.Drops));
}

// Runs the blast while capture(stop) captures in namespace A.
template <typename Capture>
uint64_t RunBlast(const netns::VethPair& pair, Capture capture)
{
    std::atomic<bool> stop{false};
    uint64_t sent = 0;
    std::thread sender([&] { sent = Blast(pair.B(), pair.A(), stop); });
    std::this_thread::sleep_for(kBlastTime);
    stop = true;
    sender.join();
    std::this_thread::sleep_for(300ms);   // the last datagrams reach the capture
    capture();
    return sent;
}

Figures PacketDriver(const netns::VethPair& pair)
{
    TMonitorPcap monitor;
    monitor.MonAdapter = pair.A().Interface;
    uint64_t delivered = 0;   // written by the capture thread only; read after Stop
    monitor.OnPacketEvent = [&delivered](TPacketPipeline&, TPacketInfo& info) {
        if (info.DestPort == kPort) ++delivered;
    };
    monitor.Start();
    if (!monitor.Connected()) {
        std::fprintf(stderr, "TMonitorPcap: %s\n", monitor.LastError().c_str());
        return {};
    }
    Figures figures;
    figures.Sent = RunBlast(pair, [&] { monitor.Stop(); });
    figures.Delivered = delivered;
    figures.Drops = monitor.KernelDrops();
    return figures;
}

// The socket component as a host drives it: one receive step per readability notification.
Figures RawSocket(const netns::VethPair& pair)
{
    TMonitorSocket monitor;
    monitor.Addr = pair.A().Address;
    uint64_t delivered = 0;
    monitor.OnPacketEvent = [&delivered](TPacketPipeline&, TPacketInfo& info) {
        if (info.DestPort == kPort) ++delivered;
    };
    monitor.Start();
    std::atomic<bool> stopLoop{false};
    std::thread loop([&] {
        while (!stopLoop.load(std::memory_order_relaxed)) {
            pollfd readable{monitor.SocketHandle(), POLLIN, 0};
            if (poll(&readable, 1, 100) > 0) monitor.ReceiveStep();
        }
    });
    Figures figures;
    figures.Sent = RunBlast(pair, [&] {
        stopLoop = true;
        loop.join();
    });
    figures.Delivered = delivered;
    figures.Drops = monitor.KernelDrops();
    monitor.Stop();
    return figures;
}

// How long Stop takes on an idle link: the capture thread waits in a bounded read.
void StopLatency(const netns::VethPair& pair)
{
    constexpr int kRuns = 10;
    double total = 0.0, worst = 0.0;
    for (int run = 0; run < kRuns; ++run) {
        TMonitorPcap monitor;
        monitor.MonAdapter = pair.A().Interface;
        monitor.Start();
        if (!monitor.Connected()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 37 * run));   // varied phase
        const auto start = std::chrono::steady_clock::now();
        monitor.Stop();
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        total += took;
        worst = std::max(worst, took);
    }
    std::printf("TMonitorPcap   Stop on an idle link: mean %.1f ms, worst %.1f ms over %d runs\n", total / kRuns, worst, kRuns);
}

} // namespace

int main()
{
    const std::string why = netns::Unavailable();
    if (!why.empty()) {
        std::printf("skipped: %s\n", why.c_str());
        return 0;
    }
    netns::VethPair pair;
    if (!pair.Ok()) {
        std::fprintf(stderr, "could not create the benchmark namespaces\n");
        return 1;
    }
    netns::ScopedNamespace inside(pair.A().Namespace);
    // A socket that takes the datagrams and never reads them: no port-unreachable answers.
    const int sink = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in local = netns::SocketAddress(pair.A().Address, kPort);
    bind(sink, reinterpret_cast<const sockaddr*>(&local), sizeof local);

    std::printf("18-byte UDP datagrams over a veth pair for %lld s each\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kBlastTime).count()));
    Print("TMonitorPcap", PacketDriver(pair));
    Print("TMonitorSocket", RawSocket(pair));
    StopLatency(pair);
    close(sink);
    return 0;
}
