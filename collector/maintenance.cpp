// The host-name fill, the retention purge and the worker that runs them and the summaries' catch-up.
#include "collector/maintenance.h"

#include "capture/date_time.h"
#include "capture/naming.h"
#include "collector/summary_catch_up.h"

#include <algorithm>
#include <cmath>

TFillResult FillLocalHostNames(TTrafficStore& database, THostResolver& resolver)
{
    // A lookup that finds no name is only skipped, but the first store failure ends the run: Named
    // then counts the hosts stored before it, and Looked includes the host whose store failed.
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
        const TStoreResult stored = database.SetLocalHostName(host.u_lid, name);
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
    // One leading sign is allowed; "", "+" and "-" alone, or any other character, give nothing.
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
        // The loop stops as soon as the magnitude passes INT32_MAX + 1, so value cannot overflow;
        // that one extra value is let through only so "-2147483648" gives INT32_MIN, while
        // "2147483648" is refused below.
        if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string PurgeCutoffDate(double today, int32_t days)
{
    // floor drops the time of day, so the cutoff is today's date less days whole days.
    return DateText(std::floor(today) - static_cast<double>(days));
}

TPurgeResult PurgeOldTraffic(TTrafficStore& database, std::string_view logday, double today)
{
    TPurgeResult result;
    if (logday.empty()) return result;
    const std::optional<int32_t> days = ParseLogDays(logday);
    // A value below 1 is refused: 0 would delete today's rows and a negative value would delete
    // later ones too.
    if (!days || *days < 1) {
        result.Refusal = TNotice(QT_TRANSLATE_NOOP("TNotice", "設定 logday 的值 \"%1\" 不被接受：必須是 1 以上的整數天數；不清除任何資料"),
                                 "logday \"%1\" is refused: it must be a whole number of days, 1 or more; nothing is purged")
                             .Arg(std::string(logday));
        return result;
    }
    result.Ran = true;
    result.Cutoff = PurgeCutoffDate(today, *days);
    // Ran is true even when the delete fails; Delete.Ok carries the failure.
    result.Delete = database.DeleteTrafficUpTo(result.Cutoff);
    return result;
}

TNotice DescribePurge(const TPurgeResult& result)
{
    if (!result.Ran) return result.Refusal;
    if (!result.Delete.Ok) {
        //: %1 is the database's own English text, which says what failed: in English the line is that text alone.
        return TNotice(QT_TRANSLATE_NOOP("TNotice", "清除舊資料失敗：%1"), "%1").Arg(result.Delete.Error);
    }
    // A purge that deleted nothing gives an empty notice, which the worker does not report.
    if (result.Delete.RowsDeleted == 0) return {};
    std::string days;
    for (const auto& [day, rows] : result.Delete.RowsPerDay)
        days += (days.empty() ? "" : ", ") + day + " (" + std::to_string(rows) + ")";
    return TNotice(QT_TRANSLATE_NOOP("TNotice", "已清除 %2 及更早的 %1 列流量：%3"), "Purged %1 traffic rows dated %2 or earlier: %3")
        .Arg(result.Delete.RowsDeleted)
        .Arg(result.Cutoff)
        .Arg(days);
}

TMaintenance::TMaintenance(THostResolver& resolver, TMaintenanceOptions options, std::function<void(const TNotice&)> onReport)
    : resolver_(resolver), options_(std::move(options)), onReport_(std::move(onReport))
{
    // Started in the body, once options_ and the other members are built.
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

// Where the flushes go on beside a step, a catch-up that is behind takes longer steps (each has
// its own cost besides its rows), up to kMostStepsOf times the configured rows while a step stays
// under a second; back to the configured rows once it is up to date, or after a slow step.
int64_t NextSummaryStepRows(int64_t configured, int64_t rows, const TSummaryProgress& progress, std::chrono::steady_clock::duration took)
{
    constexpr int64_t kMostStepsOf = 16;
    // Any failure, a finished build, a step without the flushes beside it, or one over 2.5 s
    // returns to configured. With 20000 configured, steps under a second go 40000, 80000 and so on
    // up to 320000; a step of one to 2.5 s keeps its size.
    if (!progress.Ok || !progress.FlushesWentOn || progress.Complete() || took > std::chrono::milliseconds(2500)) return configured;
    if (took < std::chrono::seconds(1)) return std::min(rows * 2, configured * kMostStepsOf);
    return rows;
}

void TMaintenance::Run()
{
    using Clock = std::chrono::steady_clock;
    TTrafficStore database(options_.DatabasePath, options_.Database);
    TSummaryCatchUp catchUp;
    const auto report = [this](const TNotice& line) {
        if (onReport_) onReport_(line);
    };
    // The fill and the purge are first due one full interval after start; the catch-up and its
    // first check are due at once.
    auto nextFill = Clock::now() + options_.FillInterval;
    auto nextPurge = Clock::now() + options_.PurgeInterval;
    auto nextSummary = Clock::now();
    auto nextCheck = Clock::now();
    int64_t stepRows = options_.SummaryStepRows;
    TWallClockWatch wallClock(options_.Clock);
    std::string refusedLogDay;   // said once per value, not every five minutes
    std::unique_lock lock(worker_.Mutex());
    while (true) {
        // The predicate is true only on a stop, which returns; a timeout gives false and the turn
        // goes on.
        if (worker_.Changed().wait_until(lock, std::min({nextFill, nextPurge, nextSummary}),
                                         [this] { return worker_.Stopping(); }))
            return;
        // All three are judged after the wait, so several tasks can run in one turn.
        const bool fillDue = Clock::now() >= nextFill;
        const bool purgeDue = Clock::now() >= nextPurge;
        const bool summaryDue = Clock::now() >= nextSummary;
        bool summaryComplete = false;
        // The database work runs unlocked, so the counters' getters never wait on it.
        lock.unlock();
        if (const std::optional<TNotice> jump = wallClock.Check()) report(*jump);
        if (fillDue) {
            const TFillResult fill = FillLocalHostNames(database, resolver_);
            if (!fill.Ok)
                report(TNotice(QT_TRANSLATE_NOOP("TNotice", "查詢主機名稱失敗：%1"), "Host-name fill failed: %1").Arg(fill.Error));
            // The max with now keeps a late run from setting a time already past, which would run
            // the fill again at once, turn after turn.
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
            const TNotice purged = DescribePurge(purge);
            // A refusal is reported only when its logday differs from the last one refused;
            // refusedLogDay is cleared whenever a purge is not refused, so the same bad value is
            // reported again after a good one.
            const bool sayIt = purge.Refusal.Empty() || logday != refusedLogDay;
            refusedLogDay = purge.Refusal.Empty() ? std::string() : logday;
            if (!purged.Empty() && sayIt) report(purged);
            nextPurge = std::max(nextPurge + options_.PurgeInterval, Clock::now());
        }
        if (summaryDue) {
            const auto started = Clock::now();
            // The day check runs only once nextCheck has passed, and nextCheck moves on only when
            // a day was verified.
            const bool check = started >= nextCheck;
            const TSummaryProgress progress = database.AddToSummaries(stepRows, false, check);
            const auto ended = Clock::now();
            if (!progress.DayVerified.empty()) nextCheck = ended + options_.SummaryCheckInterval;
            for (const TNotice& line : catchUp.Step(progress, ended).All()) report(line);
            summaryComplete = progress.Complete();
            // An unfinished build goes on after a pause that leaves the write lock to the flush
            // (the least pause where the flushes went on beside the step); a complete one, or a
            // failure, waits for the next interval.
            const Clock::duration took = progress.FlushesWentOn ? Clock::duration::zero() : ended - started;
            // A step that took 300 ms with a least pause of 100 ms is followed 300 ms after it
            // ended.
            if (progress.Ok && !summaryComplete)
                nextSummary = ended + std::max<Clock::duration>(took, options_.SummaryLeastPause);
            else
                nextSummary = ended + options_.SummaryInterval;
            // The step size uses the real duration even when took was set to zero for the pause.
            stepRows = NextSummaryStepRows(options_.SummaryStepRows, stepRows, progress, ended - started);
        }
        lock.lock();
        // The counters change under the lock, where the getters read them.
        fillRuns_ += fillDue ? 1 : 0;
        purgeRuns_ += purgeDue ? 1 : 0;
        summarySteps_ += summaryDue ? 1 : 0;
        summaryCompletions_ += summaryComplete ? 1 : 0;
    }
}
