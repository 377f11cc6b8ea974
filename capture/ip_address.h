// IP address texts: IPv6 as RFC 5952 writes it and every RFC 4291 form read, strict dotted IPv4, IPv6 scopes.
#pragma once

#include "capture/packet_info.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The longest RFC 5952 text: eight groups of four digits and seven colons.
constexpr std::size_t kIpv6TextLength = 39;

// RFC 5952: lower-case hexadecimal without leading zeros, the longest run of two or more zero
// groups (the first of equal runs) written as "::", and an IPv4-mapped address (::ffff:0:0/96)
// with its last 32 bits in dotted decimal.
std::string Ipv6ToText(const TIpv6Address& address);
// Ipv6ToText into a caller's buffer; returns the length (2 to 39).
std::size_t Ipv6ToChars(const TIpv6Address& address, char (&out)[kIpv6TextLength]);
// Any RFC 4291 text form (upper or lower case, leading zeros, "::", a trailing dotted IPv4
// address); nothing for anything else, a zone ("%eth0") and a prefix length included.
std::optional<TIpv6Address> TextToIpv6(std::string_view text);

// A dotted IPv4 address of exactly four decimal octets without leading zeros or blanks
// ("192.168.0.9"), octets in wire order; nothing for any other text.
std::optional<std::array<uint8_t, 4>> TextToIpv4Octets(std::string_view text);

// fe80::/10: never leaves the link, so always a local address.
inline bool IsIpv6LinkLocal(const TIpv6Address& address)
{
    return address[0] == 0xFE && (address[1] & 0xC0) == 0x80;
}
// ff00::/8.
inline bool IsIpv6Multicast(const TIpv6Address& address)
{
    return address[0] == 0xFF;
}
