// Fuzzes capture-file reading: arbitrary bytes opened as a pcap/pcapng file through the binding,
// every record run through the decoding pipeline as the replay does.
#include "capture/monitor_pcap.h"
#include "support/capture_file_writer.h"
#include "support/traffic_stream.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

void WriteSeeds(const std::string& folder)
{
    frames::StreamOptions options;
    options.Conversations = 50;
    frames::TrafficStream stream(options);
    std::vector<capfile::Record> records;
    for (int i = 0; i < 12; ++i) {
        const frames::StreamFrame& frame = stream.Next();
        records.push_back({frame.Seconds, frame.Microseconds, frame.WireLength, frame.Bytes});
    }
    records[3].Bytes.resize(40);   // cut by a snap length
    records.push_back({7, 999'999, 14, frames::EthernetFrame({1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, 0x0806, {}, false)});
    capfile::WriteFile(folder + "/stream.pcap", capfile::PcapBytes(records));
    capfile::WriteFile(folder + "/stream.pcapng", capfile::PcapngBytes(records));
    capfile::WriteFile(folder + "/raw.pcap", capfile::PcapBytes({records[0]}, capfile::kLinkRaw));
}

// One in-memory file reused for every input; libpcap opens it by its /proc path.
int InputFile()
{
    static const int fd = memfd_create("capture-file-fuzz", MFD_CLOEXEC);
    return fd;
}

// Not started: the records are fed to its per-frame step directly, as its capture thread would.
TMonitorPcap& Monitor()
{
    static TMonitorPcap monitor;
    return monitor;
}

void AcceptRecord(void* monitor, const TCaptureRecord& record)
{
    if (record.Frame.size() != record.CapturedLength) __builtin_trap();
    static_cast<TMonitorPcap*>(monitor)->AcceptRecord(record);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("TRAF_FUZZ_WRITE_SEEDS")) WriteSeeds(folder);
    if (!LoadPacketApi() || InputFile() < 0) std::abort();
    Monitor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = InputFile();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

    std::string error;
    CaptureHandlePtr capture = OpenCaptureFile("/proc/self/fd/" + std::to_string(fd), error);
    if (!capture) {
        if (error.empty()) __builtin_trap();   // a failure always says why
        return 0;
    }
    TMonitorPcap& monitor = Monitor();
    monitor.IgnoreData = size % 2 == 0;
    monitor.IgnoreNonIP = size % 5 == 0;
    monitor.OnPacketEvent = [](TPacketPipeline&, TPacketInfo& info) {
        if (info.Payload.size() > static_cast<std::size_t>(std::max(info.PayloadLen, 0))) __builtin_trap();
    };
    const int32_t maxPackets = size % 3 == 0 ? 1 : 0;
    int32_t delivered = 0;
    while ((delivered = ReadCapture(*capture, maxPackets, AcceptRecord, &monitor)) > 0) {
        if (maxPackets > 0 && delivered > maxPackets) __builtin_trap();
    }
    if (delivered < 0 && CaptureErrorText(*capture).empty()) __builtin_trap();
    CloseCapture(capture);
    return 0;
}
