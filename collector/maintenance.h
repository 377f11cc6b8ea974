// Database upkeep of the collector: host names of local hosts and the retention purge.
#pragma once

#include "capture/host_resolver.h"
#include "capture/worker_thread.h"
#include "common/traffic_database.h"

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
TFillResult FillLocalHostNames(TTrafficDatabase& database, THostResolver& resolver);

// The days to keep: a whole decimal number (optionally signed), or nothing when the value is
// empty or anything else.
std::optional<int32_t> ParseLogDays(std::string_view text);

// The newest u_date the purge deletes: `days` days before today's date ("yyyy/mm/dd"). With 7
// days on 2026/12/10 it is 2026/12/03, so the last seven days, today included, remain.
std::string PurgeCutoffDate(double today, int32_t days);

struct TPurgeResult {
    bool Ran = false;          // false: logday missing or not a number, nothing deleted
    std::string Cutoff;
    TDeleteResult Delete;
};

// Deletes the ov_traffic rows of the days older than logday allows.
TPurgeResult PurgeOldTraffic(TTrafficDatabase& database, std::string_view logday, double today);

// One line for the log: the rows deleted per day, or why nothing was deleted; empty when the
// purge did not run (no logday) or found nothing to delete.
std::string DescribePurge(const TPurgeResult& result);

struct TMaintenanceOptions {
    std::string DatabasePath = TTrafficDatabase::kDefaultFileName;
    TDatabaseOptions Database;
    std::chrono::milliseconds FillInterval{180'000};
    std::chrono::milliseconds PurgeInterval{300'000};
    std::function<std::string()> ReadLogDay;    // the settings value logday, read on the worker
    std::function<double()> Now;                // local date-time; the system clock by default
};

// Runs both operations on a worker thread with its own connection, never on the caller's: the
// host-name fill every FillInterval and the purge every PurgeInterval, the first of each one full
// interval after the start. onReport hears about a host-name fill that failed and about every
// purge that deleted rows or failed (DescribePurge); a failed purge simply runs again at its
// next time.
class TMaintenance {
public:
    TMaintenance(THostResolver& resolver, TMaintenanceOptions options,
                 std::function<void(const std::string&)> onReport = nullptr);
    ~TMaintenance();
    TMaintenance(const TMaintenance&) = delete;
    TMaintenance& operator=(const TMaintenance&) = delete;

    uint64_t FillRuns() const;
    uint64_t PurgeRuns() const;

private:
    void Run();

    THostResolver& resolver_;
    TMaintenanceOptions options_;
    std::function<void(const std::string&)> onReport_;
    uint64_t fillRuns_ = 0;
    uint64_t purgeRuns_ = 0;
    TWorkerThread worker_;   // last: stopped before the members above go
};
