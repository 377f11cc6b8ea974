// libpcap binding: the library is opened by soname and every function is resolved with dlsym,
// so the programs start (and fall back to the raw socket) on machines without libpcap.
#include "capture/pcap_api.h"

#include "capture/capture_file_reader.h"
#include "capture/naming.h"

#include <pcap/pcap.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>

#include <dlfcn.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Driver buffer of the capture (bytes) and the longest wait of one idle read (milliseconds).
constexpr int kKernelBufferBytes = 1'000'000;
constexpr int kReadTimeoutMs = 100;
// A file has no kernel buffer to empty; one read hands out this many records, so that a replay
// notices a stop request between reads.
constexpr int kFileRecordsPerRead = 1000;

// Every function the binding calls. Types come from the header; addresses only from dlsym.
struct PcapFunctions {
    decltype(&pcap_findalldevs) findalldevs = nullptr;
    decltype(&pcap_freealldevs) freealldevs = nullptr;
    decltype(&pcap_create) create = nullptr;
    decltype(&pcap_set_snaplen) set_snaplen = nullptr;
    decltype(&pcap_set_promisc) set_promisc = nullptr;
    decltype(&pcap_set_timeout) set_timeout = nullptr;
    decltype(&pcap_set_buffer_size) set_buffer_size = nullptr;
    decltype(&pcap_activate) activate = nullptr;
    decltype(&pcap_close) close = nullptr;
    decltype(&pcap_setnonblock) setnonblock = nullptr;
    decltype(&pcap_get_selectable_fd) get_selectable_fd = nullptr;
    decltype(&pcap_dispatch) dispatch = nullptr;
    decltype(&pcap_stats) stats = nullptr;
    decltype(&pcap_geterr) geterr = nullptr;
    decltype(&pcap_lib_version) lib_version = nullptr;
    decltype(&pcap_open_offline) open_offline = nullptr;
    decltype(&pcap_datalink) datalink = nullptr;
    decltype(&pcap_datalink_val_to_name) datalink_val_to_name = nullptr;
};

