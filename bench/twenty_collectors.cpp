// Many collectors (twenty by default) writing the stress load to one PostgreSQL server at once, each
// through trafcap's own flush writer and maintenance worker: whether the summaries' catch-up keeps
// up with them, how long the rankings take meanwhile, and that every row is stored exactly once.
#include "cpu_time.h"
#include "postgres_server_cpu.h"
#include "stress_batch.h"

#include "capture/host_resolver.h"
#include "collector/command_line.h"
#include "collector/flush_writer.h"
#include "collector/maintenance.h"
#include "storage/traffic_store.h"
#include "support/postgres_server.h"
#include "viewer/rankings/top_queries.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs many collectors at once against one PostgreSQL database, each handing a copy of the
// per-minute stress batch to its own flush writer while its own maintenance worker extends the
// summaries, and a separate reader thread times six rankings each minute. main starts a throw-away
// server unless --server names a database, and records what ov_traffic already holds on the
// collectors' 10.N networks. It then paces the minutes against absolute deadlines and prints the
// summaries' lag through TRun marks, and waits up to the drain limit for the catch-up. Last it
// stops the workers, times a few summary steps alone, and checks each collector's stored totals
// against what it sent. The exit status is 2 on bad arguments and 1 on a setup or count failure or
// any mismatch; it is 0 when the server cannot be started.
constexpr const char* kUsage =
    "usage: twenty_collectors [--writers N] [--minutes M] [--minute-seconds S] [--drain-limit S] [--no-views] [--server CONNINFO]\n"
    "  --writers N         collectors writing at once, 1 to 254 (default 20)\n"
    "  --minutes M         simulated minutes of load, each 100,000 rows per collector (default 10)\n"
    "  --minute-seconds S  real seconds per simulated minute (default 60; less compresses time)\n"
    "  --drain-limit S     after the load, wait at most S seconds for the summaries to catch up (default 900)\n"
    "  --no-views          read no rankings meanwhile (the catch-up alone beside the writers)\n"
    "  --server CONNINFO   an existing database (URI or key=value) instead of a throw-away server\n";

struct TOptions {
    int Writers = 20;
    int Minutes = 10;
    double MinuteSeconds = 60;
    double DrainLimitSeconds = 900;
    bool Views = true;
    std::string Server;   // empty: a throw-away server of our own
};

// Accepts only text that strtod consumes completely: "12x" leaves end on 'x' and "" leaves end at
// text, so both give nullopt; "1e2" gives 100.
std::optional<double> Number(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0') return std::nullopt;
    return value;
}

