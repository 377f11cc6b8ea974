// Listing the local IPv4 addresses through getifaddrs.
#include "collector/local_addresses.h"

#include "capture/interface_addresses.h"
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
        std::memcpy(&ipv4, entry.ifa_addr, sizeof ipv4);
        addresses.push_back({entry.ifa_name, IpToText(ipv4.sin_addr.s_addr), (entry.ifa_flags & IFF_LOOPBACK) != 0});
    }
    std::stable_partition(addresses.begin(), addresses.end(), [](const TLocalAddress& a) { return !a.Loopback; });
    return addresses;
}
