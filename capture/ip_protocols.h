// The IP protocol numbers and ICMP message types the collector and the viewer treat by name.
#pragma once

#include <cstdint>

// IP protocol numbers (the IPv4 protocol field, the IPv6 next header), stored as u_type.
inline constexpr uint8_t kProtocolIcmp = 1;
inline constexpr uint8_t kProtocolTcp = 6;
inline constexpr uint8_t kProtocolUdp = 17;
inline constexpr uint8_t kProtocolIcmpv6 = 58;

// The names the log, the recent traffic and the viewer's pies give the ICMP protocols.
inline constexpr const char* kIcmpName = "ICMP";
inline constexpr const char* kIcmpv6Name = "ICMPV6";

// Echo messages (RFC 792, RFC 4443): a reply is counted with its request.
inline constexpr uint8_t kIcmpEchoReply = 0;
inline constexpr uint8_t kIcmpEchoRequest = 8;
inline constexpr uint8_t kIcmpv6EchoRequest = 128;
inline constexpr uint8_t kIcmpv6EchoReply = 129;
