// The local host's IPv4 and IPv6 addresses, by interface.
#pragma once

#include <string>
#include <vector>

struct TLocalAddress {
    std::string Interface;
    std::string Address;   // dotted IPv4, or IPv6 as RFC 5952 writes it
    bool Loopback = false;
};

// Every IPv4 address of the interfaces of this thread's network namespace, loopback last.
std::vector<TLocalAddress> LocalIpv4Addresses();
// Every IPv6 address of those interfaces: global and unique-local ones first, then link-local
// ones, loopback last.
std::vector<TLocalAddress> LocalIpv6Addresses();
