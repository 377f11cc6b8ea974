// The flush writer thread: ordered batches, one transaction each, retry with a bounded backlog.
#include "collector/flush_writer.h"

TFlushWriter::TFlushWriter(const TLocalPrefixList& prefixes, TFlushWriterOptions options,
                           std::function<void(const TFlushReport&)> onReport)
    : prefixes_(prefixes), options_(std::move(options)), onReport_(std::move(onReport))
{
    worker_.Start([this] { Run(); });
}

TFlushWriter::~TFlushWriter()
{
    worker_.Stop();
}

std::vector<TTrafficRow> TFlushWriter::RowsOf(TFlushBatch batch, const TLocalPrefixList& prefixes)
{
    SortByTrafficKey(batch.Records);
    std::vector<TTrafficRow> rows;
    rows.reserve(batch.Records.size());
    for (TTrafficInfo& record : batch.Records) {
        const char* direction = prefixes.ClassifyDirection(record.LocalIp, record.RemoteIp);
        rows.push_back(TTrafficRow{batch.FlushTime, std::move(record), direction});
    }
    return rows;
}

bool TFlushWriter::Submit(TFlushBatch batch)
{
    std::size_t dropped = 0;
    std::size_t backlog = 0;
    {
        const auto stopWaiting = [this] { return options_.WaitWhenFull && options_.StopWaiting && options_.StopWaiting(); };
        std::unique_lock lock(worker_.Mutex());
        if (options_.WaitWhenFull) {
            const auto gaveUp = [this] {
                return failing_ && std::chrono::steady_clock::now() - failingSince_ >= options_.WaitPatience;
            };
            while (queue_.size() >= options_.MaxBacklog && !worker_.Stopping() && !gaveUp() && !stopWaiting())
                worker_.Changed().wait_for(lock, std::chrono::milliseconds(100));
        }
        if (queue_.size() >= options_.MaxBacklog && !stopWaiting()) {
            dropped = batch.Records.size();
            rowsDropped_ += dropped;
            backlog = queue_.size();
        } else {
            const std::size_t rows = batch.Records.size();
            queue_.push_back(TQueuedBatch{std::move(batch), rows});
        }
    }
    worker_.Changed().notify_all();
    if (dropped == 0) return true;
    if (onReport_) onReport_(TFlushReport{TFlushReport::TKind::Dropped, dropped, {}, backlog});
    return false;
}

std::size_t TFlushWriter::PendingRows() const
{
    std::size_t rows = 0;
    for (const TQueuedBatch& queued : queue_) rows += queued.Rows;
    return rows;
}

std::size_t TFlushWriter::Drain(std::chrono::milliseconds patience)
{
    std::unique_lock lock(worker_.Mutex());
    while (!queue_.empty()) {
        if (failing_ && std::chrono::steady_clock::now() - failingSince_ >= patience) break;
        worker_.Changed().wait_for(lock, std::chrono::milliseconds(50));
    }
    return PendingRows();
}

void TFlushWriter::Run()
{
    // The connection belongs to this thread.
    TTrafficDatabase database(options_.DatabasePath, options_.Database);
    std::vector<TTrafficRow> rows;   // the head batch, converted once
    std::unique_lock lock(worker_.Mutex());
    while (true) {
        worker_.Changed().wait(lock, [this] { return worker_.Stopping() || !queue_.empty(); });
        if (worker_.Stopping()) return;

        const std::size_t rowCount = queue_.front().Rows;
        if (rows.size() != rowCount) {   // not converted yet
            TFlushBatch batch = std::move(queue_.front().Batch);
            lock.unlock();
            rows = RowsOf(std::move(batch), prefixes_);
            lock.lock();
        }
        lock.unlock();
        const TDatabaseResult result = database.WriteTrafficBatch(rows);
        lock.lock();

        TFlushReport report;
        report.Rows = rowCount;
        if (result.Ok) {
            queue_.pop_front();
            rows.clear();
            rowsWritten_ += rowCount;
            ++batchesWritten_;
            failing_ = false;
            report.Kind = TFlushReport::TKind::Written;
        } else {
            if (!failing_) failingSince_ = std::chrono::steady_clock::now();
            failing_ = true;
            lastError_ = result.Error;
            report.Kind = TFlushReport::TKind::Failed;
            report.Error = result.Error;
        }
        report.Backlog = queue_.size();
        worker_.Changed().notify_all();
        if (onReport_) {
            lock.unlock();
            onReport_(report);
            lock.lock();
        }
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
