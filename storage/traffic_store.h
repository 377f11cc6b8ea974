// The traffic database as both programs see it: one interface, whichever engine holds the data.
#pragma once

#include "storage/store_types.h"
#include "storage/views/traffic_view.h"
#include "storage/views/view_plan.h"
#include "storage/views/view_sql.h"

#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class TStoreBackend;

// One connection to the traffic database: an SQLite file, or a PostgreSQL database when the path
// is a "postgresql://" URI or a libpq connection string (storage/database_name.h). The engine's
// own work lives in storage/sqlite and storage/postgres; what both share (the flush's identity,
// the purge, the summaries, the reads) lives here and in storage/summaries, so nothing outside
// storage/ knows which engine it talks to.
//
// An instance must be created, used and destroyed on one thread; several instances on several
// threads may share one database. A connection that is not open is opened again by the next
// statement, so a file that was missing or locked at start-up is picked up later without
// restarting the program.
class TTrafficStore {
public:
    static constexpr const char* kDefaultFileName = "ovethpacket.sqlite";

    explicit TTrafficStore(std::string path = kDefaultFileName, TStoreOptions options = {});
    ~TTrafficStore();
    TTrafficStore(const TTrafficStore&) = delete;
    TTrafficStore& operator=(const TTrafficStore&) = delete;

    // Opens the connection (when not open yet) and, in collector mode, checks that the database's
    // tables have the layout (columns, their order and types, and on a server the role's rights),
    // then creates what is missing of the tables, indexes and summaries; a database that fails
    // the checks is left as it was. Busy marks a failure that only a lock held elsewhere caused.
    // In viewer mode a missing file or table is a failure and the connection stays closed, and
    // nothing is ever created. Every statement below calls this first, so a failed open is tried
    // again by the next statement.
    TStoreResult Open();
    void Close();
    bool IsOpen() const;

    const std::string& Path() const { return path_; }
    // The database as messages name it (PrintableDatabaseName): a URI's password and other
    // secrets replaced. Every message of the store names it so.
    const std::string& Name() const { return name_; }
    TStoreMode Mode() const { return options_.Mode; }

    // The problem a person should be told about, once: the text of the latest failure, unless
    // the same text was already handed out since the connection was last opened. A missing file
    // or table therefore gives one message, not one per statement. Nothing after a success.
    std::optional<std::string> TakeProblemToReport();
    // What a reader finds wrong with the database's file before the engine is asked; nothing for
    // a server, and for a file that looks like a database this user may read.
    std::optional<TFileProblem> FileProblem() const;

    // The minute flush: every row inserted into ov_traffic in the given order, and the sender of
    // every "out" row registered in ov_localip, all in one transaction. Either the whole batch is
    // stored or none of it is; the error text comes from the database engine. With an identity,
    // a flush already stored is left as it is and reported Ok with AlreadyStored.
    TStoreResult WriteTrafficBatch(std::span<const TTrafficRow> rows, const TFlushIdentity* identity = nullptr);
    // Adds (address, mac) to ov_localip unless the pair is there already.
    TStoreResult RegisterLocalHost(std::string_view address, std::string_view mac);

    // The recent-traffic data set: rows of one day whose u_firsttime lies between the two times
    // (both included), latest first.
    TStoreRows<TStoredTrafficRow> SelectRecentTraffic(std::string_view date, std::string_view latestFirstTime,
                                                      std::string_view earliestFirstTime);
    // u_sname of the first ov_service row for a service number's decimal text, or nothing.
    std::optional<std::string> ServiceName(std::string_view service);
    // Every ov_service row, when its u_service compares as text (else KeysAreText is false).
    TServiceNameRows ServiceNames();
    // u_lhost of the ov_localip row of the pair, or nothing.
    std::optional<std::string> HostName(std::string_view address, std::string_view mac);
    // Whether ov_traffic holds a row; nothing when it cannot be read (LastError says why).
    std::optional<bool> HoldsTraffic();
    // The text of the latest failure; empty after a success.
    const std::string& LastError() const { return problem_; }
    // The days ov_traffic holds from first to last, in order; none when it has no such table.
    TStoreRows<std::string> TrafficDaysWithin(std::string_view first, std::string_view last);

