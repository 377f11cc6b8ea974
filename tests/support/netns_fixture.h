// Two network namespaces joined by a veth pair, created and removed by the test, and helpers
// to act inside them (enter one on the calling thread, send UDP, ping).
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace netns {

// Runs a shell command quietly; true when it exits with status 0.
inline bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Why live tests cannot run here, or empty when they can.
inline std::string Unavailable()
{
    if (geteuid() != 0) return "needs root for network namespaces";
    if (!Run("ip netns list")) return "ip netns is not available";
    return {};
}

// Moves the calling thread into a named network namespace and back on destruction. Sockets and
// interface lookups made by this thread meanwhile, and threads it starts, belong to that namespace.
class ScopedNamespace {
public:
    explicit ScopedNamespace(const std::string& name)
    {
        original_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        const bool entered = original_ >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
        if (target >= 0) close(target);
        if (!entered) {
            if (original_ >= 0) close(original_);
            throw std::runtime_error("cannot enter network namespace " + name + ": " + std::strerror(errno));
        }
    }
    ~ScopedNamespace()
    {
        setns(original_, CLONE_NEWNET);
        close(original_);
    }
    ScopedNamespace(const ScopedNamespace&) = delete;
    ScopedNamespace& operator=(const ScopedNamespace&) = delete;

private:
    int original_ = -1;
};

struct Side {
    std::string Namespace;
    std::string Interface;
    std::string Address;     // dotted, on a /16 whose third octet differs between the sides; or IPv6
    std::string Mac;         // "02:00:00:77:0x:01"
};

// Which addresses the pair's interfaces get.
enum class Family {
    Ipv4,       // 10.77.1.1 and 10.77.2.1, IPv6 off
    Ipv6Only,   // fd00:77::1 and fd00:77::2 on one /64 (and their link-local addresses), no IPv4
};

// Namespaces A (10.77.1.1) and B (10.77.2.1) on one /16, joined by a veth pair with fixed MACs and
// IPv6 off, so that the only traffic is what the test sends (plus ARP). Or, with Ipv6Only, the
// same pair with IPv6 addresses only (plus neighbour discovery traffic). Names carry the process
// id and a counter, so parallel test processes never share them.
class VethPair {
public:
    explicit VethPair(Family family = Family::Ipv4) : family_(family)
    {
        static std::atomic<int> counter{0};
        const std::string tag = std::to_string(getpid()) + "x" + std::to_string(counter++);
        const bool ipv6 = family == Family::Ipv6Only;
        a_ = {"trafcap-a" + tag, "tva" + tag, ipv6 ? "fd00:77::1" : "10.77.1.1", "02:00:00:77:01:01"};
        b_ = {"trafcap-b" + tag, "tvb" + tag, ipv6 ? "fd00:77::2" : "10.77.2.1", "02:00:00:77:02:01"};
        ok_ = Run("ip netns add " + a_.Namespace) && Run("ip netns add " + b_.Namespace) &&
              Run("ip link add " + a_.Interface + " netns " + a_.Namespace + " address " + a_.Mac + " type veth peer name " +
                  b_.Interface + " netns " + b_.Namespace + " address " + b_.Mac) &&
              Configure(a_) && Configure(b_);
    }
    ~VethPair()
    {
        Run("ip netns del " + a_.Namespace);   // takes its end of the veth pair, and so the pair
        Run("ip netns del " + b_.Namespace);
    }
    VethPair(const VethPair&) = delete;
    VethPair& operator=(const VethPair&) = delete;

    bool Ok() const { return ok_; }
    const Side& A() const { return a_; }
    const Side& B() const { return b_; }

    // Runs a command inside a side's namespace.
    static bool Exec(const Side& side, const std::string& command)
    {
        return Run("ip netns exec " + side.Namespace + " " + command);
    }

private:
    bool Configure(const Side& side) const
    {
        const std::string in = "ip -n " + side.Namespace + " ";
        if (family_ == Family::Ipv6Only)
            // No duplicate address detection: the addresses are usable at once.
            return Exec(side, "sysctl -qw net.ipv6.conf.all.disable_ipv6=0") &&
                   Exec(side, "sysctl -qw net.ipv6.conf.default.accept_dad=0") &&
                   Exec(side, "sysctl -qw net.ipv6.conf." + side.Interface + ".accept_dad=0") &&
                   Run(in + "addr add " + side.Address + "/64 dev " + side.Interface + " nodad") &&
                   Run(in + "link set lo up") && Run(in + "link set " + side.Interface + " up");
        return Exec(side, "sysctl -qw net.ipv6.conf.all.disable_ipv6=1") &&
               Exec(side, "sysctl -qw net.ipv6.conf.default.disable_ipv6=1") &&
               Run(in + "addr add " + side.Address + "/16 brd + dev " + side.Interface) &&
               Run(in + "link set lo up") && Run(in + "link set " + side.Interface + " up");
    }

    Family family_;
    Side a_, b_;
    bool ok_ = false;
};

inline sockaddr_in SocketAddress(const std::string& address, uint16_t port)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &out.sin_addr);
    return out;
}

