// Link-layer headers in front of IPv4 and IPv6: Ethernet (with VLAN tags), Linux cooked, raw IP, BSD loopback, PPP, HDLC.
#pragma once

#include "capture/byte_reader.h"
#include "capture/packet_info.h"

#include <cstdint>
#include <optional>
#include <string>

// Link types as capture files number them (the LINKTYPE_ registry); libpcap's DLT_ numbers are
// the same for all of these except raw IP, which LinkTypeOfDlt maps.
namespace link_type {
constexpr uint32_t kNull = 0;          // BSD loopback: 4-byte family in the capturing host's byte order
constexpr uint32_t kEthernet = 1;
constexpr uint32_t kPpp = 9;           // PPP, optionally with address and control bytes
constexpr uint32_t kPppSerial = 50;    // PPP in HDLC-like framing (or Cisco HDLC)
constexpr uint32_t kRaw = 101;         // bare IPv4 or IPv6 datagrams
constexpr uint32_t kCHdlc = 104;       // Cisco HDLC
constexpr uint32_t kLoop = 108;        // OpenBSD loopback: 4-byte family in network byte order
constexpr uint32_t kLinuxSll = 113;    // Linux cooked capture, version 1 (tcpdump -i any)
constexpr uint32_t kIpv4 = 228;        // bare IPv4 datagrams
constexpr uint32_t kLinuxSll2 = 276;   // Linux cooked capture, version 2
} // namespace link_type

// True for the link types whose frames the decoder understands.
bool IsSupportedLinkType(uint32_t linkType);
// The libpcap DLT_ value of an open capture as a LINKTYPE_ value.
uint32_t LinkTypeOfDlt(int dlt);
// The registry's name of a supported link type ("EN10MB", "LINUX_SLL", ...), else nothing.
std::optional<std::string> SupportedLinkTypeName(uint32_t linkType);

// What the link header says about the packet behind it.
struct TLinkHeader {
    uint32_t Length = 0;        // bytes of link header before the network-layer packet
    uint16_t EtherType = 0;     // of the packet behind the header as an Ethernet type; 0 if it has none
    bool HasMac = false;        // SourceMac (and for Ethernet DestMac) came from the header
    bool Outgoing = false;      // the header says the capturing host sent the frame (cooked captures)
    TMacAddress SourceMac{};    // all zero where the link has none
    TMacAddress DestMac{};
};

// Decodes the link header of one frame of a supported link type. Fields beyond the captured
// bytes read 0, as everywhere in the decoder.
TLinkHeader DecodeLinkHeader(uint32_t linkType, const ByteReader& frame);
