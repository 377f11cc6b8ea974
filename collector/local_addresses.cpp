// Listing the local IPv4 addresses through getifaddrs.
#include "local_addresses.h"

#include "naming.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

std::vector<TLocalAddress> LocalIpv4Addresses()
{
    std::vector<TLocalAddress> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        uint32_t wire = 0;
        std::memcpy(&wire, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, 4);
        addresses.push_back({entry->ifa_name, IpToText(wire), (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    freeifaddrs(list);
    std::stable_partition(addresses.begin(), addresses.end(), [](const TLocalAddress& a) { return !a.Loopback; });
    return addresses;
}
