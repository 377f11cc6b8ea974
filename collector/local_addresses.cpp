// Listing the local IPv4 and IPv6 addresses through getifaddrs.
#include "collector/local_addresses.h"

#include "capture/interface_addresses.h"
#include "capture/ip_address.h"
#include "capture/naming.h"

#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

std::vector<TLocalAddress> LocalIpv4Addresses()
{
    std::vector<TLocalAddress> addresses;
    for (const ifaddrs& entry : TInterfaceAddresses()) {
        if (entry.ifa_addr == nullptr || entry.ifa_addr->sa_family != AF_INET) continue;
        sockaddr_in ipv4{};
        // The entry is copied into a sockaddr_in rather than read through the sockaddr pointer.
        std::memcpy(&ipv4, entry.ifa_addr, sizeof ipv4);
        addresses.push_back({entry.ifa_name, IpToText(ipv4.sin_addr.s_addr), (entry.ifa_flags & IFF_LOOPBACK) != 0});
    }
    // Loopback entries move to the end; stable_partition keeps the others, and the loopback ones,
    // in the order the interfaces were listed.
    std::stable_partition(addresses.begin(), addresses.end(), [](const TLocalAddress& a) { return !a.Loopback; });
    return addresses;
}

std::vector<TLocalAddress> LocalIpv6Addresses()
{
    std::vector<TLocalAddress> addresses;
    std::vector<bool> linkLocal;
    for (const ifaddrs& entry : TInterfaceAddresses()) {
        if (entry.ifa_addr == nullptr || entry.ifa_addr->sa_family != AF_INET6) continue;
        sockaddr_in6 ipv6{};
        std::memcpy(&ipv6, entry.ifa_addr, sizeof ipv6);
        TIpv6Address address{};
        std::memcpy(address.data(), ipv6.sin6_addr.s6_addr, address.size());
        addresses.push_back({entry.ifa_name, Ipv6ToText(address), (entry.ifa_flags & IFF_LOOPBACK) != 0});
        // linkLocal runs parallel to addresses, one flag per index.
        linkLocal.push_back(IsIpv6LinkLocal(address));
    }
    // Ranks: 0 an address that leaves the link, 1 a link-local one, 2 loopback.
    std::vector<std::size_t> order(addresses.size());
    // Sorting indices rather than the addresses keeps each one paired with its linkLocal flag;
    // stable_sort keeps listing order within a rank, so loopback, link-local and global entries
    // come out global, link-local, loopback.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto rank = [&](std::size_t i) { return addresses[i].Loopback ? 2 : linkLocal[i] ? 1 : 0; };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
    std::vector<TLocalAddress> sorted;
    for (const std::size_t i : order) sorted.push_back(addresses[i]);
    return sorted;
}
