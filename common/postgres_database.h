// PostgreSQL as the traffic database: its URIs, the connection, the layout and the statements
// whose SQL or method differs from SQLite's.
#pragma once

#include "common/traffic_database.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// True for "postgresql://..." and "postgres://...": everything else given as --db is a file.
bool IsPostgresUri(std::string_view path);

// The libpq keywords of a URI or a keyword=value connection string as Qt's PostgreSQL driver
// takes them (semicolon-separated key='value' pairs). One that libpq cannot parse, one that
// carries a password or another secret (DatabaseSecrets: passwords come only from libpq's own
// sources, ~/.pgpass, PGPASSFILE, a service file) or a value Qt's driver would split are refused
// with the reason, which never repeats a secret.
struct TPostgresConnectOptions {
    bool Ok = false;
    std::string Error;
    QString Options;
};
TPostgresConnectOptions PostgresConnectOptions(const std::string& uri);

// A viewer's statement written for SQLite in the form PostgreSQL reads: "limit :skip, 10" as
// "limit 10 offset :skip", a derived table given the name PostgreSQL requires, and a cast of a
// service number that does not fail on text that is not one.
QString PostgresStatement(const QString& statement);

// The daily summaries of a PostgreSQL database: tables of per-day sums by a few groupings of the
// ov_traffic rows up to a watermark on u_rowid, brought forward by a catch-up that one collector
// at a time runs outside the flushes (CatchUpSummaries). Statement-level triggers keep them exact
// when rows up to the watermark change, whoever changes them, and sum an inserted row the
// catch-up has already passed. A view's statement on ov_traffic is read through the smallest of
// them that holds every column it names, when it names nothing else (no per-row column such as
// u_firsttime) and adds nothing up but sum(), together with the ov_traffic rows past the
// watermark covered (0: every row from ov_traffic); otherwise it is left as it is. The statement
// given and its rewrite give the same rows (sums of daily sums are the sums; a group is there
// while one of its rows is).
// With months, the whole months of the statement's days are read from the month tables where the
// chosen summary has one, and only the days around them from the daily one.
struct TWholeMonths {
    std::string First;   // the first day of the first whole month, "yyyy/MM/dd"
    std::string Last;    // the last day of the last one
};
std::optional<QString> PostgresSummaryStatement(const QString& statement, int64_t covered = 0,
                                                const TWholeMonths* months = nullptr);
// The whole months from first to last (days as "yyyy/MM/dd"), or nothing when there is none or
// a day is no date.
std::optional<TWholeMonths> WholeMonthsWithin(const std::string& first, const std::string& last);

// One connection's PostgreSQL side: opened through Qt's QPSQL driver, with libpq on the same
// connection for the traffic COPY and the advisory locks. Lives on the thread of its connection.
class TPostgresTraffic {
public:
    // uri: a postgresql:// URI or a keyword=value connection string.
    explicit TPostgresTraffic(std::string uri);

    // Connects; a viewer's session is read-only. The failure is one line naming the URI.
    TDatabaseResult Open(QSqlDatabase& connection, TDatabaseMode mode);
    // Collector: checks the layout of what exists (reads only), then creates what is missing under
    // a lock that lets one collector at a time create. check runs between the two.
    TDatabaseResult PrepareTables(QSqlDatabase& connection, const std::function<std::string()>& check);
    // Viewer: the tables it reads are there.
    TDatabaseResult CheckViewerTables(QSqlDatabase& connection);
    // A view's statement run by select: through the summaries when they are complete (every table,
    // the watermark and every trigger there and enabled), at most kMostUnsummarizedRows rows lie
    // past the watermark, and the statement qualifies; else the statement itself. The watermark
    // and the statement are read in one snapshot.
    TQueryResult SelectSummarized(QSqlDatabase& connection, const QString& statement,
                                  std::span<const TQueryParameter> parameters,
                                  const std::function<TQueryResult(const QString&)>& select);
    // Collector: one step of the summaries' catch-up, the rows of at most mostRows ids past the
    // watermark summed in one short transaction, under the maintenance lock: when another
    // collector holds it, nothing is done and the step reports the summaries complete. Summaries
    // that are incomplete are made again first (Rebuilt).
    TSummaryProgress CatchUpSummaries(QSqlDatabase& connection, int64_t mostRows);

    // The minute flush in one transaction: the rows by COPY, then every sender of an "out" row
    // registered in ov_localip, in one statement that ignores known pairs.
    // With an identity the flush is first recorded in ov_flushes; when it is there already the
    // transaction stores nothing and alreadyStored is set.
    bool WriteBatch(QSqlDatabase& connection, std::span<const TTrafficRow> rows, const TFlushIdentity* identity,
                    bool& alreadyStored, std::string& error);
    bool RegisterLocalHost(QSqlDatabase& connection, const std::string& address, const std::string& mac,
                           std::string& error);
    // The retention purge, run by one collector at a time: when another holds the maintenance lock
    // the result is Ok with Skipped set and nothing deleted.
    TDeleteResult DeleteTrafficUpTo(QSqlDatabase& connection, std::string_view cutoffDate);

    // The server closed the connection or cannot be reached: the connection must be opened again.
    static bool ConnectionLost(const QSqlDatabase& connection);
    // A call that asks the server, from any thread, to cancel the statement running on this
    // connection (libpq's PQcancel); empty when the connection is not open.
    static std::function<void()> Canceller(const QSqlDatabase& connection);

private:
    TDatabaseResult EnsureSummaries(struct pg_conn* handle);
    bool RegisterPairs(QSqlDatabase& connection, std::span<const std::pair<std::string, std::string>> pairs,
                   std::string& error);

    std::string uri_;          // as every message names it: PrintableDatabaseName, no secret in it
    std::string connectUri_;   // as given, for libpq
    bool uniqueHosts_ = false;   // ov_localip has the unique index on (u_lip, u_lmac)
};
