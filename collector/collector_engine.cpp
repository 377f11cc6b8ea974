// The collector engine: the window's handlers and timers without the window.
#include "collector/collector_engine.h"

#include "capture/date_time.h"
#include "capture/monitor_pcap.h"
#include "capture/monitor_socket.h"
#include "capture/naming.h"
#include "capture/pcap_api.h"
#include "collector/local_addresses.h"
#include "storage/database_name.h"
#include "storage/traffic_store.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

// The interval chart holds this many points. RestartChart fills all of them, and
// HandOverHeldTraffic drops the oldest point before it adds one, so the count stays at 30 once the
// chart has been restarted.
constexpr int kChartPoints = 30;

// When the configuration names no resolver, the system resolver is used. EngineConfig leaves
// Resolver null exactly when lookups are on.
THostResolver& ResolverOf(const TCollectorEngine::TConfig& config)
{
    return config.Resolver != nullptr ? *config.Resolver : SystemResolver();
}

// monitoreth as an adapter index: a decimal number, else nothing.
std::optional<int> ParseAdapterIndex(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [position, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || position != end) return std::nullopt;
    return value;
}

} // namespace

// traffic_ gets the lookup object, or null when Lookups is off. The lookup's completion callback
// only queues a call into this object's thread, where PollLookups runs under the same lock as
// packet accounting.
TCollectorEngine::TCollectorEngine(TConfig config, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      settings_(config_.SettingsFolder),
      lookup_(config_.Lookups ? std::make_unique<TAsyncReverseLookup>(
                                    ResolverOf(config_),
                                    [this] {
                                        // The callback may fire away from the engine's thread.
                                        // Queuing it means the aggregator is only polled from the
                                        // thread that owns the engine.
                                        QMetaObject::invokeMethod(
                                            this,
                                            [this] {
                                                // HandlePacket can account packets on the capture
                                                // thread at the same moment, so the poll must hold
                                                // trafficMutex_.
                                                std::lock_guard lock(trafficMutex_);
                                                traffic_.PollLookups();
                                            },
                                            Qt::QueuedConnection);
                                    })
                              : nullptr),
      traffic_(lookup_.get())
{
    // The packet log exists only with KeepLog. HandlePacket and DrainLog both test log_ before
    // they use it.
    if (config_.KeepLog) log_ = std::make_unique<TPacketLogQueue>();
}

TCollectorEngine::~TCollectorEngine()
{
    // Capture is stopped before any member goes, so no packet callback can reach HandlePacket on a
    // half-destroyed engine.
    StopCapture();
}

double TCollectorEngine::Now() const
{
    // When config_.Now is set, it replaces the system clock for every time the engine stamps, such
    // as chart labels and flush batch times.
    return config_.Now ? config_.Now() : NowDateTime();
}

void TCollectorEngine::Report(const TNotice& notice)
{
    // TranslatedMessages chooses between the translated text and the English form of the same
    // notice.
    emit StatusMessage(config_.TranslatedMessages ? notice.Translated() : QString::fromStdString(notice.English()));
}

std::string TCollectorEngine::SettingText(const char* name)
{
    // A failed settings read is reported and then treated as an empty value. Callers therefore
    // fall back as if the setting were absent: an empty monitoreth means adapter 0, and an empty
    // dburl means the file beside the program.
    try {
        return settings_.ReadRegString(name);
    } catch (const std::exception& error) {
        Report(TNotice(QT_TRANSLATE_NOOP("TNotice", "設定：%1"), "Settings: %1").Arg(error.what()));
        return {};
    }
}

void TCollectorEngine::FormCreate(bool autoStart)
{
    appPath_ = SettingText("apppath");
    // Ipv4Only wins outright: the ipv6 setting is then not even read. Otherwise the setting
    // decides, and a value it refuses leaves IPv6 counted.
    countsIpv6_ = !config_.Ipv4Only;
    if (countsIpv6_) {
        const std::string ipv6 = SettingText("ipv6");
        if (const std::optional<bool> on = ParseIpv6Setting(ipv6)) {
            countsIpv6_ = *on;
        } else {
            Report(TNotice(QT_TRANSLATE_NOOP("TNotice", "設定 ipv6 的值 \"%1\" 不被接受：只能是 1 或 0（on 或 off）；仍然計算 IPv6"),
                                   "ipv6 \"%1\" is refused: it must be 1 or 0 (on or off); IPv6 is counted")
                               .Arg(ipv6));
        }
    }
    // This sets prefixesRead_, which the next line tests before anything is opened.
    ReadPrefixFile();
    // Nothing is opened, let alone created, for a run that cannot classify its rows.
    if (!prefixesRead_ && config_.RequirePrefixFile) return;
    // This creates the store, the writer, the maintenance worker and the tick timer. When the
    // prefix check returns early, none of them exist, which is why HandOverHeldTraffic tests
    // writer_.
    OpenDatabase();
    // This must run before the adapter block below, which needs pcap_. pcap_ stays null when no
    // capture library loads.
    CreateComponents();
    FillLocalAddresses();

    // How the remembered adapter is chosen, with three adapters: an empty setting gives adapter 0,
    // "2" gives 2, "5" gives -1 (later refused as "No adapter selected"), and "x" keeps the index
    // and blocks the automatic start.
    std::optional<int> remembered;
    bool rememberedReadable = true;
    if (pcap_ && !pcap_->AdapterNameList().empty()) {
        const std::string monitoreth = SettingText("monitoreth");
        if (monitoreth.empty()) {
            adapterIndex_ = 0;
        } else if ((remembered = ParseAdapterIndex(monitoreth))) {
            const bool inRange = *remembered >= 0 && *remembered < static_cast<int>(pcap_->AdapterNameList().size());
            adapterIndex_ = inRange ? *remembered : -1;
        } else {
            rememberedReadable = false;
            const TNotice problem = TNotice(QT_TRANSLATE_NOOP("TNotice", "設定 monitoreth 不是數字：\"%1\""),
                                            "monitoreth is not a number: \"%1\"")
                                        .Arg(monitoreth);
            // The translated text is kept as well as reported, so it can still be shown after the
            // status line has moved on.
            rememberedAdapterProblem_ = problem.Translated();
            Report(problem);
        }
    }
    // Every run starts idle. Only doMonitorClick below, through StartCapture, sets this to true.
    monitoringActive_ = false;
    // There is no automatic start after an unreadable adapter setting, a database that failed
    // outright, or a caller that asked for none. A database that is only busy still counts as
    // opened.
    if (!rememberedReadable || !databaseOpened_ || !autoStart) return;
    // Only a stored adapter choice starts capture by itself. A first run with nothing stored waits
    // for a press.
    if (!SettingText("monitoreth").empty()) {
        // The address box shows the addresses of the adapter that is captured, as a choice of
        // that adapter in the list would.
        AdapterListClick(adapterIndex_);
        // StartCapture keeps capture errors in monitorError_ itself. What reaches this handler
        // comes from elsewhere in the press, such as the settings write that doMonitorClick does
        // first.
        try {
            doMonitorClick();
        } catch (const std::exception& error) {
            Report(TNotice(QT_TRANSLATE_NOOP("TNotice", "無法開始監視：%1"), "Could not start monitoring: %1").Arg(error.what()));
        }
    }
}

void TCollectorEngine::ReadPrefixFile()
{
    // Without --prefixes, the file is kestromip.txt under the apppath setting.
    prefixesPath_ = config_.PrefixesPath.empty() ? appPath_ + "kestromip.txt" : config_.PrefixesPath;
    const TLocalPrefixList::TFileState state = prefixes_.Load(prefixesPath_);
    // Read gives true. Missing gives true only when the file is optional. Unreadable always gives
    // false, yet FormCreate stops only when the file is required, so an unreadable optional file
    // still lets the run go on.
    prefixesRead_ = state == TLocalPrefixList::TFileState::Read ||
                    (state == TLocalPrefixList::TFileState::Missing && !config_.RequirePrefixFile);
    if (state == TLocalPrefixList::TFileState::Unreadable) {
        Report(TNotice(QT_TRANSLATE_NOOP("TNotice", "無法讀取本機網段檔 %1"), "Cannot read the local prefix file %1")
                           .Arg(prefixesPath_));
    } else if (state == TLocalPrefixList::TFileState::Missing && config_.RequirePrefixFile) {
        Report(TNotice(QT_TRANSLATE_NOOP("TNotice", "本機網段檔 %1 不存在"), "The local prefix file %1 does not exist")
                           .Arg(prefixesPath_));
    } else if (prefixes_.ListsNoNetwork()) {
        // Not an error (a network of outside hosts only is possible), but rarely meant.
        const TNotice missing(QT_TRANSLATE_NOOP("TNotice", "本機網段檔 %1 不存在：每一列流量都會記為 \"in\""),
                              "The local prefix file %1 does not exist: every row is stored as \"in\"");
        const TNotice empty(QT_TRANSLATE_NOOP("TNotice", "本機網段檔 %1 沒有列出任何網段：每一列流量都會記為 \"in\""),
                            "The local prefix file %1 lists no network: every row is stored as \"in\"");
        Report(TNotice(state == TLocalPrefixList::TFileState::Missing ? missing : empty).Arg(prefixesPath_));
    }
}

void TCollectorEngine::OpenDatabase()
{
    // --db first, then the settings' dburl (a PostgreSQL URI shared by several collectors), then
    // the file beside the program.
    const std::string databaseUrl = config_.DatabasePath.empty() ? SettingText("dburl") : std::string();
    databasePath_ = !config_.DatabasePath.empty() ? config_.DatabasePath
                    : !databaseUrl.empty()        ? databaseUrl
                                                  : appPath_ + TTrafficStore::kDefaultFileName;
    // This is the name used in the engine's own messages, such as the one about writes coming
    // back.
    databaseName_ = PrintableDatabaseName(databasePath_);
    // Every connection of this collector goes through the one lock before it changes the file.
    config_.Database.Lock = &lock_;
    database_ = std::make_unique<TTrafficStore>(databasePath_, config_.Database);
    const TStoreResult opened = database_->Open();
    // A lock held elsewhere is waited out: the writer retries until it is gone.
    databaseOpened_ = opened.Ok || opened.Busy;
    if (opened.Busy) {
        Report(TNotice(QT_TRANSLATE_NOOP("TNotice", "%1；等待資料庫解除鎖定"), "%1; waiting for it").Arg(opened.Error));
    } else if (!opened.Ok) {
        // Kept only for a hard failure; a busy database leaves it untouched.
        databaseProblem_ = opened.Error;
        //: %1 is the database's own English text, which says what failed: in English the line is that text alone.
        Report(TNotice(QT_TRANSLATE_NOOP("TNotice", "無法使用資料庫：%1"), "%1").Arg(opened.Error));
    }

    TFlushWriterOptions writerOptions;
    writerOptions.DatabasePath = databasePath_;
    writerOptions.Database = config_.Database;
    // Under a flood the early flushes may outrun the database; the backlog then drops whole
    // batches (and says so) rather than growing past twice the key budget.
    if (config_.KeyBudget > 0) writerOptions.MaxBacklogRows = static_cast<std::size_t>(config_.KeyBudget) * 2;
    // Read on the writer's thread and connection, and only when someone shows it.
    if (config_.ShowRecentTraffic)
        writerOptions.RecentTrafficClock = config_.Now ? config_.Now : std::function<double()>(NowDateTime);
    // The callback runs on the writer's thread. The copy it queues is what lets OnFlushReport take
    // a non-const reference and move the recent-traffic rows out.
    writer_ = std::make_unique<TFlushWriter>(prefixes_, writerOptions, [this](const TFlushReport& report) {
        // Copied here, on the writer thread; the main thread then only moves the rows in.
        QMetaObject::invokeMethod(
            this, [this, copy = TFlushReport(report)]() mutable { OnFlushReport(copy); }, Qt::QueuedConnection);
    });

    TMaintenanceOptions upkeep;
    upkeep.DatabasePath = databasePath_;
    upkeep.Database = config_.Database;
    upkeep.FillInterval = config_.FillInterval;
    upkeep.PurgeInterval = config_.PurgeInterval;
    upkeep.SummaryInterval = config_.SummaryInterval;
    upkeep.Now = config_.Now;
    upkeep.Clock = config_.PurgeClock;
    const std::filesystem::path settingsFolder = config_.SettingsFolder;
    // The folder is captured by value and read through its own TEasyReg on each call. The lambda
    // therefore touches no member of the engine.
    upkeep.ReadLogDay = [settingsFolder] { return TEasyReg(settingsFolder).ReadRegString("logday"); };
    // Notices from maintenance are queued to the engine's thread before they are reported, just
    // like the writer's reports.
    maintenance_ = std::make_unique<TMaintenance>(ResolverOf(config_), upkeep, [this](const TNotice& line) {
        QMetaObject::invokeMethod(this, [this, line] { Report(line); }, Qt::QueuedConnection);
    });

    // The timer is parented to the engine and fires whether or not capture runs. TimerTimer
    // returns at once while monitoring is off.
    tickTimer_ = new QTimer(this);
    tickTimer_->setInterval(static_cast<int>(config_.TickInterval.count()));
    connect(tickTimer_, &QTimer::timeout, this, &TCollectorEngine::TimerTimer);
    tickTimer_->start();
}

void TCollectorEngine::CreateComponents()
{
    // The raw socket always exists, so capture stays possible without the library. Both components
    // feed packets into HandlePacket.
    socket_ = std::make_unique<TMonitorSocket>();
    socket_->OnPacketEvent = [this](TPacketPipeline&, TPacketInfo& packet) { HandlePacket(packet); };
    const bool loaded = config_.PacketLibraryNames.empty() ? LoadPacketApi() : LoadPacketApiFrom(config_.PacketLibraryNames);
    if (!loaded) {
        Report(TNotice(QT_TRANSLATE_NOOP("TNotice", "無法載入封包擷取程式庫（%1）；改用原始通訊端擷取"),
                               "The capture library cannot be loaded (%1); capture runs through the raw socket")
                           .Arg(PacketApiLoadErrorText()));
        // pcap_ stays null from here on. AdapterNames then returns the empty list, and
        // StartCapture forces the raw socket.
        return;
    }
    pcap_ = std::make_unique<TMonitorPcap>();
    pcap_->OnPacketEvent = [this](TPacketPipeline&, TPacketInfo& packet) { HandlePacket(packet); };
}

void TCollectorEngine::FillLocalAddresses()
{
    // Only IPv4 addresses are listed. With none, the index is -1, and a press then hands over held
    // traffic without starting capture.
    monIpList_.clear();
    for (const TLocalAddress& address : LocalIpv4Addresses()) monIpList_.push_back(address.Address);
    monIpIndex_ = monIpList_.empty() ? -1 : 0;
}

void TCollectorEngine::SelectMonIp(const std::string& address)
{
    // An address not yet listed is appended and chosen, so the list never holds it twice. From {a,
    // b}, choosing c gives {a, b, c} with index 2.
    auto found = std::find(monIpList_.begin(), monIpList_.end(), address);
    if (found == monIpList_.end()) found = monIpList_.insert(monIpList_.end(), address);
    monIpIndex_ = static_cast<int>(found - monIpList_.begin());
}

const std::vector<std::string>& TCollectorEngine::AdapterNames() const
{
    // The empty member list is returned by reference, so callers never need to test pcap_.
    return pcap_ ? pcap_->AdapterNameList() : noAdapters_;
}

const std::vector<std::string>& TCollectorEngine::AdapterDescriptions() const
{
    return pcap_ ? pcap_->AdapterDescList() : noAdapters_;
}

void TCollectorEngine::AdapterListClick(int index)
{
    // Out-of-range indexes, -1 among them, leave everything as it was.
    if (!pcap_ || index < 0 || index >= static_cast<int>(AdapterNames().size())) return;
    adapterIndex_ = index;
    const int32_t found = pcap_->QueryAdapterAddresses(AdapterNames()[static_cast<std::size_t>(index)],
                                                       adapterAddrList_, adapterMaskList_, adapterBcastList_);
    // The adapter index has already moved. When the adapter reports no address, the previous
    // address list and choice stay.
    if (found == 0) return;
    monIpList_ = adapterAddrList_;
    monIpIndex_ = monIpList_.empty() ? -1 : 0;
}

void TCollectorEngine::RestartChart()
{
    // All 30 points start at zero, at x 0 to 29, and carry the same hour:minute label. The
    // per-second series is emptied and shown again.
    const std::string label = HourMinuteText(Now());
    chart_.clear();
    for (int i = 0; i < kChartPoints; ++i) chart_.push_back(TChartPoint{static_cast<double>(i), 0, label});
    seconds_.clear();
    secondsShown_ = true;
    emit ChartChanged();
}

void TCollectorEngine::doMonitorClick()
{
    // Stored first: a failure here ends the press before anything changes.
    settings_.WriteRegString("monitoreth", std::to_string(adapterIndex_));
    RestartChart();
    // Every press empties the aggregator, but what it held goes to the writer first. On the
    // stop path capture ends before that, so that nothing arrives after the hand-over.
    if (monIpIndex_ < 0 || monIpIndex_ >= static_cast<int>(monIpList_.size())) {
        HandOverHeldTraffic(false);
        return;
    }
    if (monitoringActive_) {
        monitoringActive_ = false;
        StopCapture();
        HandOverHeldTraffic(false);
        emit MonitoringChanged(false);
        return;
    }
    // The next run starts from an empty aggregator. No chart point is made because the chart was
    // just restarted.
    HandOverHeldTraffic(false);
    StartCapture();
}

void TCollectorEngine::StartCapture()
{
    monitorError_.clear();
    // Options may change during a run. The capture path, HandlePacket and the counters read only
    // this copy.
    runOptions_ = Options;   // before the capture thread exists
    if (!pcap_) runOptions_.UseWinPCap = false;   // no capture library: the raw socket stands in
    try {
        if (runOptions_.UseWinPCap)
            StartPacketDriver();
        else
            StartRawSocket();
    } catch (const std::exception& error) {
        // On any error, monitoringActive_ stays false and MonitoringChanged is not emitted.
        // StartPacketDriver reports its own refusals by setting monitorError_ without throwing.
        monitorError_ = error.what();
    }
    if (!monitorError_.empty()) return;
    monitoringActive_ = true;
    emit MonitoringChanged(true);
}

void TCollectorEngine::StartPacketDriver()
{
    if (!pcap_) {
        monitorError_ = "The capture library is not available (" + PacketApiLoadErrorText() + ")";
        return;
    }
    // An adapter setting that was out of range was turned into -1 by FormCreate and is refused
    // here.
    if (adapterIndex_ < 0 || adapterIndex_ >= static_cast<int>(pcap_->AdapterNameList().size())) {
        monitorError_ = "No adapter selected";
        return;
    }
    pcap_->MonAdapter = pcap_->AdapterNameList()[static_cast<std::size_t>(adapterIndex_)];
    const int32_t found = pcap_->QueryAdapterAddresses(pcap_->MonAdapter, adapterAddrList_, adapterMaskList_,
                                                       adapterBcastList_);
    // The adapter's first address and mask are used when it reports any. Otherwise the chosen
    // monitor address is paired with the configured mask.
    if (found > 0) {
        pcap_->Addr = adapterAddrList_.front();
        pcap_->AddrMask = adapterMaskList_.front();
    } else {
        pcap_->Addr = monIpList_[static_cast<std::size_t>(monIpIndex_)];
        pcap_->AddrMask = runOptions_.IpMask;
    }
    pcap_->IgnoreData = runOptions_.IgnoreData;
    pcap_->IgnoreLAN = runOptions_.IgnoreLAN;
    pcap_->IgnoreNonIP = runOptions_.IgnoreNonIp;
    pcap_->DecodeIpv6 = countsIpv6_;
    pcap_->Promiscuous = runOptions_.Promiscuous;
    pcap_->ClearIgnoredAddresses();
    pcap_->Start();
    // A failed start is read from Connected and LastError here rather than caught.
    if (!pcap_->Connected()) monitorError_ = pcap_->LastError();
}

void TCollectorEngine::StartRawSocket()
{
    socket_->Addr = monIpList_[static_cast<std::size_t>(monIpIndex_)];
    socket_->AddrMask = runOptions_.IpMask;
    socket_->IgnoreData = runOptions_.IgnoreData;
    socket_->IgnoreLAN = runOptions_.IgnoreLAN;
    socket_->DecodeIpv6 = countsIpv6_;
    socket_->ClearIgnoredAddresses();
    socket_->Start();   // throws, naming the step that failed
    // The raw socket is read from the engine's event loop: each readiness signal runs one
    // ReceiveStep, and so one HandlePacket call chain, on this thread.
    socketNotifier_ = new QSocketNotifier(socket_->SocketHandle(), QSocketNotifier::Read, this);
    connect(socketNotifier_, &QSocketNotifier::activated, this, [this] { socket_->ReceiveStep(); });
}

// Stops whichever component runs; stopping an idle one has no effect.
void TCollectorEngine::StopCapture()
{
    if (pcap_) pcap_->Stop();
    // The notifier goes before the socket stops, so no readiness signal runs ReceiveStep on a
    // closed handle. Deleting null has no effect.
    delete socketNotifier_;
    socketNotifier_ = nullptr;
    if (socket_) socket_->Stop();
}

void TCollectorEngine::FormClose()
{
    // When idle, nothing is handed over here; ShutDown and BeginShutDown make the hand-over
    // themselves.
    if (!monitoringActive_) return;
    monitoringActive_ = false;
    StopCapture();
    HandOverHeldTraffic(true);
    emit MonitoringChanged(false);
}

TRowsLost TCollectorEngine::ShutDown(std::chrono::milliseconds patience)
{
    FormClose();
    HandOverHeldTraffic(true);   // FormClose hands over only while monitoring
    TRowsLost lost;
    if (!writer_) return lost;
    // Finish waits up to the patience. What it gives up and what the backlog dropped are reported
    // apart.
    lost.GivenUp = writer_->Finish(patience);
    lost.Dropped = writer_->RowsDropped();
    // The writer's last reports are queued for this thread; deliver them now that no event loop runs.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return lost;
}

// This is the non-blocking form of ShutDown. A 100 ms timer polls the writer, and the first check
// runs at once. A second call reuses the same timer.
void TCollectorEngine::BeginShutDown(std::chrono::milliseconds patience)
{
    FormClose();
    HandOverHeldTraffic(true);
    shutDownPatience_ = patience;
    if (!writer_) {
        emit ShutDownFinished(0);
        return;
    }
    if (!shutDownTimer_) {
        shutDownTimer_ = new QTimer(this);
        shutDownTimer_->setInterval(100);
        connect(shutDownTimer_, &QTimer::timeout, this, &TCollectorEngine::CheckShutDown);
    }
    shutDownTimer_->start();
    CheckShutDown();
}

void TCollectorEngine::CheckShutDown()
{
    // While this returns nothing, the writer is still draining and progress is reported. A value
    // means it has ended, and that value is the count it never wrote.
    const std::optional<std::size_t> unwritten = writer_->TryDrain(shutDownPatience_);
    if (!unwritten) {
        emit ShutDownProgress(static_cast<qulonglong>(writer_->PendingRows()), QString::fromStdString(writer_->LastError()));
        return;
    }
    shutDownTimer_->stop();
    emit ShutDownFinished(static_cast<qulonglong>(*unwritten));
}

// This can run on the capture thread. The lock covers accounting and taking the snapshot, while
// the submit happens after the lock is released.
void TCollectorEngine::HandlePacket(const TPacketInfo& packet)
{
    if (log_) log_->Push(packet, runOptions_.FullData);
    TTrafficSnapshot early;
    {
        std::lock_guard lock(trafficMutex_);
        traffic_.AccountPacket(packet);
        // With a KeyBudget of 1000, the packet that brings TotTraffic to 1000 empties the
        // aggregator into an early batch. A budget of 0 or less never triggers one.
        if (config_.KeyBudget <= 0 || traffic_.TotTraffic() < config_.KeyBudget) return;
        early = traffic_.TakeSnapshot();
        // The moved bytes are added to earlyBytes_, so the chart's count does not fall when the
        // aggregator is emptied early.
        earlyBytes_ += early.TotalBytes;
    }
    SubmitEarlyFlush(std::move(early));
}

// Runs on the thread that accounted the packet: the writer takes the batch as it takes any
// flush, so the capture goes on at once into an empty aggregator.
void TCollectorEngine::SubmitEarlyFlush(TTrafficSnapshot snapshot)
{
    // The final true marks the batch as early, which the writer's reports pass back as
    // report.Early.
    writer_->Submit(TFlushBatch{Now(), std::move(snapshot.Records), snapshot.TotalBytes, true});
}

void TCollectorEngine::TimerTimer()
{
    if (!monitoringActive_) return;
    AddSecondPoint();
    // A flush happens only on the ticks for which tickCounter_ returns true. The other ticks only
    // add a per-second point.
    if (tickCounter_.Tick()) FlushTraffic();
}

void TCollectorEngine::AddSecondPoint()
{
    int64_t counted = 0;
    {
        std::lock_guard lock(trafficMutex_);
        // An early flush moves bytes from gettlen into earlyBytes_, so this sum carries on through
        // it.
        counted = traffic_.gettlen() + earlyBytes_;
    }
    // Every hand-over empties both counts and sets the mark back to 0, so the count only grows
    // between two ticks.
    const int64_t bytes = counted - countedAtLastTick_;
    countedAtLastTick_ = counted;
    // Once the first interval flush has happened, the mark still moves each tick but no per-second
    // point is added.
    if (!secondsShown_) return;
    seconds_.push_back(TChartPoint{static_cast<double>(seconds_.size()), bytes, TimeOfDayText(Now())});
    emit ChartChanged();
}

void TCollectorEngine::FlushTraffic()
{
    // The interval is over, with traffic or without: from here the chart shows the intervals.
    const bool wasSeconds = ChartShowsSeconds();
    secondsShown_ = false;
    seconds_.clear();
    // A hand-over that made a chart point has already emitted ChartChanged. Otherwise a change is
    // signalled only when the seconds view was showing and has now gone.
    if (!HandOverHeldTraffic(true) && wasSeconds) emit ChartChanged();
}

bool TCollectorEngine::HandOverHeldTraffic(bool chartPoint)
{
    if (!writer_) return false;   // not created yet: FormCreate makes the writer
    // The mark is reset even when nothing is held, which matches the aggregator being empty.
    countedAtLastTick_ = 0;
    TTrafficSnapshot snapshot;
    int64_t bytes = 0;
    {
        std::lock_guard lock(trafficMutex_);
        // Early-flushed bytes alone still give a chart point, but no batch: their rows went to the
        // writer with the early flush.
        if (traffic_.TotTraffic() == 0 && earlyBytes_ == 0) return false;
        snapshot = traffic_.TakeSnapshot();
        // The chart point covers the whole interval, early flushes included.
        bytes = snapshot.TotalBytes + std::exchange(earlyBytes_, 0);
    }
    const double now = Now();
    if (chartPoint) {
        if (!chart_.empty()) chart_.erase(chart_.begin());
        // The x values keep counting up: from points 0 to 29, x 0 is dropped and x 30 is added.
        const double x = chart_.empty() ? 0.0 : chart_.back().X + 1;
        chart_.push_back(TChartPoint{x, bytes, HourMinuteText(now)});
        emit ChartChanged();
    }
    if (!snapshot.Records.empty()) writer_->Submit(TFlushBatch{now, std::move(snapshot.Records), snapshot.TotalBytes});
    // The result is true only when a chart point was added. FlushTraffic relies on this to avoid a
    // second ChartChanged.
    return chartPoint;
}

void TCollectorEngine::OnFlushReport(TFlushReport& report)
{
    switch (report.Kind) {
    case TFlushReport::TKind::Written:
        // A database server that went away (or a lock that held too long) is over: said once,
        // before the waiting flushes' own lines.
        if (writesFailing_)
            Report(TNotice(QT_TRANSLATE_NOOP("TNotice", "資料庫 %1 恢復寫入；等待中的流量依序寫入"),
                           "The traffic database %1 takes writes again; the waiting flushes are written in order")
                       .Arg(databaseName_));
        writesFailing_ = false;
        if (report.AlreadyStored)
            Report(TNotice(QT_TRANSLATE_NOOP("TNotice", "一批 %1 列流量已由先前未獲確認的寫入存入，不再重寫"),
                           "A flush of %1 traffic rows was found stored by its earlier try, whose commit was not confirmed; "
                           "it is not written again")
                       .Arg(static_cast<int64_t>(report.Rows)));
        emit FlushWritten(report.Rows, report.Packets, report.Early);
        if (report.RecentTraffic) {
            // The rows are moved out of the queued copy, which is why the report comes by
            // non-const reference.
            recentTraffic_ = std::move(*report.RecentTraffic);
            emit RecentTrafficChanged();
        } else if (!report.RecentTrafficError.empty()) {
            Report(TNotice(QT_TRANSLATE_NOOP("TNotice", "最近一分鐘的流量：%1"), "Recent traffic: %1").Arg(report.RecentTrafficError));
        }
        break;
    case TFlushReport::TKind::Failed:
        writesFailing_ = true;
        Report(TNotice(QT_TRANSLATE_NOOP("TNotice", "寫入 %1 列流量失敗，稍後重試（%2 批等待中）：%3"),
                       "Writing %1 traffic rows failed, will retry (%2 flushes waiting): %3")
                   .Arg(static_cast<int64_t>(report.Rows))
                   .Arg(static_cast<int64_t>(report.Backlog))
                   .Arg(report.Error));
        break;
    case TFlushReport::TKind::Dropped: {
        const TNotice early(QT_TRANSLATE_NOOP("TNotice", "捨棄一批提前寫入的 %1 列流量：已有 %2 批在等待資料庫"),
                            "Dropped an early flush of %1 traffic rows: %2 flushes are already waiting for the database");
        const TNotice minute(QT_TRANSLATE_NOOP("TNotice", "捨棄一批 %1 列流量：已有 %2 批在等待資料庫"),
                             "Dropped a flush of %1 traffic rows: %2 flushes are already waiting for the database");
        Report(TNotice(report.Early ? early : minute).Arg(static_cast<int64_t>(report.Rows)).Arg(static_cast<int64_t>(report.Backlog)));
        break;
    }
    }
}

void TCollectorEngine::DrainLog(TPacketLogBatch& batch)
{
    if (log_) log_->Drain(batch);
}

void TCollectorEngine::WithTraffic(const std::function<void(TTrafficClass&)>& fn)
{
    std::lock_guard lock(trafficMutex_);
    // std::mutex is not recursive, so fn must not call an engine method that takes trafficMutex_
    // again.
    fn(traffic_);
}

// The component chosen for capture; counters read 0 when the packet driver is not available.
const TPacketPipeline* TCollectorEngine::ChosenComponent() const
{
    // runOptions_ is the copy from the last StartCapture, which forces UseWinPCap off when there
    // is no pcap_.
    if (runOptions_.UseWinPCap) return pcap_.get();
    return socket_.get();
}

template <typename Counter>
Counter TCollectorEngine::ChosenCounter(Counter (TPacketPipeline::*read)() const) const
{
    const TPacketPipeline* component = ChosenComponent();
    return component != nullptr ? (component->*read)() : 0;
}

int64_t TCollectorEngine::TotSendBytes() const { return ChosenCounter(&TPacketPipeline::TotSendBytes); }
int64_t TCollectorEngine::TotRecvBytes() const { return ChosenCounter(&TPacketPipeline::TotRecvBytes); }
int64_t TCollectorEngine::TotSendPackets() const { return ChosenCounter(&TPacketPipeline::TotSendPackets); }
int64_t TCollectorEngine::TotRecvPackets() const { return ChosenCounter(&TPacketPipeline::TotRecvPackets); }
int64_t TCollectorEngine::MalformedFrames() const { return ChosenCounter(&TPacketPipeline::MalformedFrames); }

uint64_t TCollectorEngine::KernelDrops() const
{
    // Only the packet driver counts kernel drops; the raw socket always reads 0.
    return runOptions_.UseWinPCap && pcap_ ? pcap_->KernelDrops() : 0;
}

namespace {

class TNoResolver final : public THostResolver {
public:
    // Every address resolves to an empty name, so lookups through it never name a host.
    std::string ResolveName(const std::string&) override { return {}; }
};

} // namespace

THostResolver* ResolverFor(const TCollectorOptions& options)
{
    static TNoResolver none;
    // With lookups on, null leads ResolverOf to the system resolver. With them off, maintenance
    // still gets this shared resolver, which names nothing.
    return options.Lookups ? nullptr : &none;
}

TCollectorEngine::TConfig EngineConfig(const TCollectorOptions& options)
{
    // Only the listed fields come from the options; every other TConfig field keeps its default.
    TCollectorEngine::TConfig config;
    config.DatabasePath = options.DatabasePath;
    config.PrefixesPath = options.PrefixesPath;
    config.SettingsFolder = options.SettingsFolder;
    config.Lookups = options.Lookups;
    config.Resolver = ResolverFor(options);
    config.TickInterval = std::chrono::milliseconds(options.TickMilliseconds);
    config.KeyBudget = options.KeyBudget;
    config.Ipv4Only = options.Ipv4Only;
    return config;
}
