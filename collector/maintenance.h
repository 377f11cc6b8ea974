// Database upkeep of the collector: host names of local hosts, the retention purge and the daily summaries.
#pragma once

#include "capture/host_resolver.h"
#include "capture/worker_thread.h"
#include "collector/notice.h"
#include "collector/purge_clock.h"
#include "storage/traffic_store.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

struct TFillResult {
    bool Ok = true;
    std::string Error;        // the database's, when Ok is false
    int32_t Looked = 0;       // hosts without a name that were looked up
    int32_t Named = 0;        // of those, the ones that got a name
};

// Looks up every local host still without a name and stores the name found. A host whose lookup
// fails keeps the empty name and is looked up again by the next run, without limit.
TFillResult FillLocalHostNames(TTrafficStore& database, THostResolver& resolver);

// The days to keep: a whole decimal number (optionally signed), or nothing when the value is
// empty or anything else.
std::optional<int32_t> ParseLogDays(std::string_view text);

// The newest u_date the purge deletes: `days` days before today's date ("yyyy/mm/dd"). With 7
// days on 2026/12/10 it is 2026/12/03, so the last seven days, today included, remain.
std::string PurgeCutoffDate(double today, int32_t days);

struct TPurgeResult {
    bool Ran = false;          // false: logday missing or refused, nothing deleted
    TNotice Refusal;           // why a logday that is there was refused (not a number, below 1)
    std::string Cutoff;
    TDeleteResult Delete;
};

// Deletes the ov_traffic rows of the days older than logday allows. A missing or empty logday
// keeps everything; one that is not a whole number, or is below 1 (which would delete today's
// rows, or every row), is refused and deletes nothing.
TPurgeResult PurgeOldTraffic(TTrafficStore& database, std::string_view logday, double today);

// One line for the log: the rows deleted per day, why nothing was deleted, or why logday was
// refused; empty when the purge did not run (no logday) or found nothing to delete.
TNotice DescribePurge(const TPurgeResult& result);

struct TMaintenanceOptions {
    std::string DatabasePath = TTrafficStore::kDefaultFileName;
    TStoreOptions Database;
    std::chrono::milliseconds FillInterval{180'000};
    std::chrono::milliseconds PurgeInterval{300'000};
    // The daily summaries are brought up to date at start and then every SummaryInterval, in
    // steps of SummaryStepRows rows, each its own short write transaction. Between two steps the
    // worker pauses as long as the step took, and at least SummaryLeastPause: a flush waiting for
    // the write lock retries about every 100 ms, so a shorter gap could keep it waiting step
    // after step through a long build. A step that let the flushes go on beside it (a server)
    // is followed by the least pause only, and while behind the steps grow (NextSummaryStepRows).
    std::chrono::milliseconds SummaryInterval{15'000};
    int64_t SummaryStepRows = 20'000;
    std::chrono::milliseconds SummaryLeastPause{100};
    // A step with nothing else to do checks one day's sums against its rows (about a second of
    // CPU for a busy day), at most once every SummaryCheckInterval.
    std::chrono::milliseconds SummaryCheckInterval{60'000};
    std::function<std::string()> ReadLogDay;    // the settings value logday, read on the worker
    // The purge's "today" as a local date-time. Null: the wall clock as TWallClockWatch lets the
    // purge count it (jumps logged, a forward jump never deleting more than a steady clock would).
    std::function<double()> Now;
    std::shared_ptr<TPurgeClock> Clock;         // the clocks the watch reads; null: the system's
};

// The rows of the next catch-up step, after one of `rows` that took `took`: more while the step
// let the flushes go on and the summaries are behind, up to 16 times the configured rows while a
// step takes under a second; the configured rows otherwise.
int64_t NextSummaryStepRows(int64_t configured, int64_t rows, const TSummaryProgress& progress, std::chrono::steady_clock::duration took);

// Runs the upkeep on a worker thread with its own connection, never on the caller's: the
// host-name fill every FillInterval and the purge every PurgeInterval, the first of each one full
// interval after the start, and the summaries' catch-up at once and then every SummaryInterval.
// A long catch-up (a file that had no summaries) goes one step per turn, so the fill and the purge
// keep their times and a stop request waits for one step at most. onReport hears about a
// host-name fill that failed, about every purge that deleted rows or failed (DescribePurge), and
// what TSummaryCatchUp says of the summaries, about a refused logday (once per value), and about
// jumps of the wall clock; a failed purge or catch-up simply runs again at its next time.
class TMaintenance {
public:
    TMaintenance(THostResolver& resolver, TMaintenanceOptions options, std::function<void(const TNotice&)> onReport = nullptr);
    ~TMaintenance();
    TMaintenance(const TMaintenance&) = delete;
    TMaintenance& operator=(const TMaintenance&) = delete;

    uint64_t FillRuns() const;
    uint64_t PurgeRuns() const;
    // Catch-up steps taken, and those after which the summaries were complete.
    uint64_t SummarySteps() const;
    uint64_t SummaryCompletions() const;

private:
    void Run();

    THostResolver& resolver_;
    TMaintenanceOptions options_;
    std::function<void(const TNotice&)> onReport_;
    uint64_t fillRuns_ = 0;
    uint64_t purgeRuns_ = 0;
    uint64_t summarySteps_ = 0;
    uint64_t summaryCompletions_ = 0;
    TWorkerThread worker_;   // last: stopped before the members above go
};