struct LibraryCloser {
    void operator()(void* library) const { dlclose(library); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

template <typename Function>
bool Resolve(void* library, const char* name, Function& entry)
{
    entry = reinterpret_cast<Function>(dlsym(library, name));
    return entry != nullptr;
}

// A library that lacks any of these is unusable: each is called without a check.
bool ResolveAll(void* library, PcapFunctions& f)
{
    return Resolve(library, "pcap_findalldevs", f.findalldevs) && Resolve(library, "pcap_freealldevs", f.freealldevs) &&
           Resolve(library, "pcap_create", f.create) && Resolve(library, "pcap_set_snaplen", f.set_snaplen) &&
           Resolve(library, "pcap_set_promisc", f.set_promisc) && Resolve(library, "pcap_set_timeout", f.set_timeout) &&
           Resolve(library, "pcap_set_buffer_size", f.set_buffer_size) &&
           Resolve(library, "pcap_activate", f.activate) && Resolve(library, "pcap_close", f.close) &&
           Resolve(library, "pcap_setnonblock", f.setnonblock) &&
           Resolve(library, "pcap_get_selectable_fd", f.get_selectable_fd) &&
           Resolve(library, "pcap_dispatch", f.dispatch) && Resolve(library, "pcap_stats", f.stats) &&
           Resolve(library, "pcap_geterr", f.geterr) && Resolve(library, "pcap_lib_version", f.lib_version) &&
           Resolve(library, "pcap_open_offline", f.open_offline) && Resolve(library, "pcap_datalink", f.datalink) &&
           Resolve(library, "pcap_datalink_val_to_name", f.datalink_val_to_name);
}

// The binding's state, the one piece of process-wide state: the sonames to try, the library
// and its entry points. Loading is serialised; once published, the table never changes, so
// capture threads read it without a lock.
struct PacketApiState {
    std::mutex mutex;
    std::vector<std::string> sonames{std::begin(kPacketLibraryNames), std::end(kPacketLibraryNames)};
    LibraryHandle library;
    PcapFunctions functions;
    std::atomic<const PcapFunctions*> loaded{nullptr};
};

PacketApiState& State()
{
    static PacketApiState state;
    return state;
}

bool LoadLocked(PacketApiState& state)
{
    if (state.loaded.load(std::memory_order_acquire) != nullptr) return true;
    for (const std::string& soname : state.sonames) {
        LibraryHandle library(dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL));
        if (!library) continue;
        PcapFunctions functions;
        if (!ResolveAll(library.get(), functions)) continue;
        state.library = std::move(library);
        state.functions = functions;
        state.loaded.store(&state.functions, std::memory_order_release);
        return true;
    }
    return false;
}

// The loaded entry points, loading on first use; null when the library cannot be loaded.
const PcapFunctions* Api()
{
    PacketApiState& state = State();
    if (const PcapFunctions* functions = state.loaded.load(std::memory_order_acquire)) return functions;
    std::lock_guard lock(state.mutex);
    return LoadLocked(state) ? &state.functions : nullptr;
}

// pcap_findalldevs' list, freed on scope exit.
class DeviceList {
public:
    explicit DeviceList(const PcapFunctions& api) : api_(api)
    {
        char errorBuffer[PCAP_ERRBUF_SIZE] = "";
        if (api_.findalldevs(&devices_, errorBuffer) != 0) {
            devices_ = nullptr;
            failed_ = true;
        }
    }
    ~DeviceList()
    {
        if (devices_ != nullptr) api_.freealldevs(devices_);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    bool Failed() const { return failed_; }
    const pcap_if_t* First() const { return devices_; }
    const pcap_if_t* Find(const std::string& name) const
    {
        for (const pcap_if_t* device = devices_; device != nullptr; device = device->next)
            if (name == device->name) return device;
        return nullptr;
    }

private:
    const PcapFunctions& api_;
    pcap_if_t* devices_ = nullptr;
    bool failed_ = false;
};

// Only network interfaces of the calling thread's network namespace: pseudo-devices ("any",
// "nflog", "nfqueue", "dbus-*", "usbmon*", "bluetooth-monitor") have no interface index, and
// neither do interfaces that libpcap found in sysfs of another namespace.
bool IsNetworkInterface(const pcap_if_t& device)
{
    return device.name != nullptr && if_nametoindex(device.name) != 0;
}

uint32_t Ipv4Of(const sockaddr* address)
{
    if (address == nullptr || address->sa_family != AF_INET) return 0;
    sockaddr_in ipv4{};
    std::memcpy(&ipv4, address, sizeof ipv4);
    return ipv4.sin_addr.s_addr;   // already in wire byte order
}

std::string Trimmed(const char* text)
{
    return std::string(TrimBlanks(text != nullptr ? std::string_view(text) : std::string_view()));
}

struct PcapCloser {
    const PcapFunctions* api = nullptr;
    void operator()(pcap_t* pcap) const { api->close(pcap); }
};
using PcapPtr = std::unique_ptr<pcap_t, PcapCloser>;

} // namespace

struct CaptureHandle {
    PcapPtr pcap;                                   // live captures and files libpcap reads
    std::unique_ptr<TCaptureFileReader> reader;     // files this program reads itself
    uint32_t linkType = link_type::kEthernet;
    const PcapFunctions* api = nullptr;
    std::string adapterName;   // empty for a file
    std::string errorText;
    int selectableFd = -1;
    bool file = false;
};

void CaptureHandleCloser::operator()(CaptureHandle* handle) const
{
    std::unique_ptr<CaptureHandle> owned(handle);
}

namespace {

CaptureHandlePtr MakeHandle(const PcapFunctions& api, PcapPtr pcap)
{
    CaptureHandlePtr handle(std::make_unique<CaptureHandle>().release());
    handle->api = &api;
    handle->pcap = std::move(pcap);
    return handle;
}

struct DispatchTarget {
    TPerPacket perPacket;
    void* user;
    uint32_t linkType;
};

void DeliverRecord(u_char* user, const pcap_pkthdr* header, const u_char* bytes)
{
    const auto* target = reinterpret_cast<const DispatchTarget*>(user);
    TCaptureRecord record;
    // The record header's time stamp is two unsigned 32-bit fields in the capture format.
    record.Seconds = static_cast<uint32_t>(header->ts.tv_sec);
    record.Microseconds = static_cast<uint32_t>(header->ts.tv_usec);
    record.CapturedLength = header->caplen;
    record.WireLength = header->len;
    record.LinkType = target->linkType;
    record.Frame = std::span<const uint8_t>(bytes, header->caplen);
    target->perPacket(target->user, record);
}

int32_t Dispatch(CaptureHandle& handle, int count, DispatchTarget& target)
{
    const int delivered =
        handle.api->dispatch(handle.pcap.get(), count, DeliverRecord, reinterpret_cast<u_char*>(&target));
    if (delivered < 0) {
        handle.errorText = std::string("Read Error: ") + handle.api->geterr(handle.pcap.get());
        return -1;
    }
    return delivered;
}

// Hands out up to count records of a file this program reads itself. Records before damage
// are delivered first; the damage is reported by the read after them.
int32_t ReadParsedFile(CaptureHandle& handle, int count, const DispatchTarget& target)
{
    TCaptureFileReader& reader = *handle.reader;
    TCaptureRecord record;
    int32_t delivered = 0;
    TCaptureFileParser::TStatus status = TCaptureFileParser::TStatus::Record;
    while (delivered < count && (status = reader.Next(record)) == TCaptureFileParser::TStatus::Record) {
        target.perPacket(target.user, record);
        ++delivered;
    }
    if (status == TCaptureFileParser::TStatus::Damaged && delivered == 0) {
        handle.errorText = "Read Error: " + reader.Error();
        return -1;
    }
    return delivered;
}

} // namespace

bool LoadPacketApi()
{
    return Api() != nullptr;
}

bool LoadPacketApiFrom(std::vector<std::string> sonames)
{
    PacketApiState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.loaded.load(std::memory_order_acquire) == nullptr) state.sonames = std::move(sonames);
    return LoadLocked(state);
}