// Every flag but --no-views takes the next argument as its value; a repeated flag keeps its last
// value, and any unknown flag, bad number or out-of-range value rejects the whole command line.
std::optional<TOptions> ParseOptions(int argc, char** argv)
{
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--no-views") {
            options.Views = false;
            continue;
        }
        // A flag given last with no value after it fails the parse instead of reading past argv.
        if (i + 1 >= argc) return std::nullopt;
        const char* value = argv[++i];
        // The number is parsed before the name is checked, but the --server branch comes first, so
        // a connection string that is not a number is still accepted.
        const std::optional<double> number = Number(value);
        if (name == "--server") {
            options.Server = value;
        } else if (!number) {
            return std::nullopt;
        } else if (name == "--writers" && *number >= 1 && *number <= 254 && *number == static_cast<int>(*number)) {
            options.Writers = static_cast<int>(*number);
        } else if (name == "--minutes" && *number >= 1 && *number <= 100'000 && *number == static_cast<int>(*number)) {
            options.Minutes = static_cast<int>(*number);
        } else if (name == "--minute-seconds" && *number > 0) {
            options.MinuteSeconds = *number;
        } else if (name == "--drain-limit" && *number >= 0) {
            options.DrainLimitSeconds = *number;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// The host-name fill finds no names: the benchmark asks no DNS server anything.
class TNoNames final : public THostResolver {
public:
    std::string ResolveName(const std::string&) override { return {}; }
};

// What rows add up to, in the columns the check compares.
struct TTotals {
    // Row count and the four byte and packet sums; operator- and operator== let main compare
    // after-minus-before with what a collector sent, field by field.
    int64_t Rows = 0;
    int64_t SentBytes = 0;
    int64_t SentPackets = 0;
    int64_t ReceivedBytes = 0;
    int64_t ReceivedPackets = 0;

    // One record counts as one row and adds its four counters.
    void Add(const TTrafficInfo& record)
    {
        ++Rows;
        SentBytes += record.SentBytes;
        SentPackets += record.SentPackets;
        ReceivedBytes += record.ReceivedBytes;
        ReceivedPackets += record.ReceivedPackets;
    }
    TTotals& operator+=(const TTotals& other)
    {
        Rows += other.Rows;
        SentBytes += other.SentBytes;
        SentPackets += other.SentPackets;
        ReceivedBytes += other.ReceivedBytes;
        ReceivedPackets += other.ReceivedPackets;
        return *this;
    }
    TTotals operator-(const TTotals& other) const
    {
        return {Rows - other.Rows, SentBytes - other.SentBytes, SentPackets - other.SentPackets,
                ReceivedBytes - other.ReceivedBytes, ReceivedPackets - other.ReceivedPackets};
    }
    // Defaulted equality compares all five fields, so a match needs the same rows and the same
    // sums.
    bool operator==(const TTotals&) const = default;

    std::string Text() const
    {
        return std::to_string(Rows) + " rows, u_sendlen " + std::to_string(SentBytes) + ", u_sendpacket " + std::to_string(SentPackets) +
               ", u_reclen " + std::to_string(ReceivedBytes) + ", u_recpacket " + std::to_string(ReceivedPackets);
    }
};

// One collector as trafcap sets it up: its own networks 10.N.0 and 10.N.1 (the stress load, at
// 14:31 + minute on 2026/12/10, moved there), its flush writer and its maintenance worker, each on a connection of its own, with the
// engine's defaults. The writer registers the senders of the "out" rows in ov_localip with each
// flush, and names its flushes for the exactly-once check.
class TCollector {
public:
    // The number becomes the second address octet: collector 7 gets the networks 10.7.0 and 10.7.1
    // as its local prefixes.
    TCollector(int number, const std::string& database, THostResolver& resolver) : number_(number)
    {
        const std::string network = "10." + std::to_string(number) + ".";
        prefixes_.LoadFromText(network + "0.0\n" + network + "1.0\n");
        TFlushWriterOptions writing;
        writing.DatabasePath = database;
        // As the engine bounds it with the default key budget.
        writing.MaxBacklogRows = static_cast<std::size_t>(kDefaultKeyBudget) * 2;
        // The report callback only counts failed flush tries; the counter is atomic and is read by
        // Failures from main.
        writer_ = std::make_unique<TFlushWriter>(prefixes_, writing, [this](const TFlushReport& report) {
            if (report.Kind == TFlushReport::TKind::Failed) ++failures_;
        });
        TMaintenanceOptions upkeep;
        upkeep.DatabasePath = database;
        upkeep.ReadLogDay = [] { return std::string(); };   // no logday: the purge keeps every row
        // Maintenance notices go to stderr tagged with the collector's number, so twenty workers'
        // lines can be told apart.
        maintenance_ = std::make_unique<TMaintenance>(resolver, upkeep, [this](const TNotice& line) {
            std::fprintf(stderr, "collector %d: %s\n", number_, line.English().c_str());
        });
    }
    TCollector(const TCollector&) = delete;
    TCollector& operator=(const TCollector&) = delete;

    // The minute's load moved onto this collector's networks, handed to its writer.
    void Submit(const TFlushBatch& load)
    {
        // The same load goes to every collector, so each works on its own copy; the totals are
        // taken from the rewritten records, before the batch is moved into the writer.
        TFlushBatch batch = load;
        TTotals totals;
        for (TTrafficInfo& record : batch.Records) {
            record.LocalIp = OwnAddress(record.LocalIp);
            record.RemoteIp = OwnAddress(record.RemoteIp);
            totals.Add(record);
        }
        // Totals count as sent only when the writer accepts the batch; a refused batch adds just
        // its row count to dropped_, which main reports as a mismatch.
        if (writer_->Submit(std::move(batch)))
            sent_ += totals;
        else
            dropped_ += totals.Rows;
    }

    // Waits for the batches still queued; the rows given up.
    std::size_t Finish() { return writer_->Finish(std::chrono::seconds(120)); }
    // Destroying the TMaintenance stops its worker; main does this before Finish, so no summing
    // overlaps the final count.
    void StopMaintenance() { maintenance_.reset(); }

    int Number() const { return number_; }
    const TTotals& Sent() const { return sent_; }
    int64_t Dropped() const { return dropped_; }
    uint64_t Written() const { return writer_ ? writer_->RowsWritten() : 0; }
    std::size_t Pending() const { return writer_ ? writer_->PendingRows() : 0; }
    uint64_t Failures() const { return failures_; }
    std::string LastError() const { return writer_ ? writer_->LastError() : std::string(); }

private:
    // Wire order: the first octet is the lowest byte. 10.1.x.y becomes 10.N.x.y; others stay.
    uint32_t OwnAddress(uint32_t address) const
    {
        if ((address & 0xFFFFu) != (10u | 1u << 8)) return address;
        return (address & 0xFFFF00FFu) | static_cast<uint32_t>(number_) << 8;
    }

    int number_;
    TLocalPrefixList prefixes_;   // before the writer, which reads it
    TTotals sent_;
    int64_t dropped_ = 0;
    std::atomic<uint64_t> failures_{0};
    std::unique_ptr<TFlushWriter> writer_;
    std::unique_ptr<TMaintenance> maintenance_;   // last: stopped first, perhaps in the middle of a step
};

// ov_traffic's totals per collector, told apart by the second octet of the 10.N address of either
// side: every row of collector N has one.
std::optional<std::map<int, TTotals>> StoredTotals(TTrafficStore& database, std::string& error)
{
    const TQueryResult result = database.Query(
        {"select n, count(*), cast(sum(u_sendlen) as bigint), cast(sum(u_sendpacket) as bigint), cast(sum(u_reclen) as bigint), "
         "cast(sum(u_recpacket) as bigint) from (select case when u_localip like '10.%' then split_part(u_localip, '.', 2) else "
         "split_part(u_remoteip, '.', 2) end as n, u_sendlen, u_sendpacket, u_reclen, u_recpacket from ov_traffic where "
         "u_localip like '10.%' or u_remoteip like '10.%') as mine group by n",
         {}});
    if (!result.Ok) {
        error = result.Error;
        return std::nullopt;
    }
    std::map<int, TTotals> totals;
    for (const QVariantList& row : result.Rows) {
        // Short rows and groups whose key is not an integer are skipped instead of failing the
        // whole count.
        if (row.size() < 6) continue;
        bool number = false;
        const int collector = row.at(0).toString().toInt(&number);
        if (!number) continue;
        totals[collector] = {row.at(1).toLongLong(), row.at(2).toLongLong(), row.at(3).toLongLong(), row.at(4).toLongLong(),
                             row.at(5).toLongLong()};
    }
    return totals;
}

// One ranking's timing in a round: wall and thread CPU around its Run, the rows it returned and
// which table answered it.
struct TViewTime {
    std::string Name;
    double Wall = 0;
    double Cpu = 0;   // the reading thread's
    std::size_t Rows = 0;
    std::string Read;   // "summaries" or "ov_traffic", or the error
};

struct TViewRound {
    int Minute = -1;   // the minute whose start asked for it
    std::vector<TViewTime> Views;
};

// The Top User, Top Dest and Top Service rankings (sent, top 10) over the month and over the
// whole range, as the viewer's windows run them, on a read-only connection of their own. A round
// is asked for at the start of each minute and starts when the one before is done; one still
// running at the end is interrupted.
class TViewReader {
public:
    // thread_ is declared last, so it starts only after the mutex, flags and condition variable it
    // uses are built.
    explicit TViewReader(std::string database) : database_(std::move(database)), thread_([this] { Run(); }) {}
    // stopping_ is set under the mutex so the waiting predicate cannot miss it; the same flag also
    // makes WatchStatements interrupt a ranking still running, and join then waits for Run to
    // return.
    ~TViewReader()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    TViewReader(const TViewReader&) = delete;
    TViewReader& operator=(const TViewReader&) = delete;

    // Only the latest request is kept: if minute 1's round is still running when minutes 3 and 4
    // are asked, the next round is for 4, and 2 and 3 are never read.
    void Ask(int minute)
    {
        {
            std::lock_guard lock(mutex_);
            asked_ = minute;
        }
        changed_.notify_all();
    }
    // Returns a copy taken under the lock, so the caller's round cannot change while Run stores
    // the next one.
    std::optional<TViewRound> Latest() const
    {
        std::lock_guard lock(mutex_);
        return latest_;
    }

private:
    void Run()
    {
        // The reading connection is made on this thread and used only by it.
        TTrafficStore database(database_, {.Mode = TStoreMode::Viewer});
        // A round still running at the end is stopped rather than waited for.
        database.WatchStatements([this] { return stopping_.load(); }, kDatabaseLockWait);
        struct TRanking {
            std::string Name;
            std::unique_ptr<TStatisticsQuery> Query;
        };
        std::vector<TRanking> rankings;
        // Two ranges times three rankings give six timed queries per round, all sent traffic, top
        // 10.
        const std::pair<const char*, TTopRequest> ranges[] = {
            {"month", {QStringLiteral("2026/12/01"), QStringLiteral("2026/12/31"), 10, TTrafficMode::Send}},
            {"whole range", {QStringLiteral("2000/01/01"), QStringLiteral("2099/12/31"), 10, TTrafficMode::Send}},
        };
        for (const auto& [range, request] : ranges) {
            rankings.push_back({std::string("Top User, ") + range, std::make_unique<TTopUserQuery>(request)});
            rankings.push_back({std::string("Top Dest, ") + range, std::make_unique<TTopDestQuery>(request)});
            rankings.push_back({std::string("Top Service, ") + range, std::make_unique<TTopServiceQuery>(request)});
        }
        // The lock is held only while waiting and while storing the result; it is released during
        // the queries so Ask and Latest do not wait for a round.
        std::unique_lock lock(mutex_);
        while (true) {
            // Wakes for a stop or for a minute newer than the last one done, so a spurious or
            // repeated notify starts no extra round.
            changed_.wait(lock, [this] { return stopping_ || asked_ > done_; });
            if (stopping_) return;
            TViewRound round;
            round.Minute = asked_;
            lock.unlock();
            for (const TRanking& ranking : rankings) {
                // Thread CPU rather than process CPU, since the collectors' writers and workers
                // run in this process at the same time.
                const double cpu = bench::ThreadCpuSeconds();
                const auto start = Clock::now();
                const TStatisticsResult result = ranking.Query->Run(database);
                TViewTime& time = round.Views.emplace_back();
                time.Name = ranking.Name;
                time.Wall = std::chrono::duration<double>(Clock::now() - start).count();
                time.Cpu = bench::ThreadCpuSeconds() - cpu;
                time.Rows = result.Table.RowCount();
                // A failed query is reported with its error; otherwise LastViewReading's Table
                // being set means the summaries answered it.
                time.Read = !result.Ok                                     ? "failed: " + result.Error
                            : database.LastViewReading().Table.has_value() ? "summaries"
                                                                           : "ov_traffic";
            }
            lock.lock();
            // done_ takes the round's minute, not the newest asked_, so a minute asked during the
            // round triggers the next one.
            done_ = round.Minute;
            latest_ = std::move(round);
        }
    }

    std::string database_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> stopping_{false};
    int asked_ = -1;
    int done_ = -1;
    std::optional<TViewRound> latest_;
    std::thread thread_;   // last: it reads the members above
};

// Wall, this process's CPU, the server's CPU (when it runs here) and the summaries' watermark at
// one moment.
struct TMark {
    Clock::time_point Wall;
    double Cpu = 0;
    double Server = 0;
    TSummaryStatus Status;
};

class TRun {
public:
    // serverFolder_ is empty for a database given with --server, whose server CPU cannot be read.
    TRun(const std::string& database, std::string serverFolder)
        : serverFolder_(std::move(serverFolder)), monitor_(database, {.Mode = TStoreMode::Viewer})
    {
    }

    TMark Mark()
    {
        return {Clock::now(), bench::ProcessCpuSeconds(), serverFolder_.empty() ? 0.0 : bench::ServerCpuSeconds(serverFolder_),
                monitor_.SummaryStatus()};
    }

    // Rows of ov_traffic not yet summed: Last 500000 with Covered 420000 gives a lag of 80000.
    static int64_t Lag(const TSummaryStatus& status) { return status.Last - status.Covered; }

    // "wall 60.0 s, CPU 12.3 s here + 45.6 s server" between two marks.
    std::string Times(const TMark& from, const TMark& to) const
    {
        char text[160];
        const double wall = std::chrono::duration<double>(to.Wall - from.Wall).count();
        if (serverFolder_.empty())
            std::snprintf(text, sizeof text, "wall %.1f s, CPU %.1f s here (the server's not readable)", wall, to.Cpu - from.Cpu);
        else
            std::snprintf(text, sizeof text, "wall %.1f s, CPU %.1f s here + %.1f s server", wall, to.Cpu - from.Cpu,
                          to.Server - from.Server);
        return text;
    }

    // Rows the catch-up moved the watermark past between two marks, per second.
    static double CatchUpRate(const TMark& from, const TMark& to)
    {
        // A zero or negative interval gives 0 instead of dividing by it; Covered rising from
        // 1000000 to 1600000 in 60 s gives 10000 rows/s.
        const double wall = std::chrono::duration<double>(to.Wall - from.Wall).count();
        return wall > 0 ? static_cast<double>(to.Status.Covered - from.Status.Covered) / wall : 0.0;
    }

    static std::string StatusText(const TSummaryStatus& status)
    {
        // Without summaries the watermark numbers have no meaning, so only that fact is printed.
        if (!status.Present) return "summaries not made yet";
        std::string text = "lag " + std::to_string(Lag(status)) + " rows (watermark " + std::to_string(status.Covered) + " of " +
                           std::to_string(status.Last) + ")";
        if (!status.Valid) text += ", NOT valid";
        if (status.StaleDays > 0) text += ", " + std::to_string(status.StaleDays) + " days to sum again";
        return text;
    }

    static void PrintViews(const std::optional<TViewRound>& round)
    {
        if (!round) {
            std::printf("  views: no round finished yet\n");
            return;
        }
        // Minutes are counted from 0 inside and printed from 1.
        std::printf("  views (round asked at minute %d):", round->Minute + 1);
        for (const TViewTime& view : round->Views)
            std::printf(" %s %.2f s (CPU %.2f s, %zu rows, %s);", view.Name.c_str(), view.Wall, view.Cpu, view.Rows, view.Read.c_str());
        std::printf("\n");
    }

private:
    std::string serverFolder_;
    TTrafficStore monitor_;   // reads where the summaries stand
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Bad or missing arguments print the usage and exit 2 before anything is started.
    const std::optional<TOptions> parsed = ParseOptions(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    const TOptions options = *parsed;

    std::unique_ptr<postgres_test::TServer> server;
    std::unique_ptr<postgres_test::TDatabase> ownDatabase;
    std::string database = options.Server;
    // With no --server a server is started; if that throws, the run is reported as skipped and
    // exits 0, not as a failure.
    if (database.empty()) {
        try {
            server = std::make_unique<postgres_test::TServer>();
            ownDatabase = std::make_unique<postgres_test::TDatabase>(server->Folder());
        } catch (const std::exception& error) {
            std::printf("twenty_collectors: skipped, no PostgreSQL server could be started: %s\n", error.what());
            return 0;
        }
        database = ownDatabase->Uri();
    }

    // The tables and summaries made once, as the first collector to start makes them, and what
    // ov_traffic already holds on the collectors' networks (nothing, on a server of our own).
    std::map<int, TTotals> before;
    {
        TTrafficStore setup(database);
        const TStoreResult opened = setup.Open();
        std::string error = opened.Ok ? std::string() : opened.Error;
        if (error.empty()) {
            // Totals already on the collectors' networks are subtracted later, so a reused
            // database counts only this run's rows.
            if (const auto totals = StoredTotals(setup, error)) before = *totals;
        }
        if (!error.empty()) {
            std::fprintf(stderr, "twenty_collectors: cannot prepare %s: %s\n", setup.Name().c_str(), error.c_str());
            return 1;
        }
    }

    // The rate every collector together must sustain: writers times the rows of one stress batch,
    // per simulated minute.
    const int rowsPerMinute = options.Writers * bench::kStressRowsPerBatch;
    // Default options, read for printing the step size and interval and later for the size of the
    // steps run alone.
    const TMaintenanceOptions upkeep;
    std::printf("%d collectors on %s, each with its own flush writer and maintenance worker (summaries' step %lld rows, "
                "every %lld s when complete); %d minutes of %.1f s, each %d rows per collector (%d rows, %.0f rows/s)\n",
                options.Writers, server ? "a throw-away server (fsync off)" : "the given database",
                static_cast<long long>(upkeep.SummaryStepRows),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(upkeep.SummaryInterval).count()),
                options.Minutes, options.MinuteSeconds, bench::kStressRowsPerBatch, rowsPerMinute,
                rowsPerMinute / options.MinuteSeconds);
    if (!options.Views) std::printf("no rankings read meanwhile (--no-views)\n");
    std::fflush(stdout);

    TNoNames noNames;
    TRun run(database, server ? server->Folder() : std::string());
    std::vector<std::unique_ptr<TCollector>> collectors;
    for (int number = 1; number <= options.Writers; ++number)
        collectors.push_back(std::make_unique<TCollector>(number, database, noNames));
    // Null with --no-views; every later use checks it first.
    auto views = options.Views ? std::make_unique<TViewReader>(database) : nullptr;

    // Calls the given member on each collector and adds the results as unsigned 64-bit.
    const auto sum = [&collectors](auto member) {
        uint64_t total = 0;
        for (const auto& collector : collectors) total += static_cast<uint64_t>(std::invoke(member, *collector));
        return total;
    };
    // Converts the fractional seconds to the clock's own duration so minute deadlines can be added
    // to time points.
    const auto minuteSpan = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.MinuteSeconds));

    std::vector<int64_t> lags;   // at the end of each minute
    uint64_t writtenInLoad = 0;  // rows written by the end of the latest minute
    const TMark first = run.Mark();
    TMark previous = first;
    // Prints the minute that just ended; previous is moved to now so the rate and times cover that
    // minute alone.
    const auto report = [&](int minute) {
        const TMark now = run.Mark();
        lags.push_back(TRun::Lag(now.Status));
        writtenInLoad = sum(&TCollector::Written);
        std::printf("minute %d: %llu rows written (%llu waiting in the writers), %s, catch-up %.0f rows/s; %s", minute + 1,
                    static_cast<unsigned long long>(writtenInLoad),
                    static_cast<unsigned long long>(sum(&TCollector::Pending)), TRun::StatusText(now.Status).c_str(),
                    TRun::CatchUpRate(previous, now), run.Times(previous, now).c_str());
        // Failures are cumulative across the run; only the first collector with a last error is
        // named.
        if (const uint64_t failures = sum(&TCollector::Failures); failures > 0) {
            std::printf("; %llu failed flush tries so far (tried again)", static_cast<unsigned long long>(failures));
            const auto failed =
                std::find_if(collectors.begin(), collectors.end(), [](const auto& one) { return !one->LastError().empty(); });
            if (failed != collectors.end())
                std::printf(", collector %d's last error: %s", (*failed)->Number(), (*failed)->LastError().c_str());
        }
        std::printf("\n");
        if (views) TRun::PrintViews(views->Latest());
        std::fflush(stdout);
        previous = now;
    };

    // Minute 0's batch is built before the first deadline; each later one is built right after the
    // current submit, so generation runs during the wait.
    TFlushBatch load = bench::StressBatch(0);
    for (int minute = 0; minute < options.Minutes; ++minute) {
        // Deadlines are counted from the start, so delays do not add up; a minute whose submits
        // overran its span starts at once.
        std::this_thread::sleep_until(first.Wall + minute * minuteSpan);
        // Each minute is reported at the start of the next, after its full span.
        if (minute > 0) report(minute - 1);
        for (const auto& collector : collectors) collector->Submit(load);
        if (views) views->Ask(minute);
        if (minute + 1 < options.Minutes) load = bench::StressBatch(minute + 1);
    }
    // The batch is no longer needed once the last minute has been submitted.
    load = {};
    std::this_thread::sleep_until(first.Wall + options.Minutes * minuteSpan);
    report(options.Minutes - 1);
    // report set previous to its own mark, so loadEnd is the moment the last minute was reported.
    const TMark loadEnd = previous;

    // After the load: until every batch is written and the watermark is at the last row.
    const auto drainLimit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.DrainLimitSeconds));
    // A progress line once per simulated minute while draining.
    auto nextLine = loadEnd.Wall + minuteSpan;
    TMark drained = loadEnd;
    bool caughtUp = false;
    while (true) {
        drained = run.Mark();
        // Done only when no rows wait in any writer, the summaries exist and the watermark has
        // reached the last row.
        caughtUp = sum(&TCollector::Pending) == 0 && drained.Status.Present && TRun::Lag(drained.Status) == 0;
        // A drain limit of 0 means a single check and no waiting.
        if (caughtUp || drained.Wall - loadEnd.Wall >= drainLimit) break;
        if (drained.Wall >= nextLine) {
            std::printf("after the load, %.0f s: %llu rows waiting in the writers, %s, catch-up %.0f rows/s since the load stopped\n",
                        std::chrono::duration<double>(drained.Wall - loadEnd.Wall).count(),
                        static_cast<unsigned long long>(sum(&TCollector::Pending)), TRun::StatusText(drained.Status).c_str(),
                        TRun::CatchUpRate(loadEnd, drained));
            std::fflush(stdout);
            nextLine += minuteSpan;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const double drainSeconds = std::chrono::duration<double>(drained.Wall - loadEnd.Wall).count();
    // Stops the reader before the writers are finished, interrupting a round still running.
    views.reset();

    // Everything written, the workers stopped, then each collector's rows counted in ov_traffic.
    std::size_t givenUp = 0;
    for (const auto& collector : collectors) {
        collector->StopMaintenance();
        givenUp += collector->Finish();
    }
    const TMark end = run.Mark();

    // What is left to sum, if anything: a few of the maintenance worker's steps one after the
    // other on one connection, with nothing else running: the step's own speed on this table.
    std::optional<std::string> alone;
    // Runs only when rows remain unsummed after the workers stopped, timing the step with nothing
    // else on the database.
    if (TRun::Lag(end.Status) > 0) {
        constexpr int kAloneSteps = 10;
        TTrafficStore catchUp(database);
        const TMark from = run.Mark();
        int64_t rows = 0;
        int steps = 0;
        std::string failure;
        for (; steps < kAloneSteps; ++steps) {
            const TSummaryProgress progress = catchUp.AddToSummaries(upkeep.SummaryStepRows, false, false);
            if (!progress.Ok) failure = "; a step failed: " + progress.Error;
            // Another connection holding the lock is reported instead of the error text.
            if (progress.Elsewhere) failure = "; another connection held the summaries' lock";
            rows += progress.RowsAdded;
            // The loop's increment is skipped by break, so steps is bumped here: finishing on the
            // third step leaves steps at 2, reported as 3.
            if (!progress.Ok || progress.Complete()) {
                ++steps;
                break;
            }
        }
        const TMark to = run.Mark();
        alone = std::to_string(steps) + " steps moved the watermark " + std::to_string(to.Status.Covered - from.Status.Covered) +
                " rows, " + std::to_string(static_cast<int64_t>(TRun::CatchUpRate(from, to))) + " rows/s (the steps say " +
                std::to_string(rows) + " rows added); " + run.Times(from, to) + failure;
    }

    const double loadSeconds = std::chrono::duration<double>(loadEnd.Wall - first.Wall).count();
    const uint64_t written = sum(&TCollector::Written);
    std::printf("\nload: %llu rows written in %.1f s (%.0f rows/s), %llu more after it; %s\n",
                static_cast<unsigned long long>(writtenInLoad), loadSeconds, static_cast<double>(writtenInLoad) / loadSeconds,
                static_cast<unsigned long long>(written - writtenInLoad), run.Times(first, loadEnd).c_str());
    std::printf("summaries' catch-up under load: %.0f rows/s on average against %.0f rows/s written\n",
                TRun::CatchUpRate(first, loadEnd), rowsPerMinute / options.MinuteSeconds);
    // Growth is measured over the second half of the minutes: with 10 lags, half is 4 and growth
    // is (lags[9] - lags[4]) / 5. Keeping up means the final lag is within one minute's rows.
    if (lags.size() >= 2) {
        const std::size_t half = (lags.size() - 1) / 2;
        const double growth = static_cast<double>(lags.back() - lags[half]) / static_cast<double>(lags.size() - 1 - half);
        const int64_t most = *std::max_element(lags.begin(), lags.end());
        std::printf("lag: at most %lld rows, %lld at the end of the load, growing by %.0f rows a simulated minute over the second half: "
                    "%s\n",
                    static_cast<long long>(most), static_cast<long long>(lags.back()), growth,
                    lags.back() <= rowsPerMinute ? "the catch-up keeps up (lag within one minute's rows)"
                                                 : "the catch-up does NOT keep up");
    }
    if (caughtUp)
        std::printf("after the load: lag back to zero in %.1f s (catch-up %.0f rows/s meanwhile); %s\n", drainSeconds,
                    TRun::CatchUpRate(loadEnd, drained), run.Times(loadEnd, drained).c_str());
    else {
        const double rate = TRun::CatchUpRate(loadEnd, drained);
        std::printf("after the load: lag NOT back to zero within %.0f s: %s, catch-up %.0f rows/s meanwhile", drainSeconds,
                    TRun::StatusText(drained.Status).c_str(), rate);
        // Estimated time left is the remaining lag divided by the drain's rate, printed only when
        // that rate is positive.
        if (rate > 0) std::printf(" (about %.0f s more at that rate)", static_cast<double>(TRun::Lag(drained.Status)) / rate);
        std::printf("; %s\n", run.Times(loadEnd, drained).c_str());
    }
    if (alone) std::printf("the summaries' step alone afterwards (no writers, no pauses, one connection): %s\n", alone->c_str());
    std::printf("whole run: %s (load average %s)\n", run.Times(first, end).c_str(), bench::LoadAverage().c_str());

    // Every row stored once: each collector's totals in ov_traffic against what it handed its writer.
    int status = 0;
    std::string error;
    // A fresh viewer connection, opened after every writer finished.
    TTrafficStore reader(database, {.Mode = TStoreMode::Viewer});
    const std::optional<std::map<int, TTotals>> after = StoredTotals(reader, error);
    if (!after) {
        std::printf("cannot count the stored rows: %s\n", error.c_str());
        return 1;
    }
    int matched = 0;
    for (const auto& collector : collectors) {
        const auto found = after->find(collector->Number());
        const auto earlier = before.find(collector->Number());
        // A collector with no stored row counts as zero, so it shows as a mismatch of all its sent
        // rows.
        const TTotals stored = (found == after->end() ? TTotals() : found->second) - (earlier == before.end() ? TTotals() : earlier->second);
        const TTotals difference = stored - collector->Sent();
        // A match needs equal totals and no dropped batch: dropped rows are missing from both
        // stored and sent, so equal totals alone would hide them.
        if (difference == TTotals() && collector->Dropped() == 0) {
            ++matched;
            std::printf("collector %d: OK, %s\n", collector->Number(), stored.Text().c_str());
        } else {
            status = 1;
            std::printf("collector %d: MISMATCH: stored minus sent: %s", collector->Number(), difference.Text().c_str());
            if (collector->Dropped() > 0) std::printf("; %lld rows dropped from a full backlog", static_cast<long long>(collector->Dropped()));
            if (!collector->LastError().empty()) std::printf("; last error: %s", collector->LastError().c_str());
            std::printf("\n");
        }
    }
    // Any other 10.N group that is new or whose totals changed during the run means rows landed
    // outside every collector's networks.
    for (const auto& [number, totals] : *after) {
        if (number >= 1 && number <= options.Writers) continue;
        const auto earlier = before.find(number);
        if (earlier != before.end() && earlier->second == totals) continue;
        status = 1;
        std::printf("rows of no collector here on 10.%d: %s\n", number, totals.Text().c_str());
    }
    // Rows the writers gave up when finishing fail the run even when every collector's totals
    // matched.
    if (givenUp > 0) {
        status = 1;
        std::printf("%zu rows given up by the writers\n", givenUp);
    }
    std::printf("%d of %d collectors' rows stored exactly once\n", matched, options.Writers);
    return status;
}
