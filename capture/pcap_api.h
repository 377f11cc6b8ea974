// Binding to the packet-capture library (libpcap, loaded at run time): adapters, captures, files.
#pragma once

#include "capture/capture_record.h"
#include "capture/packet_info.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Sonames tried in order: Debian's historical soname first, then the upstream one.
inline constexpr std::string_view kPacketLibraryNames[] = {"libpcap.so.0.8", "libpcap.so.1"};

// At most this many IPv4 entries are reported per adapter.
inline constexpr int32_t kMaxAdapterAddresses = 10;

// IPv4 addresses in wire byte order (first octet in the lowest-addressed byte).
using IPAddrArray = std::array<uint32_t, kMaxAdapterAddresses>;

// Loads the library if it is not loaded yet, trying the configured sonames in order (by default
// kPacketLibraryNames). False when none loads or none offers every function the binding calls;
// a later call tries again. Once loaded, the library stays loaded until the process ends.
bool LoadPacketApi();

// Replaces the sonames to try (tests, or a host that ships its own build) and tries them at once.
// Has no effect on a library that is already loaded.
bool LoadPacketApiFrom(std::vector<std::string> sonames);

bool IsPacketApiLoaded();

// "Cannot load <first soname>": the text every operation reports when the library is missing.
std::string PacketApiLoadErrorText();

// Adapter names and descriptions (a missing description reads as the name), network interfaces
// only: pseudo-devices such as "any", "nflog" or "dbus-system" are left out. Returns the number
// of names; either list absent gives "String List not intialised".
int32_t ListAdapters(std::vector<std::string>* nameList, std::vector<std::string>* descList, std::string& errorText);

// The adapter's IPv4 addresses with their masks and broadcast addresses (0 when the interface has
// none), at most kMaxAdapterAddresses. Returns the count.
int32_t ReadAdapterAddresses(const std::string& adapterName, IPAddrArray& addresses, IPAddrArray& masks,
                             IPAddrArray& broadcasts, std::string& errorText);

std::string DriverVersionText();   // no separate driver here: "Version not available"
std::string PacketVersionText();   // the library's own version text

// One open capture: a live adapter or a capture file.
struct CaptureHandle;
struct CaptureHandleCloser {
    void operator()(CaptureHandle* handle) const;
};
using CaptureHandlePtr = std::unique_ptr<CaptureHandle, CaptureHandleCloser>;

// The hardware address of the adapter behind an open live capture; 6 zero bytes and "Failed to
// get adaptor MAC" when the adapter has none.
void ReadAdapterMac(const CaptureHandle& handle, std::string& errorText, TMacAddress& mac);

// Opens an adapter for capture with the given snap length, promiscuous or directed. Adapters
// whose link type the decoder does not know are refused. Reads never block for longer than
// about 100 ms. Null and errorText set on failure.
CaptureHandlePtr OpenCapture(const std::string& adapterName, int32_t snapLength, bool promiscuous,
                             std::string& errorText);

// Opens a capture file. Classic pcap and pcapng files are read from a memory map by this
// program's own bounds-checked reader (pcapng interfaces may differ in link type); any other
// content goes to libpcap. A file whose link type the decoder does not know is refused with
// "unsupported link type NAME". Null and errorText set on failure.
CaptureHandlePtr OpenCaptureFile(const std::string& path, std::string& errorText);

using TPerPacket = void (*)(void* user, const TCaptureRecord& record);

// One read: the frames that are waiting (live: at most one kernel buffer's worth, after waiting
// up to 100 ms for the first; file: the next records), each handed to perPacket in order, with
// its link type. A record's Frame is valid only during its perPacket call.
// maxPackets 0 means all of one read. Returns the number delivered, 0 when a live read found the
// link idle or a file has ended, or -1 with the handle's error text set (a damaged file: after
// every record before the damage has been delivered).
int32_t ReadCapture(CaptureHandle& handle, int32_t maxPackets, TPerPacket perPacket, void* user);

// Closes the capture and sets the handle to none; nothing happens for a null handle.
void CloseCapture(CaptureHandlePtr& handle);

const std::string& CaptureErrorText(const CaptureHandle& handle);
bool IsCaptureFile(const CaptureHandle& handle);
// The link type of a live capture or classic pcap file (pcapng records carry their own).
uint32_t CaptureLinkType(const CaptureHandle& handle);
// "EN10MB", "LINUX_SLL", ...: the name of a link type, or its number when it has none.
std::string LinkTypeText(uint32_t linkType);
// Frames the kernel dropped for this capture since it was opened because its buffer was full
// (0 for files). Call only from the thread that reads the capture.
uint64_t CaptureDropCount(CaptureHandle& handle);
