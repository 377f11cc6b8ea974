// The daily summaries on PostgreSQL: statement triggers that list the days other writers change, the locks a step takes, the state.
#pragma once

#include "storage/summaries/summary_dialect.h"

#include <cstdint>

// Advisory lock keys of this system ("traf" and a number): one collector at a time creates the
// tables, keeps the summaries and purges, registers hosts where ov_localip could not get its
// unique index; flushes share the last one, which a summaries' step takes alone.
inline constexpr int64_t kPostgresSchemaLock = 0x74726166'0001;
inline constexpr int64_t kPostgresMaintenanceLock = 0x74726166'0002;
inline constexpr int64_t kPostgresLocalHostLock = 0x74726166'0003;
inline constexpr int64_t kPostgresSummaryWritersLock = 0x74726166'0004;
// Set (local to its transaction) by a collector's flush, whose rows always lie past any watermark
// a step sets while the flush is open: its trigger reads the watermark without the share lock.
inline constexpr const char* kPostgresFlushSetting = "traf.collector_flush";

class TPostgresSummaryDialect final : public TSummaryDialect {
public:
    std::vector<std::string> CreateTriggers() const override;
    std::vector<std::string> DropEarlier() const override;
    std::optional<TSummaryFacts> ReadFacts(TSqlSession& session, std::string& error) const override;
    std::optional<std::string> SchemaSignal(TSqlSession& session, std::string& error) const override;
    std::string RowFingerprint() const override;
    // Under the maintenance lock (another collector holding it keeps the summaries: Elsewhere),
    // ov_traffic held against a TRUNCATE, every flush in flight waited for and new ones held off,
    // and the watermark row held against other writers' triggers.
    TSummaryLock BeginWrite(TSqlSession& session, std::string& error, bool holdFlushes = true) const override;
    std::string ClearTable(const std::string& table) const override { return "truncate " + table; }
    // The rows stay in the server: a step of a busy server's catch-up costs a few grouping
    // statements instead of every row sent to the collector and every group sent back.
    bool SumsInServer() const override { return true; }
    std::optional<std::optional<int64_t>> FlushedBound(TSqlSession& session, std::string& error) const override;
};