bool IsPacketApiLoaded()
{
    return State().loaded.load(std::memory_order_acquire) != nullptr;
}

std::string PacketApiLoadErrorText()
{
    PacketApiState& state = State();
    std::lock_guard lock(state.mutex);
    return "Cannot load " + (state.sonames.empty() ? std::string("libpcap") : state.sonames.front());
}

int32_t ListAdapters(std::vector<std::string>* nameList, std::vector<std::string>* descList, std::string& errorText)
{
    errorText.clear();
    const PcapFunctions* api = Api();
    if (api == nullptr) {
        errorText = PacketApiLoadErrorText();
        return 0;
    }
    if (nameList == nullptr || descList == nullptr) {
        errorText = "String List not intialised";
        return 0;
    }
    nameList->clear();
    descList->clear();
    const DeviceList devices(*api);
    if (devices.Failed()) {
        errorText = "Failed to get adaptor names";
        return 0;
    }
    for (const pcap_if_t* device = devices.First(); device != nullptr; device = device->next) {
        if (!IsNetworkInterface(*device)) continue;
        nameList->push_back(Trimmed(device->name));
        const std::string description = Trimmed(device->description);
        descList->push_back(description.empty() ? nameList->back() : description);
    }
    return static_cast<int32_t>(nameList->size());
}

int32_t ReadAdapterAddresses(const std::string& adapterName, IPAddrArray& addresses, IPAddrArray& masks,
                             IPAddrArray& broadcasts, std::string& errorText)
{
    errorText.clear();
    addresses.fill(0);
    masks.fill(0);
    broadcasts.fill(0);
    const PcapFunctions* api = Api();
    if (api == nullptr) {
        errorText = PacketApiLoadErrorText();
        return 0;
    }
    const DeviceList devices(*api);
    const pcap_if_t* device = devices.Failed() ? nullptr : devices.Find(adapterName);
    if (device == nullptr || !IsNetworkInterface(*device)) {
        errorText = "Failed to get adaptor names";
        return 0;
    }
    int32_t count = 0;
    for (const pcap_addr_t* entry = device->addresses; entry != nullptr && count < kMaxAdapterAddresses;
         entry = entry->next) {
        if (entry->addr == nullptr || entry->addr->sa_family != AF_INET) continue;
        addresses[static_cast<std::size_t>(count)] = Ipv4Of(entry->addr);
        masks[static_cast<std::size_t>(count)] = Ipv4Of(entry->netmask);
        broadcasts[static_cast<std::size_t>(count)] = Ipv4Of(entry->broadaddr);
        ++count;
    }
    return count;
}

