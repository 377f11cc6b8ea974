// The local networks of "kestromip.txt" and the direction of traffic relative to them.
#pragma once

#include "capture/packet_info.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// One local network per line, named by its first three dot-separated fields ("192.168.1.0",
// "192.168.1.255" and "192.168.1" all name 192.168.1). Lines are compared by that key as exact
// texts, so a line with a leading blank or leading zeros names no address. A line holding a
// colon is an IPv6 prefix in CIDR form ("2001:db8:10::/64", "fd00::/8"), exactly that text; one
// that is not names no address. IPv6 link-local addresses (fe80::/10) are always local; multicast
// ones are local only when a line covers them, as IPv4 multicast and broadcast addresses are.
class TLocalPrefixList {
public:
    enum class TFileState { Read, Missing, Unreadable };
    // Reads the file; a missing or unreadable file gives an empty list (every record "in").
    TFileState Load(const std::filesystem::path& path);
    // The same; false only when the file exists but cannot be read.
    bool LoadFromFile(const std::filesystem::path& path) { return Load(path) != TFileState::Unreadable; }
    void LoadFromText(std::string_view content);

    const std::vector<std::string>& Lines() const { return lines_; }
    bool Empty() const { return lines_.empty(); }
    // No line names a network an address can be in: every record is "in".
    bool ListsNoNetwork() const { return networks_.empty() && ipv6Networks_.empty(); }

    // "out" when the source's network is listed, "inout" when the destination's is too, else "in".
    std::string ClassifyDirection(std::string_view source, std::string_view destination) const;
    // The same rule on wire-order addresses, without building texts.
    const char* ClassifyDirection(uint32_t source, uint32_t destination) const;
    const char* ClassifyDirection(const TIpv6Address& source, const TIpv6Address& destination) const;

private:
    struct TIpv6Prefix {
        TIpv6Address Address;   // the bits past the length are zero
        int Length;
    };

    bool IsListed(uint32_t address) const;
    bool IsListed(const TIpv6Address& address) const;
    bool IsListedText(std::string_view address) const;

    std::vector<std::string> lines_;
    std::unordered_set<std::string> keys_;        // PrefixKey of every line
    std::unordered_set<uint32_t> networks_;       // the keys that some address can have
    std::vector<TIpv6Prefix> ipv6Networks_;
};
