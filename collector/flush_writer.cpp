// The flush writer thread: ordered batches, one transaction each, retry with a bounded backlog.
#include "collector/flush_writer.h"

#include <random>

namespace {

// 128 random bits in hexadecimal: a name no other writer of the database takes.
std::string RandomWriterName()
{
    // Four 32-bit draws from std::random_device are each written as eight hex digits, most
    // significant nibble first, giving a 32-character name; a draw of 0x1a2b3c4d adds "1a2b3c4d".
    std::random_device source;
    std::string name;
    static const char kHex[] = "0123456789abcdef";
    for (int part = 0; part < 4; ++part) {
        const uint32_t bits = source();
        for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(bits >> shift) & 15];
    }
    return name;
}

} // namespace

TFlushWriter::TFlushWriter(const TLocalPrefixList& prefixes, TFlushWriterOptions options,
                           std::function<void(const TFlushReport&)> onReport)
    : prefixes_(prefixes), options_(std::move(options)), onReport_(std::move(onReport)), writerName_(RandomWriterName())
{
    // The thread is started in the body, after every member (options_, writerName_, the queue) is
    // built, because Run reads them at once.
    worker_.Start([this] { Run(); });
}

TFlushWriter::~TFlushWriter()
{
    // Stopping in the body ends Run at its next wait, before any member is destroyed; batches
    // still queued are not written.
    worker_.Stop();
}

uint64_t PacketsOf(const std::vector<TTrafficInfo>& records)
{
    uint64_t packets = 0;
    // Each record's SentPackets is widened to 64 bits before it is added.
    for (const TTrafficInfo& record : records) packets += static_cast<uint64_t>(record.SentPackets);
    return packets;
}

// Only the nonzero counts are named, joined by ", ": GivenUp 3, Dropped 0 and error "disk full"
// give "3 traffic rows were not written (3 in flushes given up after failing): disk full".
std::string DescribeLoss(const TRowsLost& lost, const std::string& lastError)
{
    std::string parts;
    const auto add = [&parts](uint64_t rows, const char* what) {
        if (rows == 0) return;
        parts += (parts.empty() ? "" : ", ") + std::to_string(rows) + " " + what;
    };
    add(lost.GivenUp, "in flushes given up after failing");
    add(lost.Dropped, "dropped from a full backlog");
    std::string text = std::to_string(lost.Total()) + " traffic rows were not written (" + parts + ")";
    if (!lastError.empty()) text += ": " + lastError;
    return text;
}

std::vector<TTrafficRow> TFlushWriter::RowsOf(TFlushBatch batch, const TLocalPrefixList& prefixes)
{
    std::vector<TTrafficRow> rows;
    rows.reserve(batch.Records.size());
    // order holds indices into batch.Records; each record is moved into its row in that order, so
    // batch is left with moved-from records, which is why it is taken by value.
    const std::vector<uint32_t> order = TrafficKeyOrder(batch.Records);
    // Key order jumps about the records, a hundred thousand of them far more than the cache
    // holds: each is asked for a few records ahead of its move.
    constexpr std::size_t kAhead = 6;
    const auto prefetch = [&batch](uint32_t index) {
        const auto* bytes = reinterpret_cast<const char*>(&batch.Records[index]);
        // Every 64-byte step of the record is requested, plus its last byte, so a record whose
        // tail crosses into one more line is covered too.
        for (std::size_t offset = 0; offset < sizeof(TTrafficInfo); offset += 64) __builtin_prefetch(bytes + offset);
        __builtin_prefetch(bytes + sizeof(TTrafficInfo) - 1);
    };
    // The first kAhead records are requested before the loop; then each turn requests the one
    // kAhead places later, so with 6 the record at order[6] is requested while order[0] is moved.
    for (std::size_t i = 0; i < order.size() && i < kAhead; ++i) prefetch(order[i]);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + kAhead < order.size()) prefetch(order[i + kAhead]);
        TTrafficInfo& record = batch.Records[order[i]];
        const char* direction = record.Ipv6 ? prefixes.ClassifyDirection(record.LocalIp6, record.RemoteIp6)
                                            : prefixes.ClassifyDirection(record.LocalIp, record.RemoteIp);
        rows.emplace_back(batch.FlushTime, std::move(record), direction);
    }
    return rows;
}

