// An SQLite file as the traffic store's engine: its connection, its preparation for a collector or a viewer, its flush.
#include "storage/sqlite/sqlite_store.h"

#include "storage/collector_lock.h"
#include "storage/sqlite/sqlite_insert.h"
#include "storage/sqlite/sqlite_layout.h"
#include "storage/sqlite/sqlite_open.h"
#include "storage/summaries/summary_engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>

// What WatchStatements installs: SQLite calls back into it while statements run and while one
// waits for a lock.
struct TSqliteStore::TWatch {
    std::function<bool()> Stop;
    std::chrono::milliseconds LockWait{0};
    std::chrono::steady_clock::time_point WaitStart;

    static int Busy(void* context, int attempts)
    {
        auto& watch = *static_cast<TWatch*>(context);
        const auto now = std::chrono::steady_clock::now();
        if (attempts == 0) watch.WaitStart = now;
        if (now - watch.WaitStart >= watch.LockWait || watch.Stop()) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return watch.Stop() ? 0 : 1;
    }
    static int Progress(void* context) { return static_cast<TWatch*>(context)->Stop() ? 1 : 0; }
};

namespace {

// SQLite's texts for SQLITE_BUSY and SQLITE_LOCKED: another connection holds a lock.
bool IsLockText(const std::string& error)
{
    return error.find("database is locked") != std::string::npos || error.find("database table is locked") != std::string::npos;
}

// Virtual-machine steps between two looks of a running statement at whether it is still wanted:
// often enough that a superseded view ends within milliseconds, rarely enough to cost nothing.
constexpr int kProgressSteps = 1000;

} // namespace

TSqliteStore::TSqliteStore(std::string path, std::string name, TStoreOptions options)
    : path_(std::move(path)), name_(std::move(name)), options_(std::move(options))
{
}

TSqliteStore::~TSqliteStore() = default;

TStoreResult TSqliteStore::Failed(const std::string& what, const std::string& error) const
{
    return {false, what + " " + name_ + ": " + error, IsLockText(error)};
}

TStoreResult TSqliteStore::Connect()
{
    // A connection string libpq cannot read ends up here as a file name; SQLite would make a file
    // whose name holds its password.
    if (name_ != path_)
        return {false, "Cannot open the traffic database " + name_ +
                           ": the name holds a password or another secret; it is no file name, and a connection "
                           "string that libpq can read gets its secrets from ~/.pgpass, PGPASSFILE or a service file"};
    const bool viewer = options_.Mode == TStoreMode::Viewer;
    // The viewer never creates the file: an empty database in its place would hide the problem.
    TReaderOpenPlan plan;
    if (viewer) plan = ReaderOpenPlan(path_);
    if (!plan.Ok) return {false, plan.Error};
    if (const std::string reason = UnusablePathReason(path_); !viewer && !reason.empty())
        return {false, "Cannot open the traffic database " + name_ + ": " + reason};
    int flags = viewer ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (plan.Immutable) flags |= SQLITE_OPEN_URI;
    const std::string target = plan.Immutable ? SqliteUri(path_, "immutable=1") : path_;
    sqlite3* handle = nullptr;
    const int opened = sqlite3_open_v2(target.c_str(), &handle, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        const std::string error = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(opened);
        sqlite3_close_v2(handle);
        return {false, "Cannot open the traffic database " + name_ + ": " + error};
    }
    session_ = std::make_unique<TSqliteSession>(handle, true);
    immutable_ = plan.Immutable;
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, static_cast<int>(options_.BusyTimeout.count()));
    if (viewer) return {true, {}};
    // A collector's connections leave the -wal and -shm in place when they close (the log
    // emptied), so that readers who may not write the folder can still open the file while no
    // collector runs. The log is kept below 64 MB between checkpoints.
    int persist = 1;
    sqlite3_file_control(handle, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    std::string error;
    if (!session_->Execute("PRAGMA journal_size_limit=67108864", error)) return Failed("Cannot use the traffic database", error);
    return {true, {}};
}

void TSqliteStore::Disconnect()
{
    session_.reset();
    immutable_ = false;
}

bool TSqliteStore::Stale() const
{
    // An immutable connection would not see what a collector that started since writes.
    std::error_code ignored;
    return immutable_ && std::filesystem::exists(path_ + "-wal", ignored);
}

