// A flush's rows into PostgreSQL: COPY in the stored forms, and the senders registered.
#pragma once

#include "storage/store_types.h"

#include <span>
#include <string>
#include <utility>

struct pg_conn;

// Inside the caller's transaction: the rows through COPY. A failure leaves the transaction failed.
bool CopyPostgresTrafficRows(pg_conn* connection, std::span<const TTrafficRow> rows, std::string& error);
// Inside the caller's transaction: each pair added to ov_localip unless it is there already
// (uniqueHosts: a unique index guards the pairs; else a lock lets one collector at a time look).
bool RegisterPostgresLocalHosts(pg_conn* connection, bool uniqueHosts, std::span<const std::pair<std::string, std::string>> pairs,
                                std::string& error);