bool TFlushWriter::Submit(TFlushBatch batch)
{
    std::size_t dropped = 0;
    std::size_t backlog = 0;
    uint64_t packets = 0;
    bool early = false;
    {
        // StopWaiting counts only when WaitWhenFull is set; otherwise a full backlog always drops.
        const auto stopWaiting = [this] { return options_.WaitWhenFull && options_.StopWaiting && options_.StopWaiting(); };
        std::unique_lock lock(worker_.Mutex());
        if (options_.WaitWhenFull) {
            const auto gaveUp = [this] {
                return failing_ && std::chrono::steady_clock::now() - failingSince_ >= options_.WaitPatience;
            };
            // The 100 ms timeout rechecks gaveUp and stopWaiting, which change without a notify;
            // the wait ends on room, on a stop, when the head batch has failed for WaitPatience,
            // or when StopWaiting says so.
            while (queue_.size() >= options_.MaxBacklog && !worker_.Stopping() && !gaveUp() && !stopWaiting())
                worker_.Changed().wait_for(lock, std::chrono::milliseconds(100));
        }
        const std::size_t rows = batch.Records.size();
        packets = PacketsOf(batch.Records);
        early = batch.Early;
        // Never true on an empty queue, so one batch larger than MaxBacklogRows is still taken;
        // with a limit of 100000 and 90000 rows pending, a batch of 20000 is dropped.
        const bool tooManyRows =
            options_.MaxBacklogRows > 0 && !queue_.empty() && PendingRowsLocked() + rows > options_.MaxBacklogRows;
        // A full queue still takes the batch when stopWaiting is true, going past MaxBacklog; the
        // wait, this check and the push share one lock, so no other Submit takes the room found.
        if ((queue_.size() >= options_.MaxBacklog && !stopWaiting()) || tooManyRows || worker_.Stopping()) {
            dropped = rows;
            rowsDropped_ += dropped;
            backlog = queue_.size();
        } else {
            queue_.push_back(TQueuedBatch{std::move(batch), rows, packets, nextNumber_++});
        }
    }
    // Wakes Run for the new batch, and any Submit or Drain waiting on the queue.
    worker_.Changed().notify_all();
    if (dropped == 0) return true;
    // The Dropped report is made here on the caller's thread, after the lock is released.
    TFlushReport report;
    report.Kind = TFlushReport::TKind::Dropped;
    report.Rows = dropped;
    report.Packets = packets;
    report.Early = early;
    report.Backlog = backlog;
    if (onReport_) onReport_(report);
    return false;
}

std::size_t TFlushWriter::PendingRowsLocked() const
{
    std::size_t rows = 0;
    for (const TQueuedBatch& queued : queue_) rows += queued.Rows;
    return rows;
}

std::size_t TFlushWriter::Drain(std::chrono::milliseconds patience)
{
    std::unique_lock lock(worker_.Mutex());
    while (!queue_.empty()) {
        // Patience counts from failingSince_, the first failure of the current failing stretch,
        // not from this call: a head already failing longer than patience ends the wait at once.
        if (failing_ && std::chrono::steady_clock::now() - failingSince_ >= patience) break;
        // The 50 ms timeout lets the patience test run even when no notify comes.
        worker_.Changed().wait_for(lock, std::chrono::milliseconds(50));
    }
    return PendingRowsLocked();
}

std::optional<std::size_t> TFlushWriter::TryDrain(std::chrono::milliseconds patience) const
{
    std::lock_guard lock(worker_.Mutex());
    // The same test that ends Drain, made once: nullopt while batches wait and the head has not
    // yet failed for patience.
    const bool gaveUp = failing_ && std::chrono::steady_clock::now() - failingSince_ >= patience;
    if (!queue_.empty() && !gaveUp) return std::nullopt;
    return PendingRowsLocked();
}

std::size_t TFlushWriter::PendingRows() const
{
    std::lock_guard lock(worker_.Mutex());
    return PendingRowsLocked();
}