std::string DriverVersionText()
{
    if (Api() == nullptr) return PacketApiLoadErrorText();
    return "Version not available";
}

std::string PacketVersionText()
{
    const PcapFunctions* api = Api();
    if (api == nullptr) return PacketApiLoadErrorText();
    const char* version = api->lib_version();
    return version != nullptr ? version : "";
}

void ReadAdapterMac(const CaptureHandle& handle, std::string& errorText, TMacAddress& mac)
{
    errorText.clear();
    mac.fill(0);
    const PcapFunctions* api = Api();
    if (api == nullptr) {
        errorText = PacketApiLoadErrorText();
        return;
    }
    // The interface's AF_PACKET address in libpcap's list is its link-layer address.
    const DeviceList devices(*api);
    const pcap_if_t* device = devices.Failed() ? nullptr : devices.Find(handle.adapterName);
    for (const pcap_addr_t* entry = device != nullptr ? device->addresses : nullptr; entry != nullptr;
         entry = entry->next) {
        if (entry->addr == nullptr || entry->addr->sa_family != AF_PACKET) continue;
        sockaddr_ll link{};
        std::memcpy(&link, entry->addr, sizeof link);
        if (link.sll_halen != mac.size()) continue;
        std::memcpy(mac.data(), link.sll_addr, mac.size());
        return;
    }
    errorText = "Failed to get adaptor MAC";
}

CaptureHandlePtr OpenCapture(const std::string& adapterName, int32_t snapLength, bool promiscuous,
                             std::string& errorText)
{
    const PcapFunctions* api = Api();
    if (api == nullptr) {
        errorText = PacketApiLoadErrorText();
        return nullptr;
    }
    const std::string openError = "Cannot Open Adapter \"" + adapterName + "\"";
    const std::string filterError = promiscuous ? "Cannot set Device Filter to Promiscuous mode"
                                                : "Cannot set Device Filter to Directed mode";
    char errorBuffer[PCAP_ERRBUF_SIZE] = "";
    PcapPtr pcap(api->create(adapterName.c_str(), errorBuffer), PcapCloser{api});
    if (!pcap || api->set_snaplen(pcap.get(), snapLength) != 0 || api->set_timeout(pcap.get(), kReadTimeoutMs) != 0) {
        errorText = openError;
        return nullptr;
    }
    if (api->set_promisc(pcap.get(), promiscuous ? 1 : 0) != 0) {
        errorText = filterError;
        return nullptr;
    }
    if (api->set_buffer_size(pcap.get(), kKernelBufferBytes) != 0) {
        errorText = "Not enough memory to allocate Driver buffer";
        return nullptr;
    }
    const int status = api->activate(pcap.get());
    if (status < 0) {
        errorText = status == PCAP_ERROR_PROMISC_PERM_DENIED ? filterError : openError;
        return nullptr;
    }
    // Frames of any other link layer would be misread.
    const uint32_t linkType = LinkTypeOfDlt(api->datalink(pcap.get()));
    if (!IsSupportedLinkType(linkType)) {
        errorText = "Cannot determine network type and speed";
        return nullptr;
    }
    // With the kernel's block ring a blocking read waits as long as the link is idle, whatever
    // the time-out; reads are non-blocking and the wait is a bounded poll instead.
    const int fd = api->get_selectable_fd(pcap.get());
    if (fd < 0 || api->setnonblock(pcap.get(), 1, errorBuffer) != 0) {
        errorText = openError;
        return nullptr;
    }
    CaptureHandlePtr handle = MakeHandle(*api, std::move(pcap));
    handle->adapterName = adapterName;
    handle->selectableFd = fd;
    handle->linkType = linkType;
    return handle;
}

