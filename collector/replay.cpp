// The replay pipeline: a reader thread decodes, this thread accounts on the capture clock, the
// writer thread stores the flushes. Rows and their order are those of a single-threaded run:
// packets are accounted one by one in file order and flush boundaries depend only on time stamps.
#include "collector/replay.h"

#include "storage/collector_lock.h"

#include "capture/date_time.h"
#include "capture/packet_pipeline.h"
#include "capture/pcap_api.h"
#include "capture/traffic_class.h"
#include "collector/flush_clock.h"
#include "collector/flush_writer.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBatchPackets = 16384;
constexpr std::size_t kQueuedBatches = 8;
// How far ahead of the packet it accounts the loop asks for a key's index slot, and for the hot
// entry the slot leads to: far enough for memory to answer, near enough to stay cached.
constexpr std::size_t kSlotAhead = 16;
constexpr std::size_t kEntryAhead = 8;

// The reader hands over only what accounting reads of a packet, 40 bytes each, and the addresses
// of the IPv6 packets among them in their order.
struct TPacketBatch {
    std::vector<TAccountRecord> Packets;
    std::vector<TIpv6Addresses> Ipv6;

    void clear()
    {
        Packets.clear();
        Ipv6.clear();
    }
};

// Batches of decoded packets from the reader to the accounting loop, bounded so that a slow
// consumer holds the reader back instead of filling memory. Emptied batches come back for reuse,
// so that the reader allocates nothing once the first few are made.
class TBatchQueue {
public:
    // False when the consumer has gone away.
    bool Push(TPacketBatch batch)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return batches_.size() < kQueuedBatches || abandoned_; });
        if (abandoned_) return false;
        batches_.push_back(std::move(batch));
        changed_.notify_all();
        return true;
    }
    void Close()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    void Abandon()
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        changed_.notify_all();
    }
    void Recycle(TPacketBatch batch)
    {
        batch.clear();
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(batch));
    }
    // An empty batch with room for kBatchPackets.
    TPacketBatch Spare()
    {
        {
            std::lock_guard lock(mutex_);
            if (!spare_.empty()) {
                TPacketBatch batch = std::move(spare_.back());
                spare_.pop_back();
                return batch;
            }
        }
        TPacketBatch batch;
        batch.Packets.reserve(kBatchPackets);
        return batch;
    }
    // The next batch, or nothing once the reader has closed the queue and it is empty.
    std::optional<TPacketBatch> Pop()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !batches_.empty() || closed_; });
        if (batches_.empty()) return std::nullopt;
        TPacketBatch batch = std::move(batches_.front());
        batches_.pop_front();
        changed_.notify_all();
        return batch;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<TPacketBatch> batches_;
    std::vector<TPacketBatch> spare_;
    bool closed_ = false;
    bool abandoned_ = false;
};

// Reads the capture file and decodes every frame, headers only: accounting needs no payload.
class TReader {
public:
    TReader(CaptureHandle& capture, TBatchQueue& queue, bool decodeIpv6) : capture_(capture), queue_(queue)
    {
        pipeline_.IgnoreData = true;
        pipeline_.DecodeIpv6 = decodeIpv6;
        pipeline_.SetPacketSink(&TReader::Keep, this);
        batch_ = queue_.Spare();
    }

    // Runs until the file ends, fails, or the consumer goes away; returns the read error, if any.
    std::string Run()
    {
        std::string error;
        while (true) {
            const int32_t delivered = ReadCapture(capture_, 0, &TReader::Deliver, this);
            if (delivered < 0) error = CaptureErrorText(capture_);
            if (delivered <= 0 || abandoned_ || stopRequested_.load()) break;
        }
        if (!batch_.Packets.empty() && !abandoned_) queue_.Push(std::move(batch_));
        queue_.Close();
        return error;
    }

    uint64_t FramesRead() const { return framesRead_; }
    uint64_t MalformedFrames() const { return static_cast<uint64_t>(pipeline_.MalformedFrames()); }
    // Ends the reading after the current read; what was read still reaches the queue.
    void RequestStop() { stopRequested_.store(true); }

private:
    static void Deliver(void* reader, const TCaptureRecord& record)
    {
        auto& self = *static_cast<TReader*>(reader);
        ++self.framesRead_;
        // A wire length beyond int32 is no real frame; it reads as 0 and is dropped.
        const int32_t wireLength = record.WireLength > INT32_MAX ? 0 : static_cast<int32_t>(record.WireLength);
        self.pipeline_.AcceptFrame(record.Frame, wireLength, self.clock_.ToDateTime(record.Seconds, record.Microseconds),
                                   TMacAddress{}, record.LinkType);
    }

    static void Keep(void* reader, const TPacketInfo& packet)
    {
        auto& self = *static_cast<TReader*>(reader);
        TAccountRecord::Fill(packet, self.batch_.Packets.emplace_back());
        if (self.batch_.Packets.back().Ipv6) self.batch_.Ipv6.push_back(TAccountRecord::Addresses6Of(packet));
        if (self.batch_.Packets.size() < kBatchPackets) return;
        if (!self.queue_.Push(std::move(self.batch_))) self.abandoned_ = true;
        self.batch_ = self.queue_.Spare();
    }

