// What an engine gives the traffic store: its connection, its layout, its flush and what only it knows of itself.
#pragma once

#include "storage/sql/sql_session.h"
#include "storage/store_types.h"
#include "storage/summaries/summary_dialect.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

// One connection of one engine (storage/sqlite, storage/postgres). The store (TTrafficStore)
// runs everything both engines share through Session() and the summaries' dialect, and asks the
// engine for the rest. Messages name the database by its printable name.
class TStoreBackend {
public:
    virtual ~TStoreBackend() = default;

    // Makes the connection; a failure is one line naming the database (Busy when only a lock
    // held elsewhere stood in the way).
    virtual TStoreResult Connect() = 0;
    virtual bool Connected() const = 0;
    virtual void Disconnect() = 0;
    // The connection must be made again before the next statement: a reader of a file opened as
    // it was sees no writer that started since; a server went away.
    virtual bool Stale() const = 0;

    // Collector: the layout of what exists checked (reads only), then what makes the database
    // this collector's (the file's lock), then check, then what is missing created. The
    // summaries follow (the store's), then Finish.
    virtual TStoreResult PrepareForCollector(const std::function<std::string()>& check) = 0;
    virtual TStoreResult FinishPreparation() = 0;
    // Viewer: the tables it reads are there.
    virtual TStoreResult CheckForViewer() = 0;

    virtual TSqlSession& Session() = 0;
    virtual const TSummaryDialect& Summaries() const = 0;

    // The flush's own parts, inside the write transaction the store began, after its identity
    // is claimed: its rows in order, then its senders.
    virtual bool BeginFlush(std::string& error) = 0;
    virtual bool InsertTraffic(std::span<const TTrafficRow> rows, std::string& error) = 0;
    virtual bool RegisterLocalHosts(std::span<const std::pair<std::string, std::string>> pairs, std::string& error) = 0;
    // Before the flush's transaction: what the engine needs in place to take its rows (a month's
    // partition). A failure here is no failure of the flush, whose rows find a place anyway.
    virtual void BeforeFlush(std::span<const TTrafficRow>) {}

    // The purge's deletion of the ov_traffic rows dated up to cutoff, inside its write
    // transaction, once the summaries' watermark was checked; rowsPerDay: the rows of each of
    // those days, as counted in that transaction. The rows removed. Row by row here; an engine
    // may empty whole parts of the table instead.
    virtual std::optional<int64_t> DeleteTrafficUpTo(const std::string& cutoff,
                                                     std::span<const std::pair<std::string, int64_t>> rowsPerDay, std::string& error);
    // After the purge committed: what the engine tidies outside its transaction.
    virtual void AfterPurge() {}

    // The failure was a lock held by another connection (worth waiting for).
    virtual bool IsLockError(const std::string& error) const = 0;
    // A failure that tells a reader why it cannot read, in its words.
    virtual std::string ReadFailure(const std::string& error) = 0;
    // Whether ov_service's u_service compares as text; whether ov_traffic exists.
    virtual std::optional<bool> ServiceKeysAreText(std::string& error) = 0;
    virtual std::optional<bool> HasTrafficTable(std::string& error) = 0;
    // What a reader finds wrong with a file before the engine is asked (a server has no file).
    virtual std::optional<TFileProblem> FileProblem() const = 0;

    // A call that stops the statement running on this connection, from any thread; empty when
    // the connection is not open.
    virtual std::function<void()> Canceller() const = 0;
    // While statements run, and while one waits for another connection's lock (at most lockWait),
    // stop is asked now and then; true ends the statement.
    virtual void WatchStatements(std::function<bool()> stop, std::chrono::milliseconds lockWait) = 0;
    // Every statement the connection runs, its values written in, to sink (tests and
    // benchmarks that look at what a view runs); an empty sink stops it.
    virtual void TraceStatements(std::function<void(const std::string&)> sink) = 0;
};

// The engine for a path: a PostgreSQL URI or connection string, else an SQLite file.
std::unique_ptr<TStoreBackend> MakeStoreBackend(const std::string& path, const std::string& name, const TStoreOptions& options);
