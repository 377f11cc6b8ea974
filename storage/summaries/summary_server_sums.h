// A catch-up step summed by the database server's own statements, for engines with typed columns.
#pragma once

#include "storage/sql/sql_session.h"

#include <cstdint>
#include <optional>
#include <string>

// Adds the ov_traffic rows with row ids after `from` up to `to` to every summary table, and to
// every listed week and month holding their days, by one grouping insert per table over the rows
// read once into a temporary table, inside the caller's write transaction; rows of days listed in ov_sum_stale are left out. Returns the rows
// of the range. Every row the sums cannot hold makes a statement fail rather than be summed: a
// null key breaks a table's primary key, a total past 64 bits leaves bigint. The caller then rolls
// the step back and sums it in memory, which lists such days. Only for engines whose columns are
// typed (PostgreSQL): on SQLite a key of another type would be grouped instead of refused.
std::optional<int64_t> SumRangeInServer(TSqlSession& session, int64_t from, int64_t to, std::string& error);