// WAL lets the viewer and the collector's own readers keep reading while a batch is written,
// and lets a batch be written while they read. Every check comes before the first change: a file
// that is not a database, or whose tables have another layout, is left as it was.
TStoreResult TSqliteStore::PrepareForCollector(const std::function<std::string()>& check)
{
    std::string error;
    bool complete = false;
    const std::string refusal = SqliteLayoutRefusal(*session_, complete, error);
    if (!error.empty()) return Failed("Cannot read the traffic database", error);
    if (!refusal.empty()) return {false, "The traffic database " + name_ + " cannot be used: " + refusal};
    // Everything above only read the file; a second collector is refused before anything changes.
    if (options_.Lock != nullptr) {
        if (const TCollectorLock::TResult locked = options_.Lock->Acquire(path_); !locked.Ok) return {false, locked.Error};
    }
    if (check) {
        if (std::string refused = check(); !refused.empty()) return {false, std::move(refused)};
    }
    if (options_.CacheKibibytes > 0 && !session_->Execute("PRAGMA cache_size=-" + std::to_string(options_.CacheKibibytes), error))
        return Failed("Cannot size the page cache of the traffic database", error);
    if (options_.MaxPageCount > 0 && !session_->Execute("PRAGMA max_page_count=" + std::to_string(options_.MaxPageCount), error))
        return Failed("Cannot limit the size of the traffic database", error);
    std::string mode;
    {
        const std::unique_ptr<TSqlStatement> journal = session_->Prepare("PRAGMA journal_mode=WAL", error);
        if (!journal || journal->Step(error) == TSqlStep::Failed) return Failed("Cannot use the traffic database", error);
        mode = std::string(journal->Text(0));
    }
    std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (mode != "wal")
        return {false, "Cannot switch the traffic database " + name_ + " to WAL mode (it stays in mode \"" + mode +
                           "\"); is the file or its folder read-only?"};
    if (complete && SqliteLayoutComplete(*session_, error)) return {true, {}};
    if (!error.empty()) return Failed("Cannot read the indexes of the traffic database", error);
    const bool created = InWriteTransaction(*session_, error, [&] {
        // The summaries take a change of the schema for one that may have passed their triggers
        // by, unless it is recorded as the collector's own.
        TSummaryEngine engine(*session_, summaries_);
        const std::optional<std::string> before = summaries_.SchemaSignal(*session_, error);
        return before && CreateMissingSqliteTables(*session_, error) && engine.AfterOwnSchemaChange(*before, error);
    });
    if (!created) return Failed("Cannot create the tables of the traffic database", error);
    return {true, {}};
}

TStoreResult TSqliteStore::CheckForViewer()
{
    std::string error;
    const std::vector<std::string> missing = MissingViewerTables(*session_, error);
    if (!error.empty()) return {false, ReadFailure(error), IsLockText(error)};
    if (missing.empty()) return {true, {}};
    return {false, "The traffic database " + name_ + " has no table " + JoinNames(missing)};
}

bool TSqliteStore::InsertTraffic(std::span<const TTrafficRow> rows, std::string& error)
{
    return InsertSqliteTrafficRows(session_->Handle(), rows, error);
}

std::optional<int64_t> TSqliteStore::DeleteTrafficUpTo(const std::string& cutoff, std::span<const std::pair<std::string, int64_t>>,
                                                       std::string& error)
{
    return DeleteSqliteTrafficUpTo(*session_, cutoff, error);
}

bool TSqliteStore::RegisterLocalHosts(std::span<const std::pair<std::string, std::string>> pairs, std::string& error)
{
    return RegisterSqliteLocalHosts(*session_, pairs, error);
}

bool TSqliteStore::IsLockError(const std::string& error) const
{
    return IsLockText(error);
}

std::string TSqliteStore::ReadFailure(const std::string& error)
{
    return ReaderFailure(session_ ? session_->Handle() : nullptr, name_, error);
}

std::optional<bool> TSqliteStore::ServiceKeysAreText(std::string& error)
{
    return SqliteServiceKeysAreText(*session_, error);
}

std::optional<bool> TSqliteStore::HasTrafficTable(std::string& error)
{
    const std::optional<int64_t> tables =
        SingleInt(*session_, "select count(*) from sqlite_master where type = 'table' and name = 'ov_traffic'", error);
    if (!tables) return std::nullopt;
    return *tables > 0;
}

std::optional<TFileProblem> TSqliteStore::FileProblem() const
{
    return SqliteFileProblem(path_);
}

std::function<void()> TSqliteStore::Canceller() const
{
    if (!session_) return {};
    sqlite3* handle = session_->Handle();
    return [handle] { sqlite3_interrupt(handle); };
}

void TSqliteStore::WatchStatements(std::function<bool()> stop, std::chrono::milliseconds lockWait)
{
    if (!session_) return;
    sqlite3* handle = session_->Handle();
    if (!stop) {
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
        sqlite3_busy_timeout(handle, static_cast<int>(options_.BusyTimeout.count()));
        watch_.reset();
        return;
    }
    watch_ = std::make_unique<TWatch>();
    watch_->Stop = std::move(stop);
    watch_->LockWait = lockWait;
    sqlite3_busy_handler(handle, &TWatch::Busy, watch_.get());
    sqlite3_progress_handler(handle, kProgressSteps, &TWatch::Progress, watch_.get());
}

void TSqliteStore::TraceStatements(std::function<void(const std::string&)> sink)
{
    if (!session_) return;
    trace_ = std::move(sink);
    if (!trace_) {
        sqlite3_trace_v2(session_->Handle(), 0, nullptr, nullptr);
        return;
    }
    const auto record = [](unsigned, void* context, void* statement, void* text) -> int {
        // Statements run by a trigger come as "-- " comments; the trigger's own plan is not ours.
        if (std::string_view(static_cast<const char*>(text)).starts_with("--")) return 0;
        char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        if (expanded != nullptr) (*static_cast<std::function<void(const std::string&)>*>(context))(expanded);
        sqlite3_free(expanded);
        return 0;
    };
    sqlite3_trace_v2(session_->Handle(), SQLITE_TRACE_STMT, record, &trace_);
}