    CaptureHandle& capture_;
    TBatchQueue& queue_;
    TPacketPipeline pipeline_;
    TLocalTimeConverter clock_;
    TPacketBatch batch_;
    uint64_t framesRead_ = 0;
    bool abandoned_ = false;
    std::atomic<bool> stopRequested_{false};
};

double SecondsOf(double dateTime)
{
    return (dateTime - kUnixEpochDay) * kSecondsPerDay;
}

double DateTimeOf(double seconds)
{
    return kUnixEpochDay + seconds / kSecondsPerDay;
}

// The local dates of the earliest and the latest time stamp in a capture file; nothing when it
// holds no frame or cannot be read (the replay itself then says why).
std::optional<std::pair<std::string, std::string>> CaptureDateRange(const std::string& path)
{
    std::string error;
    CaptureHandlePtr capture = OpenCaptureFile(path, error);
    if (!capture) return std::nullopt;
    struct TRange {
        bool Any = false;
        uint64_t Earliest = 0, Latest = 0;   // microseconds since 1970
        uint32_t EarliestSeconds = 0, LatestSeconds = 0;
    } range;
    const auto note = [](void* user, const TCaptureRecord& record) {
        auto& r = *static_cast<TRange*>(user);
        const uint64_t stamp = uint64_t{record.Seconds} * 1'000'000 + record.Microseconds;
        if (!r.Any || stamp < r.Earliest) r.Earliest = stamp, r.EarliestSeconds = record.Seconds;
        if (!r.Any || stamp > r.Latest) r.Latest = stamp, r.LatestSeconds = record.Seconds;
        r.Any = true;
    };
    while (ReadCapture(*capture, 0, note, &range) > 0) {
    }
    if (!range.Any) return std::nullopt;
    TLocalTimeConverter clock;
    return std::pair{DateText(clock.ToDateTime(range.EarliestSeconds, 0)), DateText(clock.ToDateTime(range.LatestSeconds, 0))};
}

// Why a replay must not write into this database: it already holds rows dated within the
// capture's time range, so the capture (or part of it) was most likely replayed into it before.
// Empty when it may. The capture is read twice only when ov_traffic holds any row at all.
std::string AlreadyStoredDates(TTrafficStore& database, const std::string& capturePath)
{
    // Run before the tables are made: a database without ov_traffic holds no rows of any date.
    const std::optional<bool> holds = database.HoldsTraffic();
    if (!holds) return "Cannot read the traffic database " + database.Name() + ": " + database.TakeProblemToReport().value_or("");
    if (!*holds) return {};
    const auto range = CaptureDateRange(capturePath);
    if (!range) return {};
    const TStoreRows<std::string> dates = database.TrafficDaysWithin(range->first, range->second);
    if (!dates.Ok) return "Cannot read the traffic database " + database.Name() + ": " + dates.Error;
    if (dates.Rows.empty()) return {};
    constexpr std::size_t kDatesNamed = 5;
    std::string named;
    for (std::size_t i = 0; i < dates.Rows.size() && i < kDatesNamed; ++i) named += (i == 0 ? "" : ", ") + dates.Rows[i];
    if (dates.Rows.size() > kDatesNamed) named += " and " + std::to_string(dates.Rows.size() - kDatesNamed) + " more";
    return database.Name() + " already holds traffic dated " + named + ", within the capture's time range (" +
           range->first + " to " + range->second + "); give --append to store the capture once more";
}

} // namespace

