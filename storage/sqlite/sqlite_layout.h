// The tables of an SQLite traffic file: their layout, the checks of a file someone else made, and what the collector creates.
#pragma once

#include "storage/sql/sql_session.h"
#include "storage/store_types.h"

#include <string>
#include <vector>

// Reads only: why the file's tables cannot be the collector's (another column list, a count
// column that would store text, a view where a table belongs); empty when they can. complete:
// every table of the layout is there.
std::string SqliteLayoutRefusal(TSqlSession& session, bool& complete, std::string& error);

// Inside the caller's write transaction: every missing table of the layout (ov_service filled
// with the well-known services), the date index, and the index that finds a local host by its
// pair.
bool CreateMissingSqliteTables(TSqlSession& session, std::string& error);

// Whether the file has every table and index the collector makes (nothing to create).
bool SqliteLayoutComplete(TSqlSession& session, std::string& error);

// The tables the viewer reads that the file lacks.
std::vector<std::string> MissingViewerTables(TSqlSession& session, std::string& error);

// How ov_localip's (u_lip, u_lmac) pairs are indexed. Unique: a unique index of exactly these two
// columns, so a pair is stored at most once; Plain: an index that starts with both, which finds a
// pair but lets it be stored twice.
enum class TLocalHostIndex { None, Plain, Unique };
TLocalHostIndex SqliteLocalHostIndex(TSqlSession& session, std::string& error);

// Whether ov_service's u_service compares as text (its declared type has text affinity).
std::optional<bool> SqliteServiceKeysAreText(TSqlSession& session, std::string& error);

std::string JoinNames(const std::vector<std::string>& names);
