// Access to the shared traffic database file: opening, schema provisioning and the statements.
#pragma once

#include "capture/traffic_info.h"
#include "common/collector_lock.h"
#include "storage/summaries/summary_layouts.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// One aggregation record as the minute flush hands it over.
struct TTrafficRow {
    double FlushTime = 0.0;     // date-time (days since 1899-12-30, local); u_date is its date
    TTrafficInfo Record;        // from capture/traffic_info.h; times from FirstSeen/LastSeen
    std::string Direction;      // "in", "out" or "inout" -> u_dir
};

struct TDatabaseResult {
    bool Ok = false;
    std::string Error;
    bool Busy = false;          // failed only because another connection holds a lock: worth waiting
    bool AlreadyStored = false; // a flush found stored by an earlier try whose commit's reply was lost
};

// A flush's identity: the writer that made it (a random name, one per writer) and its number
// there, counting from 1. The flush's own transaction records it in ov_flushes before anything
// else, and only when the writer's recorded number is lower: a flush tried again after its commit
// was lost on the way back (the server went away between committing and saying so) is then found
// stored and not written twice, and a try that overlaps an earlier one still committing waits for it.
struct TFlushIdentity {
    std::string Writer;
    int64_t Number = 0;
};

// Rows of a statement that reads, or the reason it failed.
template <typename TRow>
struct TDatabaseRows {
    bool Ok = false;
    std::string Error;
    std::vector<TRow> Rows;
};

struct TDeleteResult {
    bool Ok = false;
    std::string Error;
    int64_t RowsDeleted = 0;
    std::vector<std::pair<std::string, int64_t>> RowsPerDay;   // u_date and its rows deleted, oldest first
    bool Skipped = false;   // PostgreSQL: another collector holds the maintenance lock and purges instead
};

// One ov_traffic row in its stored forms. The volume and packet columns are read as 64-bit.
struct TStoredTrafficRow {
    std::string u_date;
    std::string u_localip;
    std::string u_remoteip;
    std::string u_type;
    std::string u_service;
    int64_t u_sendlen = 0;
    int64_t u_sendpacket = 0;
    int64_t u_reclen = 0;
    int64_t u_recpacket = 0;
    std::string u_firsttime;
    std::string u_lasttime;
    std::string u_inside;
    std::string u_lmac;
    std::string u_rhost;
    std::string u_dir;
};

// One ov_localip row.
struct TLocalHostRow {
    int64_t u_lid = 0;
    std::string u_lip;
    std::string u_lmac;
    std::string u_lhost;
};

// A named parameter of a statement: the name with its colon (":u_date") and the value.
struct TQueryParameter {
    QString Name;
    QVariant Value;
};

// The bound values of a statement's "u_date between :first and :last" (SummaryDateParameters),
// when both are given as texts: the range of days a summarized read may answer from whole spans.
std::optional<std::pair<std::string, std::string>> SummaryDateRange(const QString& statement,
                                                                    std::span<const TQueryParameter> parameters);

// The result of a free-form reading statement: column names and one value list per row.
struct TQueryResult {
    bool Ok = false;
    std::string Error;
    QStringList Columns;
    std::vector<QVariantList> Rows;

    // Index of a column by name, or -1.
    int ColumnIndex(const QString& name) const { return Columns.indexOf(name); }
};

// How long a connection waits for another connection's lock before a statement fails with
// "database is locked": the same for the collector's statements and the viewer's queries.
inline constexpr std::chrono::milliseconds kDatabaseLockWait{5000};

enum class TDatabaseMode {
    Collector,   // read-write: WAL, creates what is missing of the tables and the date index
    Viewer,      // read-only: never writes, never creates, not even the file
};

class TTrafficDatabase;
class TPostgresTraffic;
struct sqlite3;

