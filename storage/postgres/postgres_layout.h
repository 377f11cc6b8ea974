// The tables of a PostgreSQL traffic database: their layout, the checks of what exists, the rights a collector needs, what it creates.
#pragma once

#include "storage/store_types.h"

#include <functional>
#include <optional>
#include <string>

struct pg_conn;

// Collector: the layout of what exists checked (reads only: tables, columns and their types,
// the role's rights), then check, then what is missing created under a lock that lets one
// collector at a time create, and u_rowid made ov_traffic's key. uniqueHosts: ov_localip's
// pairs have a unique index.
TStoreResult PreparePostgresTables(pg_conn* connection, const std::string& name, const std::function<std::string()>& check,
                                   bool& uniqueHosts);
// Viewer: the tables it reads are there.
TStoreResult CheckPostgresViewerTables(pg_conn* connection, const std::string& name);
// Whether ov_service's u_service is a text column; whether ov_traffic exists.
std::optional<bool> PostgresServiceKeysAreText(pg_conn* connection, std::string& error);
std::optional<bool> PostgresHasTrafficTable(pg_conn* connection, std::string& error);
