// The daily summaries on SQLite: row triggers that list the days other writers change, and the state read in one statement.
#pragma once

#include "storage/summaries/summary_dialect.h"

class TSqliteSummaryDialect final : public TSummaryDialect {
public:
    std::vector<std::string> CreateTriggers() const override;
    std::vector<std::string> DropEarlier() const override;
    std::optional<TSummaryFacts> ReadFacts(TSqlSession& session, std::string& error) const override;
    std::optional<std::string> SchemaSignal(TSqlSession& session, std::string& error) const override;
    std::string RowFingerprint() const override;
    TSummaryLock BeginWrite(TSqlSession& session, std::string& error, bool holdFlushes = true) const override;
    std::string ClearTable(const std::string& table) const override { return "delete from " + table; }
};

// The names of the triggers the summaries keep on ov_traffic.
inline constexpr const char* kSqliteSummaryTriggers[] = {"ov_sum_traffic_insert", "ov_sum_traffic_delete", "ov_sum_traffic_update"};
