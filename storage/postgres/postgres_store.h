// A PostgreSQL database as the traffic store's engine: its connection, its preparation for a collector or a viewer, its flush.
#pragma once

#include "storage/postgres/postgres_session.h"
#include "storage/postgres/postgres_summaries.h"
#include "storage/store_backend.h"

#include "storage/postgres/postgres_partitions.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

// Several collectors write one database at once; no collector lock is taken, and one at a time
// keeps the summaries and purges (advisory locks, see postgres_summaries.h).
class TPostgresStore final : public TStoreBackend {
public:
    TPostgresStore(std::string uri, std::string name, TStoreOptions options);
    ~TPostgresStore() override;

    TStoreResult Connect() override;
    bool Connected() const override { return session_ != nullptr; }
    void Disconnect() override;
    bool Stale() const override;
    TStoreResult PrepareForCollector(const std::function<std::string()>& check) override;
    TStoreResult FinishPreparation() override;
    TStoreResult CheckForViewer() override;
    TSqlSession& Session() override { return *session_; }
    const TSummaryDialect& Summaries() const override { return summaries_; }
    bool BeginFlush(std::string& error) override;
    bool InsertTraffic(std::span<const TTrafficRow> rows, std::string& error) override;
    bool RegisterLocalHosts(std::span<const std::pair<std::string, std::string>> pairs, std::string& error) override;
    void BeforeFlush(std::span<const TTrafficRow> rows) override;
    std::optional<int64_t> DeleteTrafficUpTo(const std::string& cutoff, std::span<const std::pair<std::string, int64_t>> rowsPerDay,
                                             std::string& error) override;
    void AfterPurge() override;
    bool IsLockError(const std::string& error) const override;
    std::string ReadFailure(const std::string& error) override { return "Cannot read the traffic database " + name_ + ": " + error; }
    std::optional<bool> ServiceKeysAreText(std::string& error) override;
    std::optional<bool> HasTrafficTable(std::string& error) override;
    std::optional<TFileProblem> FileProblem() const override { return std::nullopt; }
    std::function<void()> Canceller() const override;
    void WatchStatements(std::function<bool()>, std::chrono::milliseconds) override {}
    void TraceStatements(std::function<void(const std::string&)>) override {}

private:
    void EnsureMonth(TTrafficMonth month);

    std::string uri_;
    std::string name_;
    TStoreOptions options_;
    std::unique_ptr<TPostgresSession> session_;
    TPostgresSummaryDialect summaries_;
    bool uniqueHosts_ = false;   // ov_localip has the unique index on (u_lip, u_lmac)
    // ov_traffic is partitioned by month; the months known to have a partition, and those this
    // connection may not make (the role does not own ov_traffic), whose rows the default takes.
    bool partitioned_ = false;
    std::set<TTrafficMonth> months_;
    std::set<TTrafficMonth> refusedMonths_;
    std::vector<std::string> emptied_;   // the partitions the last purge emptied, dropped after it
};