    // The host-name fill: local hosts whose u_lhost is still empty, and the update of one of them.
    TStoreRows<TLocalHostRow> SelectLocalHostsWithoutName();
    TStoreResult SetLocalHostName(int64_t localId, std::string_view hostName);

    // The retention purge: deletes every ov_traffic row whose u_date is cutoffDate or earlier, in
    // one transaction that also counts the rows of each day it deletes and trims the summaries.
    // Several collectors on one server take turns: one that finds another purging leaves it to
    // that one (Elsewhere).
    TDeleteResult DeleteTrafficUpTo(std::string_view cutoffDate);

    // A view's rows (storage/views/traffic_view.h): read through the summary table that answers
    // it while the database's summaries are usable, else from ov_traffic; the same rows either
    // way. The summaries' status and the view are read in one transaction, so from one snapshot.
    TQueryResult ReadView(const TTrafficView& view);
    // The statement ReadView would run now (for tests and benchmarks that look at its plan), or
    // nothing when the view cannot be read.
    std::optional<TBoundSql> ViewStatement(const TTrafficView& view);
    // How the latest ReadView (or ViewStatement) read its rows.
    const TViewReading& LastViewReading() const { return lastReading_; }
    // Every ov_service row (u_service, u_sname), by the service's number (a text that is no
    // number counts as 0), then by name.
    TQueryResult ServiceNameTable();
    // A reading statement of the store's own, or of a test or tool that needs one no view
    // describes; in viewer mode the connection refuses writes whatever the statement.
    TQueryResult Query(const TBoundSql& statement);

    // Reads where the summaries stand; nothing is written.
    TSummaryStatus SummaryStatus();
    // Collector: one step of bringing the summaries up to date (TSummaryEngine::Step).
    TSummaryProgress AddToSummaries(int64_t mostRows, bool wholeDays = false, bool check = true);
    // Collector: the sums of the first day after `after` checked against ov_traffic
    // (TSummaryEngine::VerifyDayAfter); a day that differs is listed to be summed again.
    TSummaryProgress VerifySummaryDayAfter(const std::string& after);

    // A call that stops the statement running on this connection, from any thread; empty when
    // the connection is not open.
    std::function<void()> Canceller() const;
    // While statements run, and while one waits for another connection's lock (at most
    // lockWait), stop is asked now and then; true ends the statement. Empty stop: no watch.
    void WatchStatements(std::function<bool()> stop, std::chrono::milliseconds lockWait);
    // Every statement the connection runs, its values written in, to sink (tests and benchmarks
    // that look at what a view runs); empty sink: no trace.
    void TraceStatements(std::function<void(const std::string&)> sink);

private:
    enum class TStatementKind { Reads, Writes };

    TStoreResult OpenConnection();
    TStoreResult EnsureSummaries();
    // Checks the thread, refuses writes in viewer mode, and opens the connection when needed.
    TStoreResult Ready(TStatementKind kind, std::string_view what);
    bool ClaimFlush(const TFlushIdentity* identity, double flushTime, bool& alreadyStored, std::string& error);
    // Query on a connection already made ready.
    TQueryResult Fetch(const TBoundSql& statement);
    // The view's statement, through the summaries where they answer it; inside a read transaction.
    // Nothing, with the error, when the summaries' status cannot be read.
    std::optional<TBoundSql> ChooseStatement(const TTrafficView& view, std::string& error);
    bool OnOwnerThread() const;

    // Every result type has Ok and Error; failures are kept for TakeProblemToReport.
    template <typename TResult = TStoreResult>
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
    // A database whose name holds a secret is refused at its first opening, so where a message
    // still names path_ (an SQLite file's own companions) the two are the same.
    std::string name_;
    TStoreOptions options_;
    std::unique_ptr<TStoreBackend> backend_;
    std::thread::id owner_;
    TViewReading lastReading_;
    std::string problem_;                        // latest failure, empty after a success
    std::vector<std::string> reportedProblems_;  // handed out since the last successful open
};