struct TDatabaseOptions {
    TDatabaseMode Mode = TDatabaseMode::Collector;
    // How long a statement waits for another connection's lock before it fails with
    // "database is locked". Readers never block the collector's writes in WAL mode; this covers
    // the short moments where two writers (or a checkpoint) meet.
    std::chrono::milliseconds BusyTimeout = kDatabaseLockWait;
    // The most pages the file may grow to (0: no limit beyond the file system's). Lets a test
    // fill a database the way a full disk would.
    int64_t MaxPageCount = 0;
    // Pages the connection keeps in memory, in KiB (0: SQLite's default of 2 MB). Building the
    // summaries of a large file adds to seven b-trees at once and wants them in memory.
    int64_t CacheKibibytes = 0;
    // Viewer: read a view through the daily summaries when the file has them up to date (see
    // SelectSummarized). Off, every view runs on ov_traffic.
    bool UseSummaries = true;
    // Collector: the lock that makes it the file's only collector, taken after the read-only
    // checks and before the first change (WAL mode, new tables). Null: no lock is taken (tests,
    // benchmarks, the summaries' build, which works beside a running collector).
    TCollectorLock* Lock = nullptr;
    // Collector: a caller's own check of the file, run after the lock and before the first
    // change, with the connection open; a non-empty text refuses the file with that text.
    std::function<std::string(TTrafficDatabase&)> CheckBeforeChanges = {};
};


// One connection to the traffic database: an SQLite file, or a PostgreSQL database when the path
// is a "postgresql://" URI (see common/postgres_database.h; there no collector lock is taken,
// several collectors write at once, and one at a time brings the summaries up to date). Each instance owns a uniquely named Qt SQL
// connection and must be created, used and destroyed on one thread (Qt's rule for connections);
// several instances on several threads may share one file. A connection that is not open is
// opened again by the next statement, so a file that was missing or locked at start-up is
// picked up later without restarting the program.
class TTrafficDatabase {
public:
    static constexpr const char* kDefaultFileName = "ovethpacket.sqlite";

    explicit TTrafficDatabase(std::string path = kDefaultFileName, TDatabaseOptions options = {});
    ~TTrafficDatabase();
    TTrafficDatabase(const TTrafficDatabase&) = delete;
    TTrafficDatabase& operator=(const TTrafficDatabase&) = delete;

    // Opens the file (when not open yet) and, in collector mode, checks that it is a database
    // whose ov_traffic has the fifteen columns of the layout in order, then switches it to WAL
    // and creates what is missing of the tables and the date index; a file that fails the checks
    // is left as it was. A path that is not UTF-8 text or whose folder does not exist is refused
    // before anything is opened. Busy marks a failure that only a lock held elsewhere caused.
    // In viewer mode a missing file or table is a failure and the connection stays closed, and
    // nothing is ever created beside the file (see ReaderOpenPlan in the source). Every statement
    // below calls this first, so a failed open is tried again by the next statement.
    TDatabaseResult Open();
    void Close();
    bool IsOpen() const;

    const std::string& Path() const { return path_; }
    bool IsPostgres() const { return postgres_ != nullptr; }
    TDatabaseMode Mode() const { return options_.Mode; }

    // The problem a person should be told about, once: the text of the latest failure, unless
    // the same text was already handed out since the connection was last opened. A missing file
    // or table therefore gives one message, not one per statement. Nothing after a success.
    std::optional<std::string> TakeProblemToReport();

    // The minute flush: every row inserted into ov_traffic in the given order, and the sender of
    // every "out" row registered in ov_localip, all in one transaction. Either the whole batch is
    // stored or none of it is; the error text comes from the database engine. With an identity,
    // a flush already stored is left as it is and reported Ok with AlreadyStored.
    TDatabaseResult WriteTrafficBatch(std::span<const TTrafficRow> rows, const TFlushIdentity* identity = nullptr);
    // Adds (address, mac) to ov_localip unless the pair is there already.
    TDatabaseResult RegisterLocalHost(std::string_view address, std::string_view mac);

    // The recent-traffic data set: rows of one day whose u_firsttime lies between the two times
    // (both included), latest first.
    TDatabaseRows<TStoredTrafficRow> SelectRecentTraffic(std::string_view date, std::string_view latestFirstTime,
                                                         std::string_view earliestFirstTime);
    // u_sname of the first ov_service row for a service number's decimal text, or nothing.
    std::optional<std::string> ServiceName(std::string_view service);

