// Packet-driver capture component: adapter lists, a capture thread over libpcap, file replay.
#pragma once

#include "capture/date_time.h"
#include "capture/packet_pipeline.h"
#include "capture/pcap_api.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TMonitorPcap;

// Reads the component's open capture on its own thread until asked to stop (live adapter) or
// until the file has ended, running every frame through the component's pipeline.
class TPcapThread {
public:
    explicit TPcapThread(TMonitorPcap& monitor);
    ~TPcapThread();
    TPcapThread(const TPcapThread&) = delete;
    TPcapThread& operator=(const TPcapThread&) = delete;

    void Terminate() { terminated_.store(true, std::memory_order_relaxed); }
    // Waits until the thread has ended; it notices Terminate within one read (about 100 ms).
    void WaitFor();

private:
    void Run();
    void RunLive(CaptureHandle& capture);
    void RunFile(CaptureHandle& capture);
    bool Terminated() const { return terminated_.load(std::memory_order_relaxed); }

    TMonitorPcap& monitor_;
    std::atomic<bool> terminated_{false};
    std::thread thread_;   // last: starts once the members above exist
};

// Captures frames on one adapter (or from a capture file) and raises OnPacketEvent on
// its capture thread for every accepted packet. All members but the counters, KernelDrops,
// CaptureEnded and LastError belong to the host's main thread; settings change only while idle.
// Nothing is thrown: failures leave Connected false and say why in LastError.
class TMonitorPcap : public TPacketPipeline {
public:
    // Two VLAN tags, IPv6, a few extension headers and TCP's first 14 bytes (68 held IPv4's).
    static constexpr int32_t kHeaderSnapLength = 128;
    static constexpr int32_t kPayloadSnapLength = 2000;

    // Lists the adapters and takes the first as MonAdapter.
    TMonitorPcap();
    // Stops a running capture first.
    ~TMonitorPcap() override;

    std::string MonAdapter;
    std::string Addr;        // trimmed at Start; decides what was sent on links without hardware addresses
    std::string AddrMask;    // trimmed and parsed into NumericMask at Start
    bool Promiscuous = false;
    // Runs on the capture thread once a replayed file has ended (or failed to read further).
    std::function<void(TMonitorPcap&)> OnCaptureEnded;

    const std::vector<std::string>& AdapterNameList() const { return adapterNames_; }
    const std::vector<std::string>& AdapterDescList() const { return adapterDescriptions_; }
    const std::string& DriverVersion() const { return driverVersion_; }
    const std::string& PacketVersion() const { return packetVersion_; }
    bool Connected() const { return connected_.load(std::memory_order_acquire); }
    std::string LastError() const;
    const TMacAddress& AdapterMac() const { return adapterMac_; }
    // Frames the kernel dropped because the capture buffer was full; refreshed by the capture
    // thread about every 100 ms and once more at Stop.
    uint64_t KernelDrops() const { return kernelDrops_.load(std::memory_order_relaxed); }
    // True once a replayed file has been read to its end (LastError tells when it ended early).
    bool CaptureEnded() const { return captureEnded_.load(std::memory_order_acquire); }

    bool RefreshAdapters();
    int32_t QueryAdapterAddresses(const std::string& adapterName, std::vector<std::string>& ipList,
                                  std::vector<std::string>& maskList, std::vector<std::string>& broadcastList);

    // Opens MonAdapter and starts the capture thread.
    void Start();
    // Replays a capture file through the same pipeline with the file's own time stamps, as fast
    // as it can be read. ownMac is the hardware address whose frames count as sent (Outbound).
    // The end is signalled by OnCaptureEnded and CaptureEnded; Stop then releases the file.
    void StartFile(const std::string& path, const TMacAddress& ownMac = {});
    // Joins the capture thread (within about 100 ms) and closes the capture; no effect when idle.
    void Stop();

    // The capture thread's per-frame step: one record through the pipeline with the adapter's
    // MAC, its time stamp converted to the local time in force at that moment. Only for the
    // thread that reads the capture.
    void AcceptRecord(const TCaptureRecord& record);

private:
    friend class TPcapThread;

    static void DeliverRecord(void* monitor, const TCaptureRecord& record);
    void PrepareStart();
    void SetLastError(const std::string& text);
    void FinishFile(const std::string& readError);
    void ThreadFinished();

    std::vector<std::string> adapterNames_;
    std::vector<std::string> adapterDescriptions_;
    std::string driverVersion_;
    std::string packetVersion_;
    std::string capturePath_;
    mutable std::mutex errorMutex_;
    std::string lastError_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> captureEnded_{false};
    std::atomic<uint64_t> kernelDrops_{0};
    TMacAddress adapterMac_{};
    // Local time of each time stamp with the offset in force then, so that a capture running
    // across a daylight-saving change keeps storing local times.
    TLocalTimeConverter localTime_;
    CaptureHandlePtr capture_;
    std::unique_ptr<TPcapThread> thread_;
};