// Sends UDP datagrams from one address and port to another, from inside side's namespace.
inline void SendUdp(const Side& side, const std::string& from, uint16_t fromPort, const std::string& to,
                    uint16_t toPort, const std::vector<std::vector<uint8_t>>& payloads)
{
    ScopedNamespace inside(side.Namespace);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    const sockaddr_in source = SocketAddress(from, fromPort);
    const sockaddr_in dest = SocketAddress(to, toPort);
    bool ok = bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0;
    for (const auto& payload : payloads)
        ok = ok && sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&dest), sizeof dest) ==
                       static_cast<ssize_t>(payload.size());
    close(fd);
    if (!ok) throw std::runtime_error("sending UDP from " + from + " failed: " + std::strerror(errno));
}

// Echo requests from side to address (IPv4 or IPv6); true when every one was answered.
inline bool Ping(const Side& side, const std::string& address, int count)
{
    const std::string family = address.find(':') != std::string::npos ? "-6 " : "";
    return VethPair::Exec(side, "ping " + family + "-n -q -c " + std::to_string(count) + " -i 0.05 -W 2 " + address);
}

// Sends UDP datagrams over IPv6 from one address and port to another, from inside side's namespace.
inline void SendUdp6(const Side& side, const std::string& from, uint16_t fromPort, const std::string& to, uint16_t toPort,
                     const std::vector<std::vector<uint8_t>>& payloads)
{
    ScopedNamespace inside(side.Namespace);
    const int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    const auto address = [](const std::string& text, uint16_t port) {
        sockaddr_in6 out{};
        out.sin6_family = AF_INET6;
        out.sin6_port = htons(port);
        inet_pton(AF_INET6, text.c_str(), &out.sin6_addr);
        return out;
    };
    const sockaddr_in6 source = address(from, fromPort);
    const sockaddr_in6 dest = address(to, toPort);
    bool ok = bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) == 0;
    for (const auto& payload : payloads)
        ok = ok && sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&dest), sizeof dest) ==
                       static_cast<ssize_t>(payload.size());
    close(fd);
    if (!ok) throw std::runtime_error("sending UDP from " + from + " failed: " + std::strerror(errno));
}

// How many promiscuous-mode requests the side's interface holds ("promiscuity N" of ip -d link).
inline int Promiscuity(const Side& side)
{
    const std::string command = "ip -n " + side.Namespace + " -d link show " + side.Interface + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string output;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
    pclose(pipe);
    const std::size_t at = output.find("promiscuity ");
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + 12);
}

// Runs body on a new thread inside the namespace, with CAP_NET_RAW removed from that thread's
// effective capabilities (each thread holds its own), as an unprivileged user would capture.
template <typename Body>
void RunWithoutCaptureCapability(const std::string& name, Body body)
{
    std::thread thread([&] {
        ScopedNamespace inside(name);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) != 0) throw std::runtime_error("capget");
        data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
        if (syscall(SYS_capset, &header, data) != 0) throw std::runtime_error("capset");
        body();
    });
    thread.join();
}

} // namespace netns