CaptureHandlePtr OpenCaptureFile(const std::string& path, std::string& errorText)
{
    std::unique_ptr<TCaptureFileReader> reader;
    std::optional<uint32_t> unsupported;
    std::string readerError;
    switch (TCaptureFileReader::Open(path, reader, readerError, unsupported)) {
    case TCaptureFileReader::TOpened::Yes: {
        CaptureHandlePtr handle(std::make_unique<CaptureHandle>().release());
        handle->file = true;
        handle->reader = std::move(reader);
        return handle;
    }
    case TCaptureFileReader::TOpened::Refused:
        errorText = unsupported ? "unsupported link type " + LinkTypeText(*unsupported) : readerError;
        return nullptr;
    case TCaptureFileReader::TOpened::NotRecognised:
        break;
    }

    // Not a file of the kinds read here (or not readable at all): libpcap says why.
    const PcapFunctions* api = Api();
    if (api == nullptr) {
        errorText = PacketApiLoadErrorText();
        return nullptr;
    }
    char errorBuffer[PCAP_ERRBUF_SIZE] = "";
    PcapPtr pcap(api->open_offline(path.c_str(), errorBuffer), PcapCloser{api});
    if (!pcap) {
        errorText = errorBuffer[0] != '\0' ? errorBuffer : "unreadable capture file";
        return nullptr;
    }
    const uint32_t linkType = LinkTypeOfDlt(api->datalink(pcap.get()));
    if (!IsSupportedLinkType(linkType)) {
        errorText = "unsupported link type " + LinkTypeText(linkType);
        return nullptr;
    }
    CaptureHandlePtr handle = MakeHandle(*api, std::move(pcap));
    handle->file = true;
    handle->linkType = linkType;
    return handle;
}

int32_t ReadCapture(CaptureHandle& handle, int32_t maxPackets, TPerPacket perPacket, void* user)
{
    DispatchTarget target{perPacket, user, handle.linkType};
    if (handle.reader) return ReadParsedFile(handle, maxPackets > 0 ? maxPackets : kFileRecordsPerRead, target);
    if (handle.file) return Dispatch(handle, maxPackets > 0 ? maxPackets : kFileRecordsPerRead, target);

    // Frames left in the ring from an earlier read limited by maxPackets come first; only when
    // none are waiting does the read wait, at most kReadTimeoutMs, for the kernel to hand over
    // a block.
    const int count = maxPackets > 0 ? maxPackets : -1;
    const int32_t delivered = Dispatch(handle, count, target);
    if (delivered != 0) return delivered;
    pollfd waiting{handle.selectableFd, POLLIN, 0};
    const int ready = poll(&waiting, 1, kReadTimeoutMs);
    if (ready <= 0) return 0;   // idle, or interrupted: the caller reads again
    return Dispatch(handle, count, target);
}

void CloseCapture(CaptureHandlePtr& handle)
{
    handle.reset();
}

const std::string& CaptureErrorText(const CaptureHandle& handle)
{
    return handle.errorText;
}

bool IsCaptureFile(const CaptureHandle& handle)
{
    return handle.file;
}

uint32_t CaptureLinkType(const CaptureHandle& handle)
{
    return handle.linkType;
}

std::string LinkTypeText(uint32_t linkType)
{
    if (const auto name = SupportedLinkTypeName(linkType)) return *name;
    // libpcap knows the names of the rest; its numbers equal the file's for all but a few.
    if (const PcapFunctions* api = State().loaded.load(std::memory_order_acquire)) {
        if (const char* name = api->datalink_val_to_name(static_cast<int>(linkType))) return name;
    }
    return std::to_string(linkType);
}

uint64_t CaptureDropCount(CaptureHandle& handle)
{
    if (handle.file || !handle.pcap) return 0;
    pcap_stat statistics{};
    if (handle.api->stats(handle.pcap.get(), &statistics) != 0) return 0;
    return statistics.ps_drop;
}
