// Packet-driver capture: opening an adapter or file, the capture thread, and its per-frame step.
#include "capture/monitor_pcap.h"

#include "capture/date_time.h"
#include "capture/naming.h"

#include <chrono>
#include <climits>

namespace {

// How often the capture thread refreshes the kernel's drop count, and how long it pauses after
// a failed read before retrying (a vanished interface must not turn the thread into a spin).
constexpr auto kDropRefreshInterval = std::chrono::milliseconds(100);
constexpr auto kReadFailurePause = std::chrono::milliseconds(100);

} // namespace

TPcapThread::TPcapThread(TMonitorPcap& monitor) : monitor_(monitor), thread_([this] { Run(); }) {}

TPcapThread::~TPcapThread()
{
    Terminate();
    WaitFor();
}

void TPcapThread::WaitFor()
{
    if (thread_.joinable()) thread_.join();
}

void TPcapThread::Run()
{
    CaptureHandle* capture = monitor_.capture_.get();
    if (capture == nullptr) return;
    if (IsCaptureFile(*capture))
        RunFile(*capture);
    else
        RunLive(*capture);
}

void TPcapThread::RunLive(CaptureHandle& capture)
{
    auto nextDropRefresh = std::chrono::steady_clock::now();
    while (!Terminated()) {
        // A failed read is retried; the capture's own error text records why it failed.
        if (ReadCapture(capture, 0, &TMonitorPcap::DeliverRecord, &monitor_) < 0)
            std::this_thread::sleep_for(kReadFailurePause);
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextDropRefresh) {
            monitor_.kernelDrops_.store(CaptureDropCount(capture), std::memory_order_relaxed);
            nextDropRefresh = now + kDropRefreshInterval;
        }
    }
}

void TPcapThread::RunFile(CaptureHandle& capture)
{
    while (!Terminated()) {
        const int32_t delivered = ReadCapture(capture, 0, &TMonitorPcap::DeliverRecord, &monitor_);
        if (delivered > 0) continue;
        monitor_.FinishFile(delivered < 0 ? CaptureErrorText(capture) : std::string());
        return;
    }
}

TMonitorPcap::TMonitorPcap()
    : driverVersion_(DriverVersionText()), packetVersion_(PacketVersionText())
{
    if (RefreshAdapters()) MonAdapter = adapterNames_.front();
}

TMonitorPcap::~TMonitorPcap()
{
    Stop();
}

std::string TMonitorPcap::LastError() const
{
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

void TMonitorPcap::SetLastError(const std::string& text)
{
    std::lock_guard lock(errorMutex_);
    lastError_ = text;
}

bool TMonitorPcap::RefreshAdapters()
{
    std::string error;
    const int32_t count = ListAdapters(&adapterNames_, &adapterDescriptions_, error);
    SetLastError(error);
    return count > 0;
}

int32_t TMonitorPcap::QueryAdapterAddresses(const std::string& adapterName, std::vector<std::string>& ipList,
                                            std::vector<std::string>& maskList,
                                            std::vector<std::string>& broadcastList)
{
    ipList.clear();
    maskList.clear();
    broadcastList.clear();
    IPAddrArray addresses{}, masks{}, broadcasts{};
    std::string error;
    const int32_t count = ReadAdapterAddresses(adapterName, addresses, masks, broadcasts, error);
    SetLastError(error);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        ipList.push_back(IpToText(addresses[i]));
        maskList.push_back(IpToText(masks[i]));
        broadcastList.push_back(IpToText(broadcasts[i]));
    }
    return count;
}

// The steps every start shares: settings read once, counters zeroed, a fresh local-time converter
// (it follows daylight-saving changes and clock steps during the capture).
void TMonitorPcap::PrepareStart()
{
    Addr = std::string(TrimBlanks(Addr));
    AddrMask = std::string(TrimBlanks(AddrMask));
    NumericMask = AddrMask.empty() ? 0 : TextToIp(AddrMask);
    LocalAddress = Addr.empty() ? 0 : TextToIp(Addr);
    ResetCounters();
    kernelDrops_.store(0, std::memory_order_relaxed);
    captureEnded_.store(false, std::memory_order_relaxed);
    localTime_ = TLocalTimeConverter();
    connected_.store(false, std::memory_order_release);
}

void TMonitorPcap::Start()
{
    if (adapterNames_.empty() || MonAdapter.empty()) {
        SetLastError("No Adaptors Found to Monitor");
        return;
    }
    if (Connected() || capture_) {
        SetLastError("PCap Driver Already Running");
        return;
    }
    PrepareStart();
    std::string error;
    const std::string adapter = MonAdapter.substr(0, MonAdapter.find('\0'));
    capture_ = OpenCapture(adapter, IgnoreData ? kHeaderSnapLength : kPayloadSnapLength, Promiscuous, error);
    if (!capture_) {
        SetLastError(error);
        return;
    }
    // Without the MAC every frame counts as received; capture still runs.
    ReadAdapterMac(*capture_, error, adapterMac_);
    if (!error.empty()) SetLastError(error);
    capturePath_.clear();
    thread_ = std::make_unique<TPcapThread>(*this);
    connected_.store(true, std::memory_order_release);
}

void TMonitorPcap::StartFile(const std::string& path, const TMacAddress& ownMac)
{
    if (Connected() || capture_) {
        SetLastError("PCap Driver Already Running");
        return;
    }
    PrepareStart();
    std::string error;
    capture_ = OpenCaptureFile(path, error);
    if (!capture_) {
        SetLastError("Cannot open capture file \"" + path + "\": " + error);
        return;
    }
    adapterMac_ = ownMac;
    capturePath_ = path;
    thread_ = std::make_unique<TPcapThread>(*this);
    connected_.store(true, std::memory_order_release);
}

void TMonitorPcap::Stop()
{
    connected_.store(false, std::memory_order_release);
    if (thread_) {
        thread_->Terminate();
        thread_->WaitFor();
        thread_.reset();
        ThreadFinished();
    }
    if (capture_) CloseCapture(capture_);
}

// Runs on the main thread once the capture thread has ended, so the capture can be closed.
void TMonitorPcap::ThreadFinished()
{
    connected_.store(false, std::memory_order_release);
    if (!capture_) return;
    if (!IsCaptureFile(*capture_)) kernelDrops_.store(CaptureDropCount(*capture_), std::memory_order_relaxed);
    CloseCapture(capture_);
}

// Runs on the capture thread after the last record of a file.
void TMonitorPcap::FinishFile(const std::string& readError)
{
    if (!readError.empty()) SetLastError("Cannot read capture file \"" + capturePath_ + "\": " + readError);
    captureEnded_.store(true, std::memory_order_release);
    if (OnCaptureEnded) OnCaptureEnded(*this);
}

void TMonitorPcap::DeliverRecord(void* monitor, const TCaptureRecord& record)
{
    static_cast<TMonitorPcap*>(monitor)->AcceptRecord(record);
}

void TMonitorPcap::AcceptRecord(const TCaptureRecord& record)
{
    // A wire length beyond int32 is no real frame; it is treated as 0 and dropped.
    const int32_t wireLength = record.WireLength > INT32_MAX ? 0 : static_cast<int32_t>(record.WireLength);
    AcceptFrame(record.Frame, wireLength, localTime_.ToDateTime(record.Seconds, record.Microseconds), adapterMac_,
                record.LinkType);
}