TReplaySummary RunReplay(const TReplayOptions& options, const TLocalPrefixList& prefixes)
{
    TReplaySummary summary;
    auto log = [&options](const std::string& line) {
        if (options.Log) options.Log(line);
    };

    std::string openError;
    CaptureHandlePtr capture = OpenCaptureFile(options.CapturePath, openError);
    if (!capture) {
        summary.Error = "Cannot read capture file \"" + options.CapturePath + "\": " + openError;
        return summary;
    }
    // A replay is a collector too: it and the writer's connection hold the file's lock.
    TCollectorLock lock;
    TStoreOptions databaseOptions = options.Database;
    databaseOptions.Lock = &lock;
    {
        // Checked on this thread before any packet is read; the writer opens its own connection.
        // The dates are compared before the file is changed at all, so a refusal leaves it as it was.
        TStoreOptions checkOptions = databaseOptions;
        if (!options.Append)
            checkOptions.CheckBeforeChanges = [&options](TTrafficStore& database) {
                return AlreadyStoredDates(database, options.CapturePath);
            };
        TTrafficStore database(options.DatabasePath, checkOptions);
        const TStoreResult opened = database.Open();
        if (!opened.Ok && !opened.Busy) {
            summary.Error = opened.Error;
            return summary;
        }
        if (opened.Busy) log(opened.Error + "; waiting for it");
    }
    summary.Opened = true;
    if (prefixes.ListsNoNetwork()) log("the local prefix list names no network: every row is stored as \"in\"");

    TFlushWriterOptions writerOptions;
    writerOptions.DatabasePath = options.DatabasePath;
    writerOptions.Database = databaseOptions;
    // Two flushes wait at most: the reader waits for the writer rather than memory holding minutes
    // of records (a busy minute holds about 100,000 of them, some 16 MB).
    writerOptions.MaxBacklog = 2;
    writerOptions.WaitWhenFull = true;
    writerOptions.WaitPatience = options.WritePatience;
    const auto stopRequested = [&options] { return options.StopRequested && options.StopRequested(); };
    writerOptions.StopWaiting = stopRequested;
    // Once the writer has given up, every later flush is dropped at once and counted: the rest of
    // the file is still read so that the count of rows not written is exact.
    TFlushWriter writer(prefixes, writerOptions, [&log](const TFlushReport& report) {
        if (report.Kind == TFlushReport::TKind::Written)
            log("Flush written: " + std::to_string(report.Rows) + " rows, " + std::to_string(report.Packets) + " packets" +
                (report.Early ? " (early: the key budget was reached)" : "") +
                (report.AlreadyStored ? " (found stored by its earlier try, whose commit was not confirmed)" : ""));
        else if (report.Kind == TFlushReport::TKind::Failed)
            log("Writing " + std::to_string(report.Rows) + " rows failed, retrying: " + report.Error);
    });

    std::unique_ptr<TAsyncReverseLookup> lookup;
    if (options.Lookups)
        lookup = std::make_unique<TAsyncReverseLookup>(options.Resolver ? *options.Resolver : SystemResolver(), nullptr);
    TTrafficClass traffic(lookup.get());
    TReplayClock clock;
    TFlushTickCounter ticks;

    auto flush = [&](double flushTime, bool early) {
        if (traffic.TotTraffic() == 0) return;
        TTrafficSnapshot snapshot = traffic.TakeSnapshot();
        ++summary.Flushes;
        summary.EarlyFlushes += early ? 1 : 0;
        writer.Submit(TFlushBatch{flushTime, std::move(snapshot.Records), snapshot.TotalBytes, early});
    };

    TBatchQueue queue;
    TReader reader(*capture, queue, options.DecodeIpv6);
    std::string readError;
    std::thread readerThread([&] { readError = reader.Run(); });

    const std::size_t keyBudget = options.KeyBudget > 0 ? static_cast<std::size_t>(options.KeyBudget) : SIZE_MAX;
    while (auto batch = queue.Pop()) {
        std::size_t ipv6 = 0;
        const std::vector<TAccountRecord>& packets = batch->Packets;
        const bool prefetch = traffic.KeysOutgrowCache();
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const TAccountRecord& packet = packets[i];
            if (prefetch && i + kSlotAhead < packets.size()) traffic.PrefetchSlot(packets[i + kSlotAhead]);
            if (prefetch && i + kEntryAhead < packets.size()) traffic.PrefetchEntry(packets[i + kEntryAhead]);
            // A flush is stamped with the tick that made it due, as live monitoring would have
            // flushed then, even when the next packet comes seconds later.
            const double lastTick = clock.TickTime();
            if (const int64_t due = ticks.FlushDueAt(clock.Advance(SecondsOf(packet.CaptureTime))); due > 0)
                flush(DateTimeOf(lastTick + static_cast<double>(due)), false);
            traffic.AccountRecord(packet, packet.Ipv6 ? &batch->Ipv6[ipv6++] : nullptr);
            if (static_cast<std::size_t>(traffic.TotTraffic()) >= keyBudget) flush(DateTimeOf(clock.LatestTime()), true);
        }
        queue.Recycle(std::move(*batch));
        traffic.PollLookups();
        if (!summary.Interrupted && stopRequested()) {
            // The batches already read are still accounted: they are few, and "what was read"
            // is then exactly what the summary counts.
            summary.Interrupted = true;
            reader.RequestStop();
            // The writer may still wait for the database for a while: say that the stop was taken.
            log("Stopping: the rest of the capture is not read; writing what was read");
        }
    }
    readerThread.join();
    flush(DateTimeOf(clock.LatestTime()), false);

    summary.Lost.GivenUp = writer.Finish(options.WritePatience);
    summary.Lost.Dropped = writer.RowsDropped();
    summary.RowsNotWritten = summary.Lost.Total();
    summary.RowsWritten = writer.RowsWritten();
    summary.PacketsRead = reader.FramesRead();
    summary.MalformedFrames = reader.MalformedFrames();
    if (!readError.empty()) summary.Error = "Cannot read capture file \"" + options.CapturePath + "\": " + readError;
    if (summary.RowsNotWritten > 0) {
        const std::string failure = DescribeLoss(summary.Lost, writer.LastError());
        summary.Error = summary.Error.empty() ? failure : summary.Error + "; " + failure;
    }
    summary.Ok = summary.Error.empty();
    return summary;
}
