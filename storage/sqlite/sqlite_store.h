// An SQLite file as the traffic store's engine: its connection, its preparation for a collector or a viewer, its flush.
#pragma once

#include "storage/sqlite/sqlite_session.h"
#include "storage/sqlite/sqlite_summaries.h"
#include "storage/store_backend.h"

#include <memory>
#include <string>

// Every statement runs through session_, so the store works only between a successful Connect and
// Disconnect; Session() dereferences session_ without a check and is to be called only while
// Connected() is true.
class TSqliteStore final : public TStoreBackend {
public:
    TSqliteStore(std::string path, std::string name, TStoreOptions options);
    ~TSqliteStore() override;

    TStoreResult Connect() override;
    bool Connected() const override { return session_ != nullptr; }
    void Disconnect() override;
    bool Stale() const override;
    TStoreResult PrepareForCollector(const std::function<std::string()>& check) override;
    // PrepareForCollector does all the preparation on SQLite, so finishing always succeeds with no
    // error.
    TStoreResult FinishPreparation() override { return {true, {}}; }
    TStoreResult CheckForViewer() override;
    TSqlSession& Session() override { return *session_; }
    const TSummaryDialect& Summaries() const override { return summaries_; }
    // SQLite needs no step of its own before a flush's rows go in, so this never fails and leaves
    // the error untouched.
    bool BeginFlush(std::string&) override { return true; }
    bool InsertTraffic(std::span<const TTrafficRow> rows, std::string& error) override;
    bool RegisterLocalHosts(std::span<const std::pair<std::string, std::string>> pairs, std::string& error) override;
    std::optional<int64_t> DeleteTrafficUpTo(const std::string& cutoff, std::span<const std::pair<std::string, int64_t>> rowsPerDay,
                                             std::string& error) override;
    bool IsLockError(const std::string& error) const override;
    std::string ReadFailure(const std::string& error) override;
    std::optional<bool> ServiceKeysAreText(std::string& error) override;
    std::optional<bool> HasTrafficTable(std::string& error) override;
    std::optional<TFileProblem> FileProblem() const override;
    std::function<void()> Canceller() const override;
    void WatchStatements(std::function<bool()> stop, std::chrono::milliseconds lockWait) override;
    void TraceStatements(std::function<void(const std::string&)> sink) override;

private:
    struct TWatch;

    // Builds the failed TStoreResult of a step named by what, with the engine's error text.
    TStoreResult Failed(const std::string& what, const std::string& error) const;

    // The SQLite file the connection opens.
    std::string path_;
    // The printable name that messages use for the database.
    std::string name_;
    // Mode tells a collector's preparation from a viewer's, beside the busy timeout, page and
    // cache limits, and the collector's lock and check.
    TStoreOptions options_;
    std::unique_ptr<TSqliteSession> session_;
    // Returned by Summaries(), so the store's summary code builds and checks its state with
    // SQLite's triggers and statements.
    TSqliteSummaryDialect summaries_;
    bool immutable_ = false;   // viewer: opened with SQLite's immutable flag
    std::unique_ptr<TWatch> watch_;
    // The sink last given to TraceStatements; an empty one means statements are not traced.
    std::function<void(const std::string&)> trace_;
};
