// The local host's IPv4 addresses, by interface.
#pragma once

#include <string>
#include <vector>

struct TLocalAddress {
    std::string Interface;
    std::string Address;   // dotted
    bool Loopback = false;
};

// Every IPv4 address of the interfaces of this thread's network namespace, loopback last.
std::vector<TLocalAddress> LocalIpv4Addresses();
