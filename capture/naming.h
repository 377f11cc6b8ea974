// Protocol, service, ICMP-type and TCP-flag names; address, hardware-address and field texts.
#pragma once

#include "capture/packet_info.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class THostResolver;
class TPortNameTable;

struct TEtherProto {
    uint16_t Type;
    std::string_view Name;
};

struct TIPProto {
    int32_t Number;
    std::string_view Name;
};

struct TWellKnownSvc {
    uint16_t Port;
    std::string_view Name;
};

// The well-known service table in its lookup order (the first matching row wins).
std::span<const TWellKnownSvc> WellKnownServices();

std::string EtherTypeName(uint16_t type);           // table name, else 4 upper-case hex digits
std::string IpProtocolName(int32_t number);         // table name, else the decimal number
std::string IcmpTypeName(uint16_t type);            // name, else "UNKNOWN"
// The name of a common ICMPv6 type ("NEIGHBOR-SOLICIT"), else nothing.
std::optional<std::string_view> Icmpv6TypeName(uint16_t type);
// The types Icmpv6TypeName names.
std::span<const uint16_t> Icmpv6NamedTypes();
// The u_service text under which ov_service names an ICMPv6 type: "I" and the decimal type
// ("I135"), which no port's number can equal, in the column's five characters.
std::string Icmpv6ServiceKey(uint16_t type);
std::string TcpFlagsText(uint8_t flags);            // "SYN ACK"; empty for 0

// Service name of a port pair: the site's "ports.txt" names (destination first), then the
// well-known table on either port, then the shipped default names (destination first), then
// "<src>" when src < 1024, else "<dst>". The defaults come after the well-known table so that
// they only name ports it leaves bare. Without tables given, uses the process's: "ports.txt" in
// the current directory and the shipped file, each loaded on first use.
// The name of one port in the same order: the site's names, the well-known table, the shipped
// defaults; empty when none names it.
std::string_view PortName(const TPortNameTable& site, const TPortNameTable& defaults, int32_t port);
std::string PortServiceName(int32_t sourcePort, int32_t destPort);
std::string PortServiceName(const TPortNameTable& site, int32_t sourcePort, int32_t destPort);
std::string PortServiceName(const TPortNameTable& site, const TPortNameTable& defaults, int32_t sourcePort, int32_t destPort);

std::string IpToText(uint32_t address);             // "%d.%d.%d.%d", lowest-addressed byte first
// IpToText into a caller's buffer; returns the length (7 to 15).
std::size_t IpToChars(uint32_t address, char (&out)[15]);
uint32_t TextToIp(std::string_view text);           // wire byte order; 0 when not a valid address
std::string MacToText(const TMacAddress& mac);      // "00-0C-29-AB-CD-EF"
// MacToText into a caller's buffer.
void MacToChars(const TMacAddress& mac, char (&out)[17]);

// Lenient integer read: leading blanks, optional sign, decimal or hex ("$", "x", "0x") digits,
// stopping at the first character that does not fit. The sign counts only when the whole text
// was read; no digits read 0.
int32_t ReadIntLenient(std::string_view text);

// The field after the index-th delimiter, up to the next terminator character, or to the end of
// the source when the terminator is absent (std::nullopt) or does not follow.
std::string ExtractField(std::string_view source, char delimiter, std::optional<char> terminator, int32_t index);

// The local-network key of an address text: its first three dot-separated fields joined by ".".
std::string PrefixKey(std::string_view addressText);

// Blocking reverse lookup of a dotted address through the given resolver (the system's by
// default); the primary name as the resolver gives it, or empty text.
std::string HostNameOf(std::string_view addressText);
std::string HostNameOf(std::string_view addressText, THostResolver& resolver);

// ASCII letters in lower case; other bytes unchanged (host and service names as shown).
std::string LowerCaseAscii(std::string text);

// Every character below 0x20 becomes a blank; true when any was replaced.
bool ReplaceControlChars(std::string& text);

// Trims characters up to and including the blank from both ends, as the file readers do.
std::string_view TrimBlanks(std::string_view text);
