// The writer thread of the minute flush: one transaction per batch, retried until it lands.
#pragma once

#include "capture/traffic_class.h"
#include "capture/worker_thread.h"
#include "collector/recent_traffic.h"
#include "common/local_prefix_list.h"
#include "storage/traffic_store.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The records of one flush, as taken out of the aggregator.
struct TFlushBatch {
    double FlushTime = 0.0;               // date-time of the flush: the rows' u_date
    std::vector<TTrafficInfo> Records;    // any order; written in key order
    int64_t TotalBytes = 0;
    bool Early = false;                   // flushed before its minute because the key budget was reached
};

// Sum of the packets counted in the records.
uint64_t PacketsOf(const std::vector<TTrafficInfo>& records);

// Rows that never reached the database, by where they were lost.
struct TRowsLost {
    uint64_t GivenUp = 0;      // in batches still failing when the writer stopped
    uint64_t Dropped = 0;      // in batches dropped because the backlog was full
    uint64_t Total() const { return GivenUp + Dropped; }
};

// "N traffic rows were not written (...): reason", naming each way rows were lost.
std::string DescribeLoss(const TRowsLost& lost, const std::string& lastError);

// What happened to a batch, reported on the writer thread.
struct TFlushReport {
    enum class TKind { Written, Failed, Dropped };
    TKind Kind = TKind::Written;
    std::size_t Rows = 0;
    uint64_t Packets = 0;                 // counted in those rows
    bool Early = false;                   // the batch was an early flush
    std::string Error;                    // Failed: the database's reason
    std::size_t Backlog = 0;              // batches waiting after this one
    bool AlreadyStored = false;           // Written: an earlier try was stored, its commit's reply lost
    // Written, when the writer reads the recent traffic: the rows, or why they could not be read.
    std::optional<std::vector<TRecentTrafficRow>> RecentTraffic;
    std::string RecentTrafficError;
};

struct TFlushWriterOptions {
    std::string DatabasePath = TTrafficStore::kDefaultFileName;
    TStoreOptions Database;
    std::size_t MaxBacklog = 60;          // batches kept while the database refuses them
    std::size_t MaxBacklogRows = 0;       // and their rows at most (0: no limit); a batch that
                                          // finds the queue empty is always taken
    std::chrono::milliseconds RetryDelay{1000};
    // Live capture cannot wait, so a batch past the backlog is dropped (and reported); a replay
    // can, so Submit waits for room instead, until the head batch has failed for WaitPatience.
    bool WaitWhenFull = false;
    std::chrono::milliseconds WaitPatience{60'000};
    // Asked while Submit waits for room: true ends the wait and queues the batch past the bound
    // (the program is stopping and this is the last of what it read).
    std::function<bool()> StopWaiting;
    // Set when someone shows the recent traffic: after each batch written, the writer reads it
    // on its own connection at this clock's time and hands it over in the report.
    std::function<double()> RecentTrafficClock;
};

// Writes flush batches on its own thread and its own database connection, in the order they were
// submitted: ov_traffic rows in key order with their direction, and the senders of "out" rows in
// ov_localip, one transaction per batch. A batch that fails (locked, disk full, missing table)
// is rolled back, kept, and tried again before any later batch.
class TFlushWriter {
public:
    TFlushWriter(const TLocalPrefixList& prefixes, TFlushWriterOptions options,
                 std::function<void(const TFlushReport&)> onReport = nullptr);
    // Writes nothing more: batches still waiting are given up (see Drain).
    ~TFlushWriter();
    TFlushWriter(const TFlushWriter&) = delete;
    TFlushWriter& operator=(const TFlushWriter&) = delete;

    // Queues a batch. False when the backlog was full and the batch was dropped.
    bool Submit(TFlushBatch batch);

    // Waits until every queued batch is written, or until the batch at the head has kept failing
    // for `patience`. Returns the number of rows still not written.
    std::size_t Drain(std::chrono::milliseconds patience);
    // Drain, then stop the thread: nothing is written after this returns, so the rows it returns
    // (those given up) and RowsWritten are final. Later batches are dropped and counted.
    std::size_t Finish(std::chrono::milliseconds patience);

    // Drain without waiting: the rows still not written once every batch is written or the head
    // batch has kept failing for `patience`; nothing while the writer is still at work.
    std::optional<std::size_t> TryDrain(std::chrono::milliseconds patience) const;

    std::size_t Backlog() const;
    std::size_t PendingRows() const;
    uint64_t RowsWritten() const;
    uint64_t RowsDropped() const;
    uint64_t BatchesWritten() const;
    std::string LastError() const;

    // The rows of a batch as they are stored: key order, direction from the prefix list.
    static std::vector<TTrafficRow> RowsOf(TFlushBatch batch, const TLocalPrefixList& prefixes);

private:
    void Run();
    std::size_t PendingRowsLocked() const;   // with the worker's mutex held

    const TLocalPrefixList& prefixes_;
    TFlushWriterOptions options_;
    std::function<void(const TFlushReport&)> onReport_;

    // The head batch's records are moved out while it is written; Rows keeps its size.
    struct TQueuedBatch {
        TFlushBatch Batch;
        std::size_t Rows = 0;
        uint64_t Packets = 0;
        int64_t Number = 0;               // its flush number for the database (see TFlushIdentity)
    };

    const std::string writerName_;        // random, this writer's in ov_flushes
    int64_t nextNumber_ = 1;
    std::deque<TQueuedBatch> queue_;
    std::chrono::steady_clock::time_point failingSince_{};
    bool failing_ = false;
    uint64_t rowsWritten_ = 0;
    uint64_t rowsDropped_ = 0;
    uint64_t batchesWritten_ = 0;
    std::string lastError_;
    TWorkerThread worker_;                // last: stopped before the members above go
};
