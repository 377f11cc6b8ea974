// A flush's rows into an SQLite file: the batch insert through SQLite's own interface, and the senders registered.
#pragma once

#include "storage/sql/sql_session.h"
#include "storage/store_types.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
class TSqliteSession;

// Inside the caller's write transaction: every row inserted into ov_traffic in the given order.
// The error names the row that failed.
bool InsertSqliteTrafficRows(sqlite3* database, std::span<const TTrafficRow> rows, std::string& error);

// Inside the purge's write transaction: the ov_traffic rows dated up to cutoff deleted, with the
// summaries' delete trigger off when it is the only one (the purge trims their days itself). The
// rows removed.
std::optional<int64_t> DeleteSqliteTrafficUpTo(TSqliteSession& session, const std::string& cutoff, std::string& error);

// Inside the caller's write transaction: each (address, hardware address) pair added to
// ov_localip unless it is there already.
bool RegisterSqliteLocalHosts(TSqlSession& session, std::span<const std::pair<std::string, std::string>> pairs, std::string& error);
