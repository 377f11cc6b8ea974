// The host-name fill, the retention purge and the worker that runs them and the summaries' catch-up.
#include "collector/maintenance.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "collector/summary_catch_up.h"

#include <algorithm>
#include <cmath>

TFillResult FillLocalHostNames(TTrafficDatabase& database, THostResolver& resolver)
{
    TFillResult result;
    const auto hosts = database.SelectLocalHostsWithoutName();
    if (!hosts.Ok) {
        result.Ok = false;
        result.Error = hosts.Error;
        return result;
    }
    for (const TLocalHostRow& host : hosts.Rows) {
        ++result.Looked;
        const std::string name = HostNameOf(host.u_lip, resolver);
        if (name.empty()) continue;   // stays empty, tried again next run
        const TDatabaseResult stored = database.SetLocalHostName(host.u_lid, name);
        if (!stored.Ok) {
            result.Ok = false;
            result.Error = stored.Error;
            return result;
        }
        ++result.Named;
    }
    return result;
}

std::optional<int32_t> ParseLogDays(std::string_view text)
{
    std::size_t position = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        position = 1;
    }
    if (position >= text.size()) return std::nullopt;
    int64_t value = 0;
    for (; position < text.size(); ++position) {
        const char c = text[position];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string PurgeCutoffDate(double today, int32_t days)
{
    return DateText(std::floor(today) - static_cast<double>(days));
}

TPurgeResult PurgeOldTraffic(TTrafficDatabase& database, std::string_view logday, double today)
{
    TPurgeResult result;
    if (logday.empty()) return result;
    const std::optional<int32_t> days = ParseLogDays(logday);
    if (!days || *days < 1) {
        result.Refusal = "logday \"" + std::string(logday) + "\" is refused: it must be a whole number of days, 1 or more; nothing is purged";
        return result;
    }
    result.Ran = true;
    result.Cutoff = PurgeCutoffDate(today, *days);
    result.Delete = database.DeleteTrafficUpTo(result.Cutoff);
    return result;
}

std::string DescribePurge(const TPurgeResult& result)
{
    if (!result.Ran) return result.Refusal;
    if (!result.Delete.Ok) return result.Delete.Error;
    if (result.Delete.RowsDeleted == 0) return {};
    std::string days;
    for (const auto& [day, rows] : result.Delete.RowsPerDay)
        days += (days.empty() ? "" : ", ") + day + " (" + std::to_string(rows) + ")";
    return "Purged " + std::to_string(result.Delete.RowsDeleted) + " traffic rows dated " + result.Cutoff +
           " or earlier: " + days;
}

TMaintenance::TMaintenance(THostResolver& resolver, TMaintenanceOptions options,
                           std::function<void(const std::string&)> onReport)
    : resolver_(resolver), options_(std::move(options)), onReport_(std::move(onReport))
{
    worker_.Start([this] { Run(); });
}

TMaintenance::~TMaintenance()
{
    worker_.Stop();
}

uint64_t TMaintenance::FillRuns() const
{
    std::lock_guard lock(worker_.Mutex());
    return fillRuns_;
}

uint64_t TMaintenance::PurgeRuns() const
{
    std::lock_guard lock(worker_.Mutex());
    return purgeRuns_;
}

uint64_t TMaintenance::SummarySteps() const
{
    std::lock_guard lock(worker_.Mutex());
    return summarySteps_;
}

uint64_t TMaintenance::SummaryCompletions() const
{
    std::lock_guard lock(worker_.Mutex());
    return summaryCompletions_;
}

void TMaintenance::Run()
{
    using Clock = std::chrono::steady_clock;
    TTrafficDatabase database(options_.DatabasePath, options_.Database);
    TSummaryCatchUp catchUp;
    const auto report = [this](const std::string& line) {
        if (onReport_) onReport_(line);
    };
    auto nextFill = Clock::now() + options_.FillInterval;
    auto nextPurge = Clock::now() + options_.PurgeInterval;
    auto nextSummary = Clock::now();
    TWallClockWatch wallClock(options_.Clock);
    std::string refusedLogDay;   // said once per value, not every five minutes
    std::unique_lock lock(worker_.Mutex());
    while (true) {
        if (worker_.Changed().wait_until(lock, std::min({nextFill, nextPurge, nextSummary}),
                                         [this] { return worker_.Stopping(); }))
            return;
        const bool fillDue = Clock::now() >= nextFill;
        const bool purgeDue = Clock::now() >= nextPurge;
        const bool summaryDue = Clock::now() >= nextSummary;
        bool summaryComplete = false;
        lock.unlock();
        if (const std::optional<std::string> jump = wallClock.Check()) report(*jump);
        if (fillDue) {
            const TFillResult fill = FillLocalHostNames(database, resolver_);
            if (!fill.Ok) report("Host-name fill failed: " + fill.Error);
            nextFill = std::max(nextFill + options_.FillInterval, Clock::now());
        }
        if (purgeDue) {
            std::string logday;
            try {
                if (options_.ReadLogDay) logday = options_.ReadLogDay();
            } catch (const std::exception&) {
                logday.clear();   // an unreadable setting deletes nothing, like an empty one
            }
            const TPurgeResult purge =
                PurgeOldTraffic(database, logday, options_.Now ? options_.Now() : wallClock.PurgeDateTime());
            const std::string purged = DescribePurge(purge);
            const bool sayIt = purge.Refusal.empty() || logday != refusedLogDay;
            refusedLogDay = purge.Refusal.empty() ? std::string() : logday;
            if (!purged.empty() && sayIt) report(purged);
            nextPurge = std::max(nextPurge + options_.PurgeInterval, Clock::now());
        }
        if (summaryDue) {
            const auto started = Clock::now();
            const TSummaryProgress progress = database.AddToSummaries(options_.SummaryStepRows);
            const auto ended = Clock::now();
            for (const std::string& line : catchUp.Step(progress, ended).All()) report(line);
            summaryComplete = progress.Complete();
            // An unfinished build goes on after a pause that leaves the write lock to the flush;
            // a complete one, or a failure, waits for the next interval.
            if (progress.Ok && !summaryComplete)
                nextSummary = ended + std::max<Clock::duration>(ended - started, options_.SummaryLeastPause);
            else
                nextSummary = ended + options_.SummaryInterval;
        }
        lock.lock();
        fillRuns_ += fillDue ? 1 : 0;
        purgeRuns_ += purgeDue ? 1 : 0;
        summarySteps_ += summaryDue ? 1 : 0;
        summaryCompletions_ += summaryComplete ? 1 : 0;
    }
}