    // The host-name fill: local hosts whose u_lhost is still empty, and the update of one of them.
    TDatabaseRows<TLocalHostRow> SelectLocalHostsWithoutName();
    TDatabaseResult SetLocalHostName(int64_t localId, std::string_view hostName);

    // The retention purge: deletes every ov_traffic row whose u_date is cutoffDate or earlier, in
    // one transaction that also counts the rows of each day it deletes.
    TDeleteResult DeleteTrafficUpTo(std::string_view cutoffDate);

    // A reading statement with named parameters, for the viewer's statistics queries.
    TQueryResult Select(const QString& statement, std::span<const TQueryParameter> parameters = {});
    // The same, read through a summary table when the file's summaries are usable and the
    // statement qualifies (ReadThroughSummary); the rows are those of the statement on ov_traffic.
    // The summaries' status and the statement are read in one transaction, so from one snapshot.
    TQueryResult SelectSummarized(const QString& statement, std::span<const TQueryParameter> parameters,
                                  TSummaryTable table);
    // Why the latest SelectSummarized read ov_traffic although the file's summaries were usable:
    // the statement was refused. Empty when it was read through them (or they were not usable).
    const QString& LastSummaryRefusal() const { return summaryRefusal_; }

    // Reads where the summaries stand; nothing is written.
    TSummaryStatus SummaryStatus();
    // Collector: one step of bringing the summaries up to date (TTrafficSummaries::Step): at most
    // mostRows rows past the watermark, or one day another writer changed summed again.
    TSummaryProgress AddToSummaries(int64_t mostRows, bool wholeDays = false);
    // Collector: the sums of the first day after `after` checked against ov_traffic (see
    // TSummaryEngine::VerifyDayAfter); a day that differs is listed to be summed again.
    TSummaryProgress VerifySummaryDayAfter(const std::string& after);

    // The connection's SQLite handle, or null when it is not open: for sqlite3_interrupt from
    // another thread and for tests that watch the statements the connection runs.
    sqlite3* Handle() const;
    // PostgreSQL: a call that cancels the statement running on this connection from another
    // thread (the counterpart of sqlite3_interrupt on Handle()); empty for SQLite or when closed.
    std::function<void()> Canceller() const;

private:
    enum class TStatementKind { Reads, Writes };

    TDatabaseResult OpenConnection();
    TDatabaseResult PrepareCollectorFile();
    TDatabaseResult CheckCollectorLayout(bool& complete);
    TDatabaseResult CheckViewerTables();
    // Viewer: the file was opened immutable (no -wal beside it) and a writer has started since.
    bool WriterAppeared() const;
    TDatabaseResult EnsureSummaryTables();
    // Checks the thread, refuses writes in viewer mode, and opens the connection when needed.
    TDatabaseResult Ready(TStatementKind kind, std::string_view what);
    bool InsertTrafficRows(std::span<const TTrafficRow> rows, std::string& error);
    // Records the flush in ov_flushes inside the batch's transaction; alreadyStored when an earlier
    // try of it (or a later flush of its writer) is recorded there already.
    bool ClaimFlush(const TFlushIdentity* identity, double flushTime, bool& alreadyStored, std::string& error);
    bool OnOwnerThread() const;

    // Every result type has Ok and Error; failures are kept for TakeProblemToReport.
    template <typename TResult = TDatabaseResult>
    TResult Fail(std::string error)
    {
        problem_ = error;
        TResult result{};
        result.Ok = false;
        result.Error = std::move(error);
        return result;
    }
    template <typename TResult>
    TResult Succeed(TResult result)
    {
        problem_.clear();
        result.Ok = true;
        return result;
    }

    std::string path_;
    std::unique_ptr<TPostgresTraffic> postgres_;   // null for an SQLite file
    TDatabaseOptions options_;
    QString connectionName_;
    QSqlDatabase connection_;
    std::thread::id owner_;
    QString summaryRefusal_;
    bool immutable_ = false;                   // viewer: opened with SQLite's immutable flag
    std::string problem_;                      // latest failure, empty after a success
    std::vector<std::string> reportedProblems_;  // handed out since the last successful open
};
