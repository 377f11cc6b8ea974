// ov_traffic on PostgreSQL as one partition per calendar month and a default one: the months made, the purge by whole months.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct pg_conn;

// A calendar month of u_date ("yyyy/mm/dd"): its partition ov_traffic_yyyy_mm holds the dates
// from "yyyy/mm/01" up to, not including, the first of the next month.
struct TTrafficMonth {
    int Year = 0;
    int Month = 0;   // 1 to 12

    auto operator<=>(const TTrafficMonth&) const = default;
};

// The month of a stored date; none for a text that is not "yyyy/mm/dd".
std::optional<TTrafficMonth> MonthOfDate(std::string_view date);
TTrafficMonth NextMonth(TTrafficMonth month);
std::string PartitionName(TTrafficMonth month);
std::string MonthStart(TTrafficMonth month);   // "yyyy/mm/01"

// The statements that make a new ov_traffic partitioned by month, after its column list is
// known: the sequence that numbers its rows first, the rest after the table.
std::vector<std::string> TrafficSequenceStatements();
std::vector<std::string> TrafficPartitionStatements();
constexpr const char* kTrafficPartitioning = " partition by range (u_date)";

// Whether ov_traffic is partitioned by range of u_date, as the collector makes it; false for a
// plain table (made by an earlier collector), which the purge deletes from row by row.
std::optional<bool> PostgresTrafficIsPartitioned(pg_conn* connection, std::string& error);

// The months whose partitions exist.
std::optional<std::vector<TTrafficMonth>> PostgresTrafficMonths(pg_conn* connection, std::string& error);

// The default partition, made when missing (taken away by hand), under the schema lock.
bool EnsurePostgresDefaultPartition(pg_conn* connection, std::string& error);

// The month's partition, made when missing, in a transaction of its own under the schema lock
// (several collectors may reach a new month at once). Rows of that month that the default
// partition caught meanwhile move into it with their ids. Waits at most lockWait for the locks it
// needs (the default partition's, which every reader of ov_traffic shares). Made: true; already
// there, or covered by another partition: false.
std::optional<bool> EnsurePostgresMonth(pg_conn* connection, TTrafficMonth month, int64_t lockWaitMilliseconds, std::string& error);

// The purge's deletion inside its write transaction: every month partition whose dates all lie
// at or before cutoff is emptied at once (TRUNCATE, which locks that partition only), and rows are
// deleted from the partition the cutoff falls in and from the default one. The months are locked
// first, waiting at most lockWait for their readers (a lock timeout fails the purge, to be tried
// again). rowsPerDay: the rows of each day up to cutoff, counted in this transaction, which give
// the emptied partitions' count. The rows it removed; emptied: the partitions it emptied, to drop
// after the commit.
std::optional<int64_t> DeletePartitionedTraffic(pg_conn* connection, const std::string& cutoff,
                                                std::span<const std::pair<std::string, int64_t>> rowsPerDay,
                                                int64_t lockWaitMilliseconds, std::vector<std::string>& emptied, std::string& error);

// After the purge's commit: the partitions it emptied dropped, each in a short transaction of its
// own. Dropping one locks ov_traffic whole, so each waits at most lockWait for readers and
// flushes to let go, and one still busy, no longer empty or not the role's stays for the next purge.
void DropEmptiedPartitions(pg_conn* connection, std::span<const std::string> names, int64_t lockWaitMilliseconds);
