// The collector without its window: capture lifecycle, accounting, minute flush and upkeep.
#pragma once

#include "capture/host_resolver.h"
#include "capture/traffic_class.h"
#include "collector/command_line.h"
#include "collector/flush_clock.h"
#include "collector/flush_writer.h"
#include "common/local_prefix_list.h"
#include "collector/maintenance.h"
#include "collector/notice.h"
#include "collector/packet_log.h"
#include "collector/recent_traffic.h"
#include "common/easy_reg.h"
#include "storage/collector_lock.h"
#include "storage/traffic_store.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;
class TMonitorPcap;
class TMonitorSocket;
class TPacketPipeline;

// One point of the live chart: bytes counted in one flush interval, or in one second of the
// interval before the first flush.
struct TChartPoint {
    double X = 0;
    int64_t Y = 0;
    std::string Label;   // time of day: "hh:nn" for an interval, "hh:nn:ss" for a second
};

// The options the window keeps in hidden controls; their starting states are the window's.
struct TMonitorOptions {
    bool UseWinPCap = true;     // packet driver; false: raw socket
    bool IgnoreData = false;
    bool FullData = false;
    bool IgnoreNonIp = true;
    bool Promiscuous = true;
    bool IgnoreLAN = false;
    std::string IpMask = "255.255.255.0";
};

// Everything the collector window does, without widgets: it owns the aggregator, both capture
// components, the local prefix list, the database connections and the settings store. A window
// (or the headless entry) arranges controls over it and calls it on the main thread; packets are
// accounted on the capture thread under a lock, flushes are written on a writer thread, and the
// host-name fill, the purge and the daily summaries' catch-up run on a maintenance worker.
class TCollectorEngine : public QObject {
    Q_OBJECT

public:

    struct TConfig {
        std::string DatabasePath;                  // empty: apppath + "ovethpacket.sqlite"
        std::string PrefixesPath;                  // empty: apppath + "kestromip.txt"
        std::filesystem::path SettingsFolder;      // empty: the system's hive folder
        bool Lookups = true;                       // reverse lookups of the aggregator's hosts
        bool KeepLog = false;                      // a window drains the packet log
        bool ShowRecentTraffic = false;            // a window shows the recent traffic: read after each flush
        // StatusMessage in the interface's language (a window); else in English (the log).
        bool TranslatedMessages = false;
        std::chrono::milliseconds TickInterval{1000};
        std::chrono::milliseconds FillInterval{180'000};
        std::chrono::milliseconds PurgeInterval{300'000};
        std::chrono::milliseconds SummaryInterval{15'000};   // the daily summaries' catch-up
        // Records the aggregator may hold. Reaching it flushes at once (an early flush), so that a
        // flood of new addresses or ports cannot fill memory; 0: no limit.
        int64_t KeyBudget = kDefaultKeyBudget;
        TStoreOptions Database;
        THostResolver* Resolver = nullptr;         // null: the system's resolver
        std::vector<std::string> PacketLibraryNames; // empty: the usual sonames of the capture library
        std::function<double()> Now;               // null: the system clock
        // A missing prefix file is an error (headless): every row would be stored as "in". The
        // window takes it as an empty list, as the file's own rules say, and warns.
        bool RequirePrefixFile = false;
        // The purge's clocks (wall and monotonic); null: the system's. Tests give fake ones.
        std::shared_ptr<TPurgeClock> PurgeClock;
        // --ipv4-only: IPv6 is not decoded whatever the setting ipv6 says.
        bool Ipv4Only = false;
    };

    explicit TCollectorEngine(TConfig config, QObject* parent = nullptr);
    ~TCollectorEngine() override;

    // The window's creation steps: settings, prefix file, database, components, adapter and
    // address lists, and, when autoStart is set and monitoreth names an adapter, the start.
    // Problems are reported through StatusMessage.
    void FormCreate(bool autoStart);
    // The time of day the engine goes by (a TDateTime): the config's clock, else the system's.
    double Now() const;
    // Why the remembered adapter (monitoreth) could not be read, as StatusMessage said it; empty
    // when it could.
    const QString& RememberedAdapterProblem() const { return rememberedAdapterProblem_; }
    bool DatabaseOpened() const { return databaseOpened_; }
    // False when the prefix file exists but cannot be read, or is missing where it is required.
    bool PrefixesRead() const { return prefixesRead_; }
    const std::string& DatabasePath() const { return databasePath_; }
    // The database as the window and the log name it: a URI's password replaced.
    const std::string& DatabaseName() const { return databaseName_; }
    // Why the database did not open at start (empty when it did, or when it only waits for a lock).
    const std::string& DatabaseProblem() const { return databaseProblem_; }
    const std::string& PrefixesPath() const { return prefixesPath_; }
    // False when the capture library could not be loaded: capture then runs through the raw
    // socket whatever UseWinPCap says (said once, at creation).
    bool PacketApiLoaded() const { return pcap_ != nullptr; }

    // Adapter list (descriptions shown, names used) and the selected adapter.
    const std::vector<std::string>& AdapterNames() const;
    const std::vector<std::string>& AdapterDescriptions() const;
    int AdapterIndex() const { return adapterIndex_; }
    // The user picks an adapter: its addresses replace the local address list when it has any.
    void AdapterListClick(int index);
    // The local address list and its selection (-1: none, as after typing into the box).
    const std::vector<std::string>& MonIpList() const { return monIpList_; }
    int MonIpIndex() const { return monIpIndex_; }
    void SetMonIpIndex(int index) { monIpIndex_ = index; }
    // Selects a local address to capture on, adding it to MonIpList when the list (the host's
    // IPv4 addresses) lacks it: the IPv6 address of an interface without IPv4, say.
    void SelectMonIp(const std::string& address);

    // The hidden options. A start copies them: the capture that runs never reads this struct,
    // so a window may change it at any time; a change takes effect at the next start.
    TMonitorOptions Options;
    // The copy the running (or last) capture was started with.
    const TMonitorOptions& RunOptions() const { return runOptions_; }
    // IPv6 is decoded and counted: the setting ipv6 (default on) as read at start, unless the
    // configuration says IPv4 only.
    bool CountsIpv6() const { return countsIpv6_; }

    // The start/stop button. Throws TEasyRegException when monitoreth cannot be stored, before
    // anything else changes. A failed start leaves the reason in MonitorError.
    void doMonitorClick();
    bool MonitoringActive() const { return monitoringActive_; }
    const std::string& MonitorError() const { return monitorError_; }
    // The window closes: capture stops and what the aggregator holds goes to the writer.
    void FormClose();
    // The program ends without a window: capture stops, what the aggregator holds is flushed,
    // and every flush is written or given up after `patience` of failures. The reports of the
    // last flushes are delivered before it returns. Returns every row lost during the run.
    TRowsLost ShutDown(std::chrono::milliseconds patience);
    // The same for a window, without blocking its event loop: ShutDownProgress every 100 ms
    // while the writer works, then ShutDownFinished once it is done or has kept failing for
    // `patience`.
    void BeginShutDown(std::chrono::milliseconds patience);

    // The one-second tick and the flush it drives.
    void TimerTimer();
    int32_t FlushTickCount() const { return tickCounter_.FlushTickCount(); }
    void FlushTraffic();

    // The packet handler of both capture components; runs on the capture thread.
    void HandlePacket(const TPacketInfo& packet);

    // Live display.
    // The packets waiting for the log, in exchange for batch's earlier storage.
    void DrainLog(TPacketLogBatch& batch);
    // The live chart. Its history (ChartPoints) holds 30 intervals, zeros from the last press
    // until flushes replace them. Until the first flush after a press the chart shows the
    // current interval second by second instead (SecondPoints, X from 0, one point per tick), so
    // that a start shows traffic at once rather than a flat line for a minute.
    const std::vector<TChartPoint>& ChartPoints() const { return chart_; }
    const std::vector<TChartPoint>& SecondPoints() const { return seconds_; }
    bool ChartShowsSeconds() const { return secondsShown_ && !seconds_.empty(); }
    const std::vector<TRecentTrafficRow>& RecentTraffic() const { return recentTraffic_; }
    int64_t TotSendBytes() const;
    int64_t TotRecvBytes() const;
    int64_t TotSendPackets() const;
    int64_t TotRecvPackets() const;
    // Frames refused since the start for an IPv4 header that is not one.
    int64_t MalformedFrames() const;
    uint64_t KernelDrops() const;

    TFlushWriter& Writer() { return *writer_; }
    // Rows handed to the writer and not yet written (0 before FormCreate made the writer).
    std::size_t RowsWaiting() const { return writer_ ? writer_->PendingRows() : 0; }
    TEasyReg& Settings() { return settings_; }
    // Runs fn with the aggregator locked (reads for display and tests).
    void WithTraffic(const std::function<void(TTrafficClass&)>& fn);

signals:
    // A problem or event worth one line on the status bar or stderr.
    void StatusMessage(const QString& text);
    void MonitoringChanged(bool active);
    void ChartChanged();
    void RecentTrafficChanged();
    // A flush reached the database: its rows, the packets they count, and whether the key
    // budget made it early.
    void FlushWritten(qulonglong rows, qulonglong packets, bool early);
    void ShutDownProgress(qulonglong rowsWaiting, const QString& lastError);
    void ShutDownFinished(qulonglong rowsNotWritten);

private:
    const TPacketPipeline* ChosenComponent() const;
    template <typename Counter>
    Counter ChosenCounter(Counter (TPacketPipeline::*read)() const) const;
    void ReadPrefixFile();
    void OpenDatabase();
    void CreateComponents();
    void FillLocalAddresses();
    void RestartChart();
    void StartCapture();
    void StartPacketDriver();
    void StartRawSocket();
    void StopCapture();
    void OnFlushReport(TFlushReport& report);
    void SubmitEarlyFlush(TTrafficSnapshot snapshot);
    // The flush's snapshot-and-reset, the snapshot queued for the writer; with a chart point
    // for a minute flush, without one for a press (which restarts the chart). True when it added
    // a chart point (nothing is added for an interval without traffic).
    bool HandOverHeldTraffic(bool chartPoint);
    // The tick's point of the per-second chart: the bytes accounted since the previous tick.
    void AddSecondPoint();
    void CheckShutDown();
    void Report(const TNotice& notice);
    std::string SettingText(const char* name);

    TConfig config_;
    // Held from the first change to the database until the engine goes; declared before every
    // connection's owner, so that it is released after all of them.
    TCollectorLock lock_;
    TEasyReg settings_;
    std::string appPath_;
    std::string databasePath_;
    std::string databaseName_;
    std::string databaseProblem_;
    bool writesFailing_ = false;   // the latest flush report was a failure: the next success is news
    std::string prefixesPath_;
    TLocalPrefixList prefixes_;
    std::unique_ptr<TTrafficStore> database_;   // main thread's connection
    bool databaseOpened_ = false;
    bool prefixesRead_ = true;
    QString rememberedAdapterProblem_;

    std::unique_ptr<TAsyncReverseLookup> lookup_;
    std::mutex trafficMutex_;                       // accounting against snapshot and reset
    TTrafficClass traffic_;
    // Bytes of early flushes since the last chart point; changed with the aggregator, under its
    // lock, so that the two together always hold every byte of the interval.
    int64_t earlyBytes_ = 0;
    std::unique_ptr<TPacketLogQueue> log_;
    std::unique_ptr<TMonitorSocket> socket_;
    std::unique_ptr<TMonitorPcap> pcap_;
    QSocketNotifier* socketNotifier_ = nullptr;
    std::vector<std::string> noAdapters_;

    int adapterIndex_ = -1;
    std::vector<std::string> monIpList_;
    int monIpIndex_ = -1;
    std::vector<std::string> adapterAddrList_, adapterMaskList_, adapterBcastList_;
    bool monitoringActive_ = false;
    TMonitorOptions runOptions_;                    // read by the capture thread while it runs
    bool countsIpv6_ = true;
    std::string monitorError_;

    TFlushTickCounter tickCounter_;
    std::vector<TChartPoint> chart_;
    std::vector<TChartPoint> seconds_;
    bool secondsShown_ = false;                     // from a press until the next flush
    int64_t countedAtLastTick_ = 0;                 // the interval's bytes at the previous tick
    std::vector<TRecentTrafficRow> recentTraffic_;
    QTimer* tickTimer_ = nullptr;
    QTimer* shutDownTimer_ = nullptr;
    std::chrono::milliseconds shutDownPatience_{0};

    std::unique_ptr<TFlushWriter> writer_;
    std::unique_ptr<TMaintenance> maintenance_;
};

// The resolver for the command line's lookups: null (the system's) with lookups on; with them off
// one that answers no name, so that nothing is asked of the network, not even by the host-name
// fill (hosts then keep their empty names).
THostResolver* ResolverFor(const TCollectorOptions& options);

// The engine's settings the command line gives, the same for the window and the headless mode
// (each then adds its own: the window its log and recent traffic, headless the required prefix
// file).
TCollectorEngine::TConfig EngineConfig(const TCollectorOptions& options);