std::size_t TFlushWriter::Finish(std::chrono::milliseconds patience)
{
    Drain(patience);
    // After Stop, Run writes nothing more and Submit drops every batch, so the count read below is
    // final.
    worker_.Stop();
    std::lock_guard lock(worker_.Mutex());
    return PendingRowsLocked();
}

void TFlushWriter::Run()
{
    // The connection belongs to this thread.
    TTrafficStore database(options_.DatabasePath, options_.Database);
    TServiceNames serviceNames;
    std::vector<TTrafficRow> rows;   // the head batch, converted once
    std::unique_lock lock(worker_.Mutex());
    while (true) {
        worker_.Changed().wait(lock, [this] { return worker_.Stopping() || !queue_.empty(); });
        // Stopping is tested before the queue, so a stop leaves queued batches unwritten.
        if (worker_.Stopping()) return;

        const std::size_t rowCount = queue_.front().Rows;
        // rows keeps the converted head across retries: equal sizes mean the head was already
        // converted (its records are gone), so RowsOf runs once per batch.
        if (rows.size() != rowCount) {   // not converted yet
            TFlushBatch batch = std::move(queue_.front().Batch);
            // Conversion runs unlocked so Submit can queue meanwhile; only Run pops, so the head
            // stays in front.
            lock.unlock();
            rows = RowsOf(std::move(batch), prefixes_);
            lock.lock();
        }
        // The writer's name and the batch's number stay the same on every retry, which lets the
        // store report AlreadyStored when an earlier try had been committed.
        const TFlushIdentity identity{writerName_, queue_.front().Number};
        lock.unlock();
        const TStoreResult result = database.WriteTrafficBatch(rows, &identity);
        lock.lock();

        TFlushReport report;
        report.Rows = rowCount;
        report.Packets = queue_.front().Packets;
        report.Early = queue_.front().Batch.Early;
        if (result.Ok) {
            queue_.pop_front();
            rows.clear();
            rowsWritten_ += rowCount;
            ++batchesWritten_;
            failing_ = false;
            report.Kind = TFlushReport::TKind::Written;
            report.AlreadyStored = result.AlreadyStored;
        } else {
            // failingSince_ is set only on the first failure of a stretch, so Drain's and Submit's
            // patience runs from there; a success clears failing_.
            if (!failing_) failingSince_ = std::chrono::steady_clock::now();
            failing_ = true;
            lastError_ = result.Error;
            report.Kind = TFlushReport::TKind::Failed;
            report.Error = result.Error;
        }
        report.Backlog = queue_.size();
        // Wakes Submit and Drain, which wait for room or for the queue to empty.
        worker_.Changed().notify_all();
        if (onReport_) {
            lock.unlock();
            // The recent traffic is read only after a success and only when a clock is set, on
            // this thread's connection and with the lock released.
            if (result.Ok && options_.RecentTrafficClock) {
                auto recent = LoadRecentTraffic(database, serviceNames, options_.RecentTrafficClock());
                if (recent.Ok)
                    report.RecentTraffic = std::move(recent.Rows);
                else
                    report.RecentTrafficError = recent.Error;
            }
            onReport_(report);
            lock.lock();
        }
        // After a failure the same head is retried once RetryDelay has passed, or sooner on a
        // stop, which then ends Run at the loop's wait.
        if (!result.Ok) worker_.Changed().wait_for(lock, options_.RetryDelay, [this] { return worker_.Stopping(); });
    }
}

std::size_t TFlushWriter::Backlog() const
{
    std::lock_guard lock(worker_.Mutex());
    return queue_.size();
}

uint64_t TFlushWriter::RowsWritten() const
{
    std::lock_guard lock(worker_.Mutex());
    return rowsWritten_;
}

uint64_t TFlushWriter::RowsDropped() const
{
    std::lock_guard lock(worker_.Mutex());
    return rowsDropped_;
}

uint64_t TFlushWriter::BatchesWritten() const
{
    std::lock_guard lock(worker_.Mutex());
    return batchesWritten_;
}

std::string TFlushWriter::LastError() const
{
    std::lock_guard lock(worker_.Mutex());
    return lastError_;
}
